/*
 * Tests decoding and encoding of the JSON records around printing: thermal printers and their
 * payload, the stored connection record PrinterConfig, product families, cash sessions, the
 * kitchen-ticket layout and the registry's error messages. It also tests PrinterRouting's choice
 * of printer for a family. Decoding is strict for ids, required fields and types, and DecodeError
 * names the offending key, while amounts go through the lenient CashAmounts readers. Table-driven
 * slots pair a _data function that adds rows with a test that fetches them.
 */
#include "core/errors.h"
#include "core/json.h"
#include "models/cashsession.h"
#include "models/category.h"
#include "models/comandalayout.h"
#include "models/printerconfig.h"
#include "models/printerrouting.h"
#include "models/thermalprinter.h"
#include "services/httpresponse.h"
#include "services/thermalprinterapiservice.h"

#include <QJsonDocument>
#include <QTest>

// QTest columns and QFETCH need these optional types registered as metatypes.
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

QJsonObject object(const char *json)
{
    return JsonReader::parseObject(QByteArray(json));
}

// Builds a registry entry with the given id, the name "Impresora <id>", its family ids and the
// default flag; other fields keep their defaults. The routing rows and connectionRecord use it.
ThermalPrinter printer(qint64 id, QList<qint64> families, bool isDefault = false)
{
    ThermalPrinter p;
    p.id = id;
    p.name = QStringLiteral("Impresora %1").arg(id);
    p.categoryIds = std::move(families);
    p.isDefault = isDefault;
    return p;
}

} // namespace

class TestPrinterModels : public QObject
{
    Q_OBJECT

private slots:
    void readsAPrinter();
    void printerDefaults_data();
    void printerDefaults();
    void rejectsMistypedPrinters_data();
    void rejectsMistypedPrinters();
    void payloadKeepsItsKeyOrder();
    void connectionRecord();
    void readsAFamily();
    void registryErrorMessage_data();
    void registryErrorMessage();
    void routing_data();
    void routing();
    void lenientAmounts_data();
    void lenientAmounts();
    void readsACashSession();
    void cashSessionDefaults();
    void rejectsMalformedCashSessions_data();
    void rejectsMalformedCashSessions();
    void layoutJson();
};

void TestPrinterModels::readsAPrinter()
{
    // paperWidth "MM58" in the registry's spelling is the 58 mm value.
    const ThermalPrinter read = ThermalPrinter::fromJson(object(
        R"({"id":7,"name":"Cocina","ipAddress":"192.168.1.50","port":9101,"paperWidth":"MM58","isDefault":true,)"
        R"("categoryIds":[3,4],"categoryNames":["Raciones","Postres"]})"));
    QCOMPARE(read.id, 7);
    QCOMPARE(read.name, QStringLiteral("Cocina"));
    QCOMPARE(read.ipAddress, QStringLiteral("192.168.1.50"));
    QCOMPARE(read.port, 9101);
    QCOMPARE(read.paperWidth, PrinterPaperWidth::mm58);
    QVERIFY(read.isDefault);
    QCOMPARE(read.categoryIds, (QList<qint64>{3, 4}));
    QCOMPARE(read.categoryNames, (QList<QString>{QStringLiteral("Raciones"), QStringLiteral("Postres")}));
}

void TestPrinterModels::printerDefaults_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("mm58");
    // An absent port reads as 9100. An absent or unrecognised width, even lower-case "mm58", reads
    // as 80 mm.
    QTest::newRow("no port, no width") << R"({"id":1})" << 9100 << false;
    QTest::newRow("width in lower case is 80 mm") << R"({"id":1,"paperWidth":"mm58"})" << 9100 << false;
    // Explicit nulls behave like absent keys, including for the two lists.
    QTest::newRow("nulls")
        << R"({"id":1,"port":null,"paperWidth":null,"categoryIds":null,"categoryNames":null})" << 9100
        << false;
    // 9100.0 is accepted as a whole-number port.
    QTest::newRow("58 mm") << R"({"id":1,"paperWidth":"MM58","port":9100.0})" << 9100 << true;
}

void TestPrinterModels::printerDefaults()
{
    QFETCH(QString, json);
    QFETCH(int, port);
    QFETCH(bool, mm58);
    const ThermalPrinter read = ThermalPrinter::fromJson(object(json.toUtf8().constData()));
    QCOMPARE(read.port, port);
    QCOMPARE(read.paperWidth == PrinterPaperWidth::mm58, mm58);
    QCOMPARE(read.name, QString());
    QVERIFY(!read.isDefault);
    QVERIFY(read.categoryIds.isEmpty());
    QVERIFY(read.categoryNames.isEmpty());
    // toPrinterConfig carries the width over into the printing enum PaperWidth.
    QCOMPARE(toPrinterConfig(read).paperWidth, mm58 ? PaperWidth::mm58 : PaperWidth::mm80);
}

void TestPrinterModels::rejectsMistypedPrinters_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("key");
    // Each row breaks one key, and the test only asserts that DecodeError's message names it.
    // Types are strict: numeric text for port, a text element among family ids and "true" as text
    // are all refused.
    QTest::newRow("no id") << R"({"name":"Barra"})"
                           << "id";
    // An id must be a whole number; 1.5 is refused, not truncated.
    QTest::newRow("id not whole") << R"({"id":1.5})"
                                  << "id";
    QTest::newRow("port as text") << R"({"id":1,"port":"9100"})"
                                  << "port";
    QTest::newRow("family id as text") << R"({"id":1,"categoryIds":[1,"2"]})"
                                       << "categoryIds";
    QTest::newRow("family name as number") << R"({"id":1,"categoryNames":[3]})"
                                           << "categoryNames";
    QTest::newRow("default as text") << R"({"id":1,"isDefault":"true"})"
                                     << "isDefault";
}

void TestPrinterModels::rejectsMistypedPrinters()
{
    QFETCH(QString, json);
    QFETCH(QString, key);
    try {
        // If fromJson returns, QFAIL ends the test; only DecodeError is caught.
        ThermalPrinter::fromJson(object(json.toUtf8().constData()));
        QFAIL("the record should have been refused");
    } catch (const DecodeError &error) {
        QVERIFY2(error.message().contains(key), qPrintable(error.message()));
    }
}

void TestPrinterModels::payloadKeepsItsKeyOrder()
{
    // The expected text fixes this key order, which is not the alphabetical order a QJsonObject
    // would produce. An empty id list is written as [].
    ThermalPrinterPayload payload{
        QStringLiteral("Barra"), QStringLiteral("192.168.1.51"), 9100, PrinterPaperWidth::mm58, false, {}};
    QCOMPARE(payload.toJson(),
             QByteArray(R"({"name":"Barra","ipAddress":"192.168.1.51","port":9100,"paperWidth":"MM58",)"
                        R"("isDefault":false,"categoryIds":[]})"));
    payload.paperWidth = PrinterPaperWidth::mm80;
    payload.isDefault = true;
    payload.categoryIds = {2, 5};
    // mm80 is written as "MM80", and ids keep the order they were given in.
    QVERIFY(payload.toJson().endsWith(R"("paperWidth":"MM80","isDefault":true,"categoryIds":[2,5]})"));
}

void TestPrinterModels::connectionRecord()
{
    ThermalPrinter registered = printer(3, {});
    registered.ipAddress = QStringLiteral("10.0.0.9");
    registered.port = 9101;
    registered.paperWidth = PrinterPaperWidth::mm58;
    const PrinterConfig config = toPrinterConfig(registered);
    // The registered printer is named "Impresora 3" while the expected config's name is empty, so
    // this comparison shows the names being left out.
    QCOMPARE(config, (PrinterConfig{QStringLiteral("10.0.0.9"), 9101, PaperWidth::mm58, QString()}));
    // The name travels for messages, but is neither stored nor compared.
    QCOMPARE(config.name, registered.name);
    // The stored form uses the key "ip" and lower-case "mm58", and QJsonDocument writes an
    // object's keys sorted.
    QCOMPARE(QJsonDocument(config.toJson()).toJson(QJsonDocument::Compact),
             QByteArray(R"({"ip":"10.0.0.9","paperWidth":"mm58","port":9101})"));
    // Reading back the stored form gives an equal config.
    QCOMPARE(PrinterConfig::fromJson(config.toJson()), config);
    // Here the case rule is reversed: the registry's "MM58" isn't recognised in a stored config
    // and falls back to 80 mm.
    QCOMPARE(
        PrinterConfig::fromJson(object(R"({"ip":"10.0.0.9","port":9100,"paperWidth":"MM58"})")).paperWidth,
        PaperWidth::mm80);
}

void TestPrinterModels::readsAFamily()
{
    // Leniency differs by field: combineWithCategoryId 7.9 is cut to 7, and the number 3 among
    // quickNotes becomes the text "3".
    const ProductCategory full = ProductCategory::fromJson(object(
        R"({"id":4,"name":"Cafés","color":"#a16207","allowCombination":true,"combineWithCategoryId":7.9,)"
        R"("quickNotes":["Con hielo",3]})"));
    QCOMPARE(full.id, 4);
    QCOMPARE(full.color, QStringLiteral("#a16207"));
    QVERIFY(full.allowCombination);
    QCOMPARE(full.combineWithCategoryId, std::optional<qint64>(7));
    QCOMPARE(full.quickNotes, (QList<QString>{QStringLiteral("Con hielo"), QStringLiteral("3")}));

    const ProductCategory bare = ProductCategory::fromJson(object(R"({"id":5,"color":null})"));
    // A null color takes the default "#2563eb", and a missing combine id stays empty rather than
    // 0.
    QCOMPARE(bare.color, QStringLiteral("#2563eb"));
    QCOMPARE(bare.combineWithCategoryId, std::nullopt);
    QVERIFY(bare.quickNotes.isEmpty());
    // quickNotes must be a list, and id is required.
    QVERIFY_THROWS_EXCEPTION(DecodeError, ProductCategory::fromJson(object(R"({"id":5,"quickNotes":"a"})")));
    QVERIFY_THROWS_EXCEPTION(DecodeError, ProductCategory::fromJson(object(R"({"name":"Sin id"})")));
}

void TestPrinterModels::registryErrorMessage_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<std::optional<QString>>("message");
    // _errorMessage reads a text "message" first and falls back to "detail" when message is absent
    // or null.
    QTest::newRow("message") << QByteArray(R"({"message":"IP duplicada","detail":"x"})")
                             << std::optional<QString>(QStringLiteral("IP duplicada"));
    QTest::newRow("only detail") << QByteArray(R"({"detail":"Falta el nombre"})")
                                 << std::optional<QString>(QStringLiteral("Falta el nombre"));
    QTest::newRow("null message gives detail")
        << QByteArray(R"({"message":null,"detail":"d"})") << std::optional<QString>(QStringLiteral("d"));
    // A message that is present but not text gives no message at all, even with a detail beside
    // it.
    QTest::newRow("message not text") << QByteArray(R"({"message":42})") << std::optional<QString>();
    QTest::newRow("message not text hides detail")
        << QByteArray(R"({"message":42,"detail":"d"})") << std::optional<QString>();
    // A body that isn't JSON, or is JSON but not an object, gives no message.
    QTest::newRow("html page") << QByteArray("<html>Error 500</html>") << std::optional<QString>();
    QTest::newRow("JSON list") << QByteArray(R"(["x"])") << std::optional<QString>();
    // An empty message is returned as it is: empty text, not nullopt.
    QTest::newRow("empty message is kept")
        << QByteArray(R"({"message":""})") << std::optional<QString>(QString());
}

void TestPrinterModels::registryErrorMessage()
{
    QFETCH(QByteArray, body);
    QFETCH(std::optional<QString>, message);
    HttpResponse response;
    response.statusCode = 400;
    response.rawBody = body;
    // Both the raw bytes and the decoded text are filled, so the rows hold whichever of the two
    // _errorMessage reads.
    response.body = QString::fromUtf8(body);
    QCOMPARE(ThermalPrinterApiService::_errorMessage(response), message);
}

void TestPrinterModels::routing_data()
{
    QTest::addColumn<QList<ThermalPrinter>>("registry");
    QTest::addColumn<QList<qint64>>("terminalPrinters");
    QTest::addColumn<std::optional<qint64>>("family");
    QTest::addColumn<qint64>("expected"); // 0: no printer

    // Printer 2 is the default and shares family 10 with printer 1; only printer 3 has family 30.
    const QList<ThermalPrinter> bar{printer(1, {10}), printer(2, {20, 10}, true), printer(3, {30})};
    const auto family = [](qint64 id) { return std::optional<qint64>(id); };
    // Registry order decides between printers with the same family: family 10 goes to printer 1,
    // not to the default printer 2.
    QTest::newRow("first printer with the family") << bar << QList<qint64>{} << family(10) << qint64(1);
    // A non-empty terminal list limits the candidates, so with {2, 3} family 10 reaches printer 2.
    QTest::newRow("only among the terminal's printers")
        << bar << QList<qint64>{2, 3} << family(10) << qint64(2);
    QTest::newRow("unknown family goes to the default") << bar << QList<qint64>{} << family(99) << qint64(2);
    QTest::newRow("no family goes to the default")
        << bar << QList<qint64>{} << std::optional<qint64>() << qint64(2);
    // Once the terminal lists printers, a default outside that list isn't used. Family 20 belongs
    // only to printer 2, which isn't listed, so nothing is chosen.
    QTest::newRow("terminal lists printers: no default fallback")
        << bar << QList<qint64>{1, 3} << family(20) << qint64(0);
    // A single usable printer takes every family, even family 10, which printer 3 doesn't carry.
    QTest::newRow("single usable printer takes everything")
        << bar << QList<qint64>{3} << family(10) << qint64(3);
    // Without a default and with several candidates, an unmatched family gets no printer.
    QTest::newRow("no default, several printers") << QList<ThermalPrinter>{printer(1, {10}), printer(3, {30})}
                                                  << QList<qint64>{} << family(20) << qint64(0);
    // Listed ids that are missing from the registry leave no candidates, and the routing doesn't
    // widen back to the whole registry.
    QTest::newRow("terminal lists unknown printers") << bar << QList<qint64>{99} << family(10) << qint64(0);
}

void TestPrinterModels::routing()
{
    QFETCH(QList<ThermalPrinter>, registry);
    QFETCH(QList<qint64>, terminalPrinters);
    QFETCH(std::optional<qint64>, family);
    QFETCH(qint64, expected);
    const std::optional<ThermalPrinter> chosen =
        PrinterRouting(registry, terminalPrinters).printerFor(family);
    // No chosen printer compares as 0, matching the column's convention.
    QCOMPARE(chosen ? chosen->id : 0, expected);
}

void TestPrinterModels::lenientAmounts_data()
{
    QTest::addColumn<QString>("json");
    // In every row, asDouble yields a number, and asDoubleOrNull differs from it only for null and
    // absent values, which give nullopt.
    QTest::addColumn<double>("asDouble");
    QTest::addColumn<std::optional<double>>("asDoubleOrNull");
    QTest::newRow("number") << R"({"v":12.5})" << 12.5 << std::optional<double>(12.5);
    // Numeric text is parsed with a decimal point and with an exponent. "123,45" with a comma
    // gives 0, not 123.45, and so do words and booleans.
    QTest::newRow("text with a point") << R"({"v":"123.45"})" << 123.45 << std::optional<double>(123.45);
    QTest::newRow("text with an exponent") << R"({"v":"1e3"})" << 1000.0 << std::optional<double>(1000.0);
    QTest::newRow("text with a comma") << R"({"v":"123,45"})" << 0.0 << std::optional<double>(0.0);
    QTest::newRow("text that is not a number") << R"({"v":"mucho"})" << 0.0 << std::optional<double>(0.0);
    QTest::newRow("boolean") << R"({"v":true})" << 0.0 << std::optional<double>(0.0);
    QTest::newRow("null") << R"({"v":null})" << 0.0 << std::optional<double>();
    QTest::newRow("absent") << R"({})" << 0.0 << std::optional<double>();
}

void TestPrinterModels::lenientAmounts()
{
    QFETCH(QString, json);
    QFETCH(double, asDouble);
    QFETCH(std::optional<double>, asDoubleOrNull);
    const QJsonValue value = object(json.toUtf8().constData()).value(QStringLiteral("v"));
    QCOMPARE(CashAmounts::asDouble(value), asDouble);
    QCOMPARE(CashAmounts::asDoubleOrNull(value), asDoubleOrNull);
}

void TestPrinterModels::readsACashSession()
{
    // Amounts arrive as numbers or numeric text and are read leniently. Keys not checked here,
    // such as terminalName and firstTicketNumber, don't stop decoding.
    const CashSession session = CashSession::fromJson(object(
        R"({"id":12,"status":"CLOSED","openedAt":"2025-03-05T09:00:00","openedByName":"Lola",)"
        R"("openingCash":"100.00","closedAt":"2025-03-05T23:30:00Z","closedByName":"Pablo",)"
        R"("countedCash":910,"expectedCash":"912.40","cashDifference":-2.4,)"
        R"("paymentMethodTotals":[{"paymentMethod":"Efectivo","ticketCount":30,"total":"812.40"}],)"
        R"("ticketCount":37,"totalSales":962.4,"totalBase":"874.91","totalTax":87.49,)"
        R"("vatBreakdown":[{"rate":10,"taxableBase":874.91,"taxAmount":"87.49","ticketCount":37,"total":962.4}],)"
        R"("openingNotes":null,"terminalName":"Barra","terminalId":3,"firstTicketNumber":"T-1"})"));
    QCOMPARE(session.id, 12);
    // Status "CLOSED" makes isOpen() false.
    QVERIFY(!session.isOpen());
    QCOMPARE(session.openedAt, QDateTime(QDate(2025, 3, 5), QTime(9, 0)));
    // A timestamp with no zone is read as local time.
    QCOMPARE(session.openedAt.timeSpec(), Qt::LocalTime);
    QCOMPARE(session.openingCash, 100.0);
    QVERIFY(session.closedAt);
    // Kept on the clock it was written with: 23:30 in UTC stays 23:30.
    QCOMPARE(session.closedAt->toString(QStringLiteral("dd/MM/yy HH:mm")), QStringLiteral("05/03/25 23:30"));
    QCOMPARE(session.closedByName, std::optional<QString>(QStringLiteral("Pablo")));
    // countedCash 910, an integer in the JSON, reads as 910.0, and the text "912.40" reads as
    // 912.4.
    QCOMPARE(session.countedCash, std::optional<double>(910.0));
    QCOMPARE(session.expectedCash, std::optional<double>(912.4));
    QCOMPARE(session.cashDifference, std::optional<double>(-2.4));
    QCOMPARE(session.paymentMethodTotals.size(), 1);
    QCOMPARE(session.paymentMethodTotals.first().paymentMethod, QStringLiteral("Efectivo"));
    QCOMPARE(session.paymentMethodTotals.first().ticketCount, 30);
    QCOMPARE(session.paymentMethodTotals.first().total, 812.4);
    QCOMPARE(session.ticketCount, 37);
    QCOMPARE(session.totalSales, 962.4);
    QCOMPARE(session.totalBase, 874.91);
    QCOMPARE(session.totalTax, 87.49);
    QCOMPARE(session.vatBreakdown.size(), 1);
    // rate 10 becomes 10.0, and the text taxAmount "87.49" becomes 87.49.
    QCOMPARE(session.vatBreakdown.first().rate, 10.0);
    QCOMPARE(session.vatBreakdown.first().taxAmount, 87.49);
}

void TestPrinterModels::cashSessionDefaults()
{
    // In this minimal record, a missing status reads as "CLOSED" and a null closedAt as no value.
    const CashSession session =
        CashSession::fromJson(object(R"({"id":3,"openedAt":"2025-03-05 09:15:30.123456","closedAt":null})"));
    QVERIFY(!session.isOpen());
    QCOMPARE(session.status, QStringLiteral("CLOSED"));
    // A space instead of T is accepted, and fractional seconds are cut to milliseconds: .123456
    // gives 123 ms.
    QCOMPARE(session.openedAt, QDateTime(QDate(2025, 3, 5), QTime(9, 15, 30, 123)));
    QCOMPARE(session.openingCash, 0.0);
    QVERIFY(!session.closedAt);
    QVERIFY(!session.closedByName);
    QVERIFY(!session.countedCash);
    QVERIFY(!session.expectedCash);
    QVERIFY(!session.cashDifference);
    QVERIFY(session.paymentMethodTotals.isEmpty());
    QVERIFY(session.vatBreakdown.isEmpty());
    // Status "OPEN" makes isOpen() true, and an offset such as +02:00 is accepted.
    QVERIFY(
        CashSession::fromJson(object(R"({"id":3,"status":"OPEN","openedAt":"2025-03-05T09:00:00+02:00"})"))
            .isOpen());

    // The suggested amount also arrives as text, and fromPreviousSession defaults to false when
    // absent.
    const SuggestedOpeningCash suggestion =
        SuggestedOpeningCash::fromJson(object(R"({"suggestedAmount":"150.5"})"));
    QCOMPARE(suggestion.suggestedAmount, 150.5);
    QVERIFY(!suggestion.fromPreviousSession);
}

void TestPrinterModels::rejectsMalformedCashSessions_data()
{
    QTest::addColumn<QString>("json");
    // Unlike amounts, id must be a JSON number, so "3" as text is refused.
    QTest::newRow("no id") << R"({"openedAt":"2025-03-05T09:00:00"})";
    QTest::newRow("id as text") << R"({"id":"3","openedAt":"2025-03-05T09:00:00"})";
    // openedAt is required, must be text and must parse; a closedAt that is present must parse
    // too.
    QTest::newRow("no opening date") << R"({"id":3})";
    QTest::newRow("opening date as number") << R"({"id":3,"openedAt":20250305})";
    QTest::newRow("date that does not parse") << R"({"id":3,"openedAt":"5 de marzo"})";
    QTest::newRow("closing date that does not parse")
        << R"({"id":3,"openedAt":"2025-03-05","closedAt":"ayer"})";
    // paymentMethodTotals must be a list, and vatBreakdown entries must be objects, not texts.
    QTest::newRow("totals not a list") << R"({"id":3,"openedAt":"2025-03-05","paymentMethodTotals":{}})";
    QTest::newRow("breakdown of texts") << R"({"id":3,"openedAt":"2025-03-05","vatBreakdown":["10"]})";
}

void TestPrinterModels::rejectsMalformedCashSessions()
{
    QFETCH(QString, json);
    // Each row must throw DecodeError specifically.
    QVERIFY_THROWS_EXCEPTION(DecodeError, CashSession::fromJson(object(json.toUtf8().constData())));
}

void TestPrinterModels::layoutJson()
{
    // Only three fields change. The expected text lists the defaults of all the others: every flag
    // true and separador "=".
    ComandaLayout layout;
    layout.tamanoArticulos = TamanoArticulo::grande;
    layout.textoPie = QStringLiteral("¡Marchando!");
    layout.lineasFinales = 5;
    // toJsonText writes every key in this fixed order and leaves "¡" as UTF-8 rather than escaping
    // it, so the comparison is with the UTF-8 bytes.
    QCOMPARE(layout.toJsonText(),
             QStringLiteral(R"({"mostrarZona":true,"mostrarTituloComanda":true,"mostrarReferencia":true,)"
                            R"("mostrarFechaHora":true,"tamanoArticulos":"grande","mayusculas":true,)"
                            R"("mostrarNotas":true,"espacioEntreArticulos":true,"mostrarTotalUnidades":true,)"
                            R"("textoPie":"¡Marchando!","separador":"=","lineasFinales":5})")
                 .toUtf8());
    // Reading back what toJson writes gives a layout equal to the original.
    QCOMPARE(ComandaLayout::fromJson(layout.toJson()), layout);
}

// Runs the slots without a GUI application. The .moc include is needed for the Q_OBJECT class
// declared in this file.
QTEST_GUILESS_MAIN(TestPrinterModels)
#include "test_printermodels.moc"
