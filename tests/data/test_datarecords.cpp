/*
 * Tests the JSON readers and request-body writers of the business records with no server involved.
 * Each test parses hand-written JSON through the local object helper and checks the fields,
 * defaults and failures of a fromJson, or compares the exact bytes that a service builds for a
 * request. Data-driven tests pair a type-erased reader or a prebuilt value with its input, so one
 * test function covers many records. Rows expecting a DecodeError mark the keys that are
 * type-checked strictly, while other rows show keys accepted and dropped, or numbers read
 * leniently. The last tests cover the own-ticket registry's capacity and the ordering of payment
 * method names.
 */
#include "core/errors.h"
#include "core/json.h"
#include "models/cashsession.h"
#include "models/comanderapreferences.h"
#include "models/invoiceseries.h"
#include "models/product.h"
#include "models/taxtype.h"
#include "models/tpvopenorder.h"
#include "models/tpvspace.h"
#include "models/tpvtable.h"
#include "models/tpvterminal.h"
#include "services/cashsessionservice.h"
#include "services/metodopagoservice.h"
#include "services/ownticketregistry.h"
#include "services/tpvopenorderservice.h"
#include "services/tpvspacesservice.h"
#include "services/tpvterminalservice.h"

#include <QJsonDocument>
#include <QTest>

#include <functional>

namespace {

// A shorthand so that each test can hand raw JSON bytes straight to a record's fromJson.
QJsonObject object(const QByteArray &json)
{
    return JsonReader::parseObject(json);
}

} // namespace

// Readers and writers of the business records, on JSON written by hand.
class TestDataRecords : public QObject
{
    Q_OBJECT

private slots:
    void productReadsEveryField();
    void productDefaults();
    void wronglyTypedKeysFailTheRead_data();
    void wronglyTypedKeysFailTheRead();
    void acceptedKeysThatAreNotKept_data();
    void acceptedKeysThatAreNotKept();

    void proximoNumero_data();
    void proximoNumero();
    void seriesNumbers();

    void preferences_data();
    void preferences();
    void preferencesWriteAndCopy();

    void spacesAndTables();
    void tableStatus_data();
    void tableStatus();

    void openOrderDefaults();
    void terminalDefaults();
    void lenientCashNumbers_data();
    void lenientCashNumbers();

    void bodies_data();
    void bodies();
    void cashReadPaths();

    void ownTicketsRememberTheLast200();
    void efectivoGoesFirst();
};

void TestDataRecords::productReadsEveryField()
{
    // A single product with every key filled, including the nested taxType and category objects,
    // so every field of the reader is exercised at once.
    const Product product = Product::fromJson(object(R"({
        "id": 12, "name": "Caña", "description": "Cerveza de barril", "price": 2, "pvp": 2.2,
        "taxType": {"id": 3, "name": "IVA 10", "rate": 10},
        "category": {"id": 4, "name": "Cervezas", "color": "#F59E0B", "quickNotes": ["sin espuma", 3]},
        "active": true, "stock": 40, "typeService": false, "imagePath": "products/12.png",
        "barcode": "8410000000012", "inUse": true})"));
    QCOMPARE(product.id, 12);
    QCOMPARE(product.name, QStringLiteral("Caña"));
    QCOMPARE(product.description, std::optional<QString>(QStringLiteral("Cerveza de barril")));
    QCOMPARE(product.price, 2.0);
    QCOMPARE(product.pvp, 2.2);
    // taxRate and taxTypeId are flattened out of the nested taxType object and are not kept as a
    // sub-record.
    QCOMPARE(product.taxRate, 10.0);
    QCOMPARE(product.taxTypeId, std::optional<qint64>(3));
    QVERIFY(product.category);
    QCOMPARE(product.category->name, QStringLiteral("Cervezas"));
    // A non-string quick note is turned into text (3 becomes "3") rather than rejected, whereas a
    // quickNotes that is not an array fails the read.
    QCOMPARE(product.category->quickNotes,
             (QList<QString>{QStringLiteral("sin espuma"), QStringLiteral("3")}));
    QCOMPARE(product.stock, 40);
    QVERIFY(product.hasImage);
    QCOMPARE(product.barcode, std::optional<QString>(QStringLiteral("8410000000012")));
}

void TestDataRecords::productDefaults()
{
    // Only id is required. Every other key may be missing and gets a default: empty optionals,
    // zero amounts, active true, and hasImage false with no imagePath.
    const Product bare = Product::fromJson(object(R"({"id": -3})"));
    QCOMPARE(bare.id, -3);
    QCOMPARE(bare.name, QString());
    QVERIFY(!bare.description && !bare.taxTypeId && !bare.category && !bare.barcode);
    QCOMPARE(bare.price, 0.0);
    QCOMPARE(bare.pvp, 0.0);
    QCOMPARE(bare.taxRate, 0.0);
    QVERIFY(bare.active);
    QCOMPARE(bare.stock, 0);
    QVERIFY(!bare.typeService);
    QVERIFY(!bare.hasImage);

    // Explicit nulls behave like missing keys, so active stays true, and an empty imagePath counts
    // as no image.
    const Product nulls = Product::fromJson(object(
        R"({"id": 1, "name": null, "taxType": null, "category": null, "active": null, "imagePath": "", "inUse": null})"));
    QVERIFY(nulls.active);
    QVERIFY(!nulls.hasImage);
    QVERIFY(!nulls.category);

    // A taxType without a rate still yields its id, and the rate falls back to 0.
    const Product noRate = Product::fromJson(object(R"({"id": 1, "taxType": {"id": 2}})"));
    QCOMPARE(noRate.taxRate, 0.0);
    QCOMPARE(noRate.taxTypeId, std::optional<qint64>(2));

    // TaxType read on its own also defaults a missing rate to 0.
    QCOMPARE(TaxType::fromJson(object(R"({"id": 2, "name": "Exento"})")).rate, 0.0);
}

void TestDataRecords::wronglyTypedKeysFailTheRead_data()
{
    // The reader column wraps each record's fromJson in one function type, so rows for different
    // records share one test. The result is discarded because only the throw matters.
    QTest::addColumn<std::function<void(const QJsonObject &)>>("reader");
    QTest::addColumn<QByteArray>("json");

    const std::function<void(const QJsonObject &)> product = [](const QJsonObject &o) {
        Product::fromJson(o);
    };
    // id must be present and be a whole number. Missing, textual or fractional ids all throw.
    QTest::newRow("product without id") << product << QByteArray(R"({"name": "Caña"})");
    QTest::newRow("product id as text") << product << QByteArray(R"({"id": "12"})");
    QTest::newRow("product id not whole") << product << QByteArray(R"({"id": 1.5})");
    QTest::newRow("product name number") << product << QByteArray(R"({"id": 1, "name": 3})");
    QTest::newRow("product description number") << product << QByteArray(R"({"id": 1, "description": 3})");
    // There is no coercion between JSON types: numeric text fails where a number is expected,
    // unlike the lenient cash amounts and the preferences column count tested further down.
    QTest::newRow("product price text") << product << QByteArray(R"({"id": 1, "price": "2.5"})");
    QTest::newRow("product pvp boolean") << product << QByteArray(R"({"id": 1, "pvp": true})");
    QTest::newRow("product taxType text") << product << QByteArray(R"({"id": 1, "taxType": "21"})");
    QTest::newRow("product tax rate text")
        << product << QByteArray(R"({"id": 1, "taxType": {"rate": "21"}})");
    QTest::newRow("product tax id not whole")
        << product << QByteArray(R"({"id": 1, "taxType": {"id": 1.5}})");
    QTest::newRow("product category text") << product << QByteArray(R"({"id": 1, "category": "Bebidas"})");
    QTest::newRow("product family colour number")
        << product << QByteArray(R"({"id": 1, "category": {"id": 2, "color": 255}})");
    // 1e300 is whole-valued but lies far outside the 64-bit integer range. The read is expected to
    // throw rather than produce some clamped id.
    QTest::newRow("product family mix id beyond any id")
        << product << QByteArray(R"({"id": 1, "category": {"id": 2, "combineWithCategoryId": 1e300}})");
    QTest::newRow("product family quick notes text")
        << product << QByteArray(R"({"id": 1, "category": {"id": 2, "quickNotes": "hielo"}})");
    // Flags must be real JSON booleans, so "true", 1 and "no" are rejected for active, typeService
    // and inUse.
    QTest::newRow("product active text") << product << QByteArray(R"({"id": 1, "active": "true"})");
    QTest::newRow("product stock not whole") << product << QByteArray(R"({"id": 1, "stock": 2.5})");
    QTest::newRow("product typeService number") << product << QByteArray(R"({"id": 1, "typeService": 1})");
    QTest::newRow("product imagePath boolean") << product << QByteArray(R"({"id": 1, "imagePath": true})");
    QTest::newRow("product barcode number") << product << QByteArray(R"({"id": 1, "barcode": 841})");
    QTest::newRow("product inUse text") << product << QByteArray(R"({"id": 1, "inUse": "no"})");

    const std::function<void(const QJsonObject &)> series = [](const QJsonObject &o) {
        InvoiceSeriesLite::fromJson(o);
    };
    QTest::newRow("series without id") << series << QByteArray(R"({"name": "TPV"})");
    QTest::newRow("series currentNumber text") << series << QByteArray(R"({"id": 1, "currentNumber": "4"})");
    QTest::newRow("series type number") << series << QByteArray(R"({"id": 1, "type": 1})");
    // An out-of-range currentNumber throws. By contrast, seriesNumbers shows that fractional
    // values within range are truncated instead.
    QTest::newRow("series currentNumber beyond any number")
        << series << QByteArray(R"({"id": 1, "currentNumber": -1e300})");

    const std::function<void(const QJsonObject &)> space = [](const QJsonObject &o) {
        TpvSpace::fromJson(o);
    };
    // Spaces and tables apply the same strict typing to ids, counts, names and status.
    QTest::newRow("space id text") << space << QByteArray(R"({"id": "1"})");
    QTest::newRow("space tableCount not whole") << space << QByteArray(R"({"id": 1, "tableCount": 2.5})");

    const std::function<void(const QJsonObject &)> table = [](const QJsonObject &o) {
        TpvTable::fromJson(o);
    };
    QTest::newRow("table name number") << table << QByteArray(R"({"id": 1, "name": 4})");
    QTest::newRow("table capacity text") << table << QByteArray(R"({"id": 1, "capacity": "4"})");
    // status must be a string. Its text is matched leniently (unknown words mean free), but a
    // number fails the whole read.
    QTest::newRow("table status number") << table << QByteArray(R"({"id": 1, "status": 1})");

    const std::function<void(const QJsonObject &)> order = [](const QJsonObject &o) {
        TpvOpenOrder::fromJson(o);
    };
    // An order needs tableId as well as id, and each line in it needs its own id.
    QTest::newRow("order without tableId") << order << QByteArray(R"({"id": 1})");
    QTest::newRow("order status number") << order << QByteArray(R"({"id": 1, "tableId": 2, "status": 0})");
    // lines must be an array, so an object fails even when it is empty.
    QTest::newRow("order lines object") << order << QByteArray(R"({"id": 1, "tableId": 2, "lines": {}})");
    QTest::newRow("order line without id")
        << order << QByteArray(R"({"id": 1, "tableId": 2, "lines": [{}]})");
    QTest::newRow("order line quantity not whole")
        << order << QByteArray(R"({"id": 1, "tableId": 2, "lines": [{"id": 5, "quantity": 1.5}]})");
    QTest::newRow("order line note number")
        << order << QByteArray(R"({"id": 1, "tableId": 2, "lines": [{"id": 5, "note": 7}]})");
    QTest::newRow("order total text")
        << order << QByteArray(R"({"id": 1, "tableId": 2, "totalAmount": "9"})");

    const std::function<void(const QJsonObject &)> terminal = [](const QJsonObject &o) {
        TpvTerminal::fromJson(o);
    };
    // Every printer id is checked, so a single fractional element fails the whole terminal.
    QTest::newRow("terminal printer id not whole")
        << terminal << QByteArray(R"({"id": 1, "printerIds": [1, 2.5]})");
    QTest::newRow("terminal printerIds text") << terminal << QByteArray(R"({"id": 1, "printerIds": "1,2"})");
    QTest::newRow("terminal active text") << terminal << QByteArray(R"({"id": 1, "active": "yes"})");
    QTest::newRow("terminal ticketPrinterId text")
        << terminal << QByteArray(R"({"id": 1, "ticketPrinterId": "3"})");

    const std::function<void(const QJsonObject &)> session = [](const QJsonObject &o) {
        CashSession::fromJson(o);
    };
    // These rows carry an openedAt like the readable CashSession inputs elsewhere, so the only
    // difference is the named key.
    QTest::newRow("session notes number")
        << session << QByteArray(R"({"id": 1, "openedAt": "2026-03-05T09:00:00", "openingNotes": 5})");
    QTest::newRow("session terminalId text")
        << session << QByteArray(R"({"id": 1, "openedAt": "2026-03-05T09:00:00", "terminalId": "3"})");
}

void TestDataRecords::wronglyTypedKeysFailTheRead()
{
    QFETCH(std::function<void(const QJsonObject &)>, reader);
    QFETCH(QByteArray, json);
    // The read must throw DecodeError specifically. No exception, or an exception of another type,
    // fails the row.
    QVERIFY_THROWS_EXCEPTION(DecodeError, reader(object(json)));
}

// These rows pair with the failing ones above. The same keys, given values of the right type, are
// read without error.
void TestDataRecords::acceptedKeysThatAreNotKept_data()
{
    QTest::addColumn<std::function<void(const QJsonObject &)>>("reader");
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("series type") << std::function<void(const QJsonObject &)>([](const QJsonObject &o) {
        InvoiceSeriesLite::fromJson(o);
    }) << QByteArray(R"({"id": 1, "type": "TICKET"})");
    QTest::newRow("order status") << std::function<void(const QJsonObject &)>([](const QJsonObject &o) {
        TpvOpenOrder::fromJson(o);
    }) << QByteArray(R"({"id": 1, "tableId": 2, "status": "OPEN"})");
    QTest::newRow("terminal ticket printer")
        << std::function<void(const QJsonObject &)>([](const QJsonObject &o) { TpvTerminal::fromJson(o); })
        << QByteArray(R"({"id": 1, "ticketPrinterId": 4, "ticketPrinterName": "Barra"})");
    QTest::newRow("session extras") << std::function<void(const QJsonObject &)>([](const QJsonObject &o) {
        CashSession::fromJson(o);
    }) << QByteArray(R"({"id": 1, "openedAt": "2026-03-05T09:00:00",
        "openingNotes": "fondo", "closingNotes": null, "firstTicketNumber": "T2600001",
        "lastTicketNumber": null, "terminalName": "Barra", "terminalId": 3,
        "vatBreakdown": [{"rate": 10, "taxableBase": 10, "taxAmount": 1, "ticketCount": 2, "total": 11}]})");
}

void TestDataRecords::acceptedKeysThatAreNotKept()
{
    QFETCH(std::function<void(const QJsonObject &)>, reader);
    QFETCH(QByteArray, json);
    // There is no assertion: finishing without an exception is the pass condition, and QTest
    // reports any escaping exception as a failure.
    reader(object(json));
}

// The expected number is the prefix, then the year of today reduced to two digits, then
// currentNumber zero-padded to at least five digits. So 42 becomes 00042 and 123456 stays whole. A
// single-digit year within the century is padded, and a year ending in 00 gives 00.
void TestDataRecords::proximoNumero_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<qint64>("current");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("expected");
    QTest::newRow("padded to five") << "T" << qint64(42) << QDate(2026, 5, 1) << "T2600042";
    QTest::newRow("longer number not cut") << "T" << qint64(123456) << QDate(2026, 12, 31) << "T26123456";
    QTest::newRow("year padded to two") << "" << qint64(1) << QDate(2005, 1, 1) << "0500001";
    QTest::newRow("century year") << "F-" << qint64(99999) << QDate(2100, 6, 1) << "F-0099999";
}

void TestDataRecords::proximoNumero()
{
    QFETCH(QString, prefix);
    QFETCH(qint64, current);
    QFETCH(QDate, today);
    QFETCH(QString, expected);
    // Only prefix and currentNumber are set, and the date is passed in, so the result does not
    // depend on the clock.
    InvoiceSeriesLite series;
    series.prefix = prefix;
    series.currentNumber = current;
    QCOMPARE(series.proximoNumero(today), expected);
}

void TestDataRecords::seriesNumbers()
{
    // Without currentNumber a series starts at 1. Real values truncate toward zero, so 7.9 gives 7
    // and -7.9 gives -7, and a null name or prefix reads as an empty string.
    QCOMPARE(InvoiceSeriesLite::fromJson(object(R"({"id": 1})")).currentNumber, 1);
    QCOMPARE(InvoiceSeriesLite::fromJson(object(R"({"id": 1, "currentNumber": 7.9})")).currentNumber, 7);
    QCOMPARE(InvoiceSeriesLite::fromJson(object(R"({"id": 1, "currentNumber": -7.9})")).currentNumber, -7);
    const InvoiceSeriesLite series =
        InvoiceSeriesLite::fromJson(object(R"({"id": 1, "name": null, "prefix": null})"));
    QCOMPARE(series.name, QString());
    QCOMPARE(series.prefix, QString());
}

// gridColumns is clamped to two to four, and anything unreadable falls back to 2. So 9 and "12"
// give 4, and 1 and -5 give 2. The value 3.5 is not rounded but gives 2, as do true, "tres" and
// null, and none of these throw.
void TestDataRecords::preferences_data()
{
    QTest::addColumn<QByteArray>("prefs");
    QTest::addColumn<int>("columns");
    QTest::newRow("null") << QByteArray("null") << 2;
    QTest::newRow("empty object") << QByteArray("{}") << 2;
    QTest::newRow("three") << QByteArray(R"({"gridColumns": 3})") << 3;
    QTest::newRow("above four") << QByteArray(R"({"gridColumns": 9})") << 4;
    QTest::newRow("below two") << QByteArray(R"({"gridColumns": 1})") << 2;
    QTest::newRow("negative") << QByteArray(R"({"gridColumns": -5})") << 2;
    QTest::newRow("text holding a number") << QByteArray(R"({"gridColumns": "3"})") << 3;
    QTest::newRow("text above four") << QByteArray(R"({"gridColumns": "12"})") << 4;
    QTest::newRow("unreadable text") << QByteArray(R"({"gridColumns": "tres"})") << 2;
    QTest::newRow("real") << QByteArray(R"({"gridColumns": 3.5})") << 2;
    QTest::newRow("boolean") << QByteArray(R"({"gridColumns": true})") << 2;
    QTest::newRow("null columns") << QByteArray(R"({"gridColumns": null})") << 2;
}

void TestDataRecords::preferences()
{
    QFETCH(QByteArray, prefs);
    QFETCH(int, columns);
    // Wrapping the value under a prefs key lets parseObject produce bare values such as null,
    // which are not objects themselves.
    const QJsonValue value =
        JsonReader::parseObject("{\"prefs\":" + prefs + "}").value(QStringLiteral("prefs"));
    QCOMPARE(ComanderaPreferences::fromJson(value).gridColumns, columns);
}

void TestDataRecords::preferencesWriteAndCopy()
{
    // A default QJsonValue is null and gives 2. A string where the object belongs throws, unlike a
    // string inside gridColumns.
    QCOMPARE(ComanderaPreferences::fromJson(QJsonValue()).gridColumns, 2);
    QVERIFY_THROWS_EXCEPTION(DecodeError, ComanderaPreferences::fromJson(QJsonValue(QStringLiteral("x"))));
    const ComanderaPreferences three = ComanderaPreferences{}.copyWith(3);
    // toJson writes compact JSON holding only gridColumns. copyWith returns a new value without
    // clamping, so 7 survives here even though reading 9 gives 4.
    QCOMPARE(three.toJson(), QByteArray(R"({"gridColumns":3})"));
    QCOMPARE(three.copyWith(7).gridColumns, 7);
}

void TestDataRecords::spacesAndTables()
{
    // A space read with only id and name gets a default colour and zero counts.
    const TpvSpace space = TpvSpace::fromJson(object(R"({"id": 2, "name": "Terraza"})"));
    QCOMPARE(space.color, QStringLiteral("#2563eb"));
    QCOMPARE(space.tableCount, 0);
    QCOMPARE(space.sortOrder, 0);

    // A bare table has an empty capacity, not 0, with status free, spaceId 0 and an empty
    // spaceName.
    const TpvTable bare = TpvTable::fromJson(object(R"({"id": 7})"));
    QVERIFY(!bare.capacity);
    QCOMPARE(bare.status, TpvTableStatus::free);
    QCOMPARE(bare.spaceId, 0);
    QCOMPARE(bare.spaceName, QString());

    const TpvTable full = TpvTable::fromJson(object(
        R"({"id": 7, "name": "T3", "capacity": 4, "sortOrder": 2, "status": "OCCUPIED", "spaceId": 2, "spaceName": "Terraza"})"));
    QCOMPARE(full.capacity, std::optional<qint64>(4));
    QVERIFY(full.isOccupied());
    QCOMPARE(full.spaceName, QStringLiteral("Terraza"));
    // An explicit capacity of 0 is kept as a present 0, distinct from an absent capacity.
    QCOMPARE(TpvTable::fromJson(object(R"({"id": 7, "capacity": 0})")).capacity, std::optional<qint64>(0));
}

void TestDataRecords::tableStatus_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<bool>("occupied");
    // Only the exact upper-case OCCUPIED marks a table occupied. Absent, null, other words and
    // lower case all read as free.
    QTest::newRow("absent") << QByteArray() << false;
    QTest::newRow("null") << QByteArray(R"(, "status": null)") << false;
    QTest::newRow("FREE") << QByteArray(R"(, "status": "FREE")") << false;
    QTest::newRow("other text") << QByteArray(R"(, "status": "RESERVED")") << false;
    QTest::newRow("lower case") << QByteArray(R"(, "status": "occupied")") << false;
    QTest::newRow("OCCUPIED") << QByteArray(R"(, "status": "OCCUPIED")") << true;
}

void TestDataRecords::tableStatus()
{
    QFETCH(QByteArray, status);
    QFETCH(bool, occupied);
    // Each row splices its status fragment, which starts with its own comma, after the id. An
    // empty fragment leaves the key absent.
    QCOMPARE(TpvTable::fromJson(object("{\"id\": 1" + status + "}")).isOccupied(), occupied);
    // The reverse mapping to API text is checked in every row, although it does not depend on the
    // row data.
    QCOMPARE(TpvTableStatusX::toApi(TpvTableStatus::occupied), QStringLiteral("OCCUPIED"));
    QCOMPARE(TpvTableStatusX::toApi(TpvTableStatus::free), QStringLiteral("FREE"));
}

void TestDataRecords::openOrderDefaults()
{
    // An explicit null status is accepted. A line with only an id gets quantity 1, round 1, not
    // sent, no product or note, and zero price and rate.
    const TpvOpenOrder order = TpvOpenOrder::fromJson(object(
        R"({"id": 1, "tableId": 5, "status": null, "lines": [{"id": 9}, {"id": 10, "unitPrice": 3, "vatRate": 10}]})"));
    QCOMPARE(order.tableName, QString());
    QCOMPARE(order.totalAmount, 0.0);
    QCOMPARE(order.lines.size(), 2);
    const TpvOpenOrderLine &bare = order.lines.at(0);
    QCOMPARE(bare.quantity, 1);
    QCOMPARE(bare.roundNumber, 1);
    QVERIFY(!bare.sentToKitchen);
    QVERIFY(!bare.productId);
    QVERIFY(!bare.note);
    QCOMPARE(bare.unitPrice, 0.0);
    QCOMPARE(bare.vatRate, 0.0);
    QCOMPARE(order.lines.at(1).unitPrice, 3.0);
    QCOMPARE(order.lines.at(1).vatRate, 10.0);
    // A missing lines key gives an empty list, while a lines value that is not an array throws, as
    // the failing rows show.
    QVERIFY(TpvOpenOrder::fromJson(object(R"({"id": 1, "tableId": 5})")).lines.isEmpty());
}

void TestDataRecords::terminalDefaults()
{
    // With only an id, a terminal is active with no printers, no series and no open session. The
    // full record shows each of these read from JSON when present.
    const TpvTerminal terminal = TpvTerminal::fromJson(object(R"({"id": 3})"));
    QVERIFY(terminal.active);
    QVERIFY(terminal.printerIds.isEmpty());
    QVERIFY(!terminal.ticketSeriesId);
    QVERIFY(!terminal.ticketSeriesName);
    QCOMPARE(terminal.sortOrder, 0);
    QVERIFY(!terminal.hasOpenSession);

    const TpvTerminal full = TpvTerminal::fromJson(object(
        R"({"id": 3, "name": "Barra", "ticketSeriesId": 2, "ticketSeriesName": "TPV", "printerIds": [1, 4],
            "active": false, "sortOrder": 1, "hasOpenSession": true})"));
    QCOMPARE(full.printerIds, (QList<qint64>{1, 4}));
    QVERIFY(!full.active);
    QVERIFY(full.hasOpenSession);
    QCOMPARE(full.ticketSeriesName, std::optional<QString>(QStringLiteral("TPV")));
}

// Cash amounts accept numeric text with a dot decimal point and exponents, so "1.5e2" gives 150.
// Text that does not parse reads as 0: "123,45" gives 0, and "mucho" gives a present 0 for
// countedCash. A null or absent countedCash stays empty.
void TestDataRecords::lenientCashNumbers_data()
{
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<double>("totalSales");
    QTest::addColumn<std::optional<double>>("countedCash");
    QTest::newRow("numbers") << QByteArray(R"("totalSales": 123.45, "countedCash": 50)") << 123.45
                             << std::optional<double>(50.0);
    QTest::newRow("text with a decimal point")
        << QByteArray(R"("totalSales": "123.45")") << 123.45 << std::optional<double>();
    QTest::newRow("text with a decimal comma")
        << QByteArray(R"("totalSales": "123,45")") << 0.0 << std::optional<double>();
    QTest::newRow("exponent") << QByteArray(R"("totalSales": "1.5e2")") << 150.0 << std::optional<double>();
    QTest::newRow("counted cash not a number")
        << QByteArray(R"("totalSales": null, "countedCash": "mucho")") << 0.0 << std::optional<double>(0.0);
    QTest::newRow("counted cash null")
        << QByteArray(R"("countedCash": null)") << 0.0 << std::optional<double>();
}

void TestDataRecords::lenientCashNumbers()
{
    QFETCH(QByteArray, extra);
    QFETCH(double, totalSales);
    QFETCH(std::optional<double>, countedCash);
    // The base literal already ends with a comma and a space, so each row's fragment starts
    // directly with a key.
    const CashSession session =
        CashSession::fromJson(object(R"({"id": 4, "openedAt": "2026-03-05T09:00:00Z", )" + extra + "}"));
    QCOMPARE(session.totalSales, totalSales);
    QCOMPARE(session.countedCash, countedCash);
    QVERIFY(!session.isOpen());
}

void TestDataRecords::bodies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");

    // Bodies are compared byte for byte, so key order, compact spacing and number format are all
    // fixed. Table capacity, a line note, openingCash and ticketSeriesId are written as null when
    // empty. terminalId and a terminal's sortOrder are left out instead.
    QTest::newRow("createTable without capacity")
        << TpvSpacesService::tableBody(QStringLiteral("Mesa 9"), std::nullopt, 3, 0)
        << QByteArray(R"({"name":"Mesa 9","capacity":null,"spaceId":3,"sortOrder":0})");
    QTest::newRow("updateTable with capacity")
        << TpvSpacesService::tableBody(QStringLiteral("T1"), 4, 2, 7)
        << QByteArray(R"({"name":"T1","capacity":4,"spaceId":2,"sortOrder":7})");
    QTest::newRow("space") << TpvSpacesService::spaceBody(QStringLiteral("Salón"), QStringLiteral("#16a34a"),
                                                          0)
                           << QByteArray(R"({"name":"Salón","color":"#16a34a","sortOrder":0})");
    QTest::newRow("table status") << TpvSpacesService::statusBody(TpvTableStatus::occupied)
                                  << QByteArray(R"({"status":"OCCUPIED"})");

    // The catalogue line carries productId and note. The manual line leaves them unset, and
    // roundBody omits both keys for it rather than writing null.
    TpvRoundLine catalogue;
    catalogue.description = QStringLiteral("Gin tonic + Tónica");
    catalogue.productId = 31;
    catalogue.quantity = 2;
    catalogue.unitPrice = 7.5;
    catalogue.vatRate = 10;
    catalogue.note = QStringLiteral("poco hielo");
    TpvRoundLine manual;
    manual.description = QStringLiteral("Tapa del día");
    manual.quantity = 1;
    manual.unitPrice = 3.18;
    manual.vatRate = 10;
    QTest::newRow("round lines")
        << TpvOpenOrderService::roundBody({catalogue, manual})
        << QByteArray(
               R"({"lines":[)"
               R"({"description":"Gin tonic + Tónica","productId":31,"quantity":2,"unitPrice":7.5,"vatRate":10,"note":"poco hielo"},)"
               R"({"description":"Tapa del día","quantity":1,"unitPrice":3.18,"vatRate":10}]})");
    QTest::newRow("updateLine without note") << TpvOpenOrderService::updateLineBody(0, std::nullopt)
                                             << QByteArray(R"({"quantity":0,"note":null})");
    QTest::newRow("updateLine with note") << TpvOpenOrderService::updateLineBody(3, QStringLiteral("sin sal"))
                                          << QByteArray(R"({"quantity":3,"note":"sin sal"})");
    QTest::newRow("close with terminal")
        << TpvOpenOrderService::closeBody(2, QStringLiteral("Efectivo"), 3)
        << QByteArray(R"({"seriesId":2,"paymentMethod":"Efectivo","terminalId":3})");
    QTest::newRow("close without terminal")
        << TpvOpenOrderService::closeBody(2, QStringLiteral("Tarjeta"), std::nullopt)
        << QByteArray(R"({"seriesId":2,"paymentMethod":"Tarjeta"})");
    // The chosen lines are appended as lineId and quantity pairs, in the order given.
    QTest::newRow("close part with terminal")
        << TpvOpenOrderService::closePartialBody(2, QStringLiteral("Bizum"), 3, {{15, 1}, {12, 2}})
        << QByteArray(
               R"({"seriesId":2,"paymentMethod":"Bizum","terminalId":3,"lines":[{"lineId":15,"quantity":1},{"lineId":12,"quantity":2}]})");
    QTest::newRow("close part without terminal")
        << TpvOpenOrderService::closePartialBody(2, QStringLiteral("Bizum"), std::nullopt, {{15, 1}})
        << QByteArray(R"({"seriesId":2,"paymentMethod":"Bizum","lines":[{"lineId":15,"quantity":1}]})");
    // An empty notes string is written as "" and not as null.
    QTest::newRow("open cash") << CashSessionService::openBody(150.5, QString(), 3)
                               << QByteArray(R"({"openingCash":150.5,"openingNotes":"","terminalId":3})");
    QTest::newRow("open cash without a number or terminal")
        << CashSessionService::openBody(std::nullopt, QStringLiteral("fondo"), std::nullopt)
        << QByteArray(R"({"openingCash":null,"openingNotes":"fondo"})");
    QTest::newRow("close cash") << CashSessionService::closeBody(320.25, QStringLiteral("ok"), 3)
                                << QByteArray(R"({"countedCash":320.25,"closingNotes":"ok","terminalId":3})");
    QTest::newRow("close cash without terminal") << CashSessionService::closeBody(0, QString(), std::nullopt)
                                                 << QByteArray(R"({"countedCash":0,"closingNotes":""})");
    // From the expected output, saveBody takes name, printer ids, sortOrder and then
    // ticketSeriesId: 4 lands in sortOrder and 6 in ticketSeriesId, though ticketSeriesId is
    // written first.
    QTest::newRow("new terminal") << TpvTerminalService::saveBody(QStringLiteral("Barra"), {}, std::nullopt,
                                                                  std::nullopt)
                                  << QByteArray(R"({"name":"Barra","ticketSeriesId":null,"printerIds":[]})");
    QTest::newRow("terminal with everything")
        << TpvTerminalService::saveBody(QStringLiteral("Sala"), {1, 2}, 4, 6)
        << QByteArray(R"({"name":"Sala","ticketSeriesId":6,"printerIds":[1,2],"sortOrder":4})");
}

void TestDataRecords::bodies()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    QCOMPARE(body, expected);
    // Besides matching bytes, each body must parse back into a JSON object, which catches
    // malformed output that the expected literal happens to share.
    QVERIFY(QJsonDocument::fromJson(body).isObject());
}

void TestDataRecords::cashReadPaths()
{
    // readPath appends terminalId as a query parameter only when one is given, and otherwise
    // returns the path unchanged.
    QCOMPARE(CashSessionService::readPath(QStringLiteral("/api/tpv/cash-sessions"), 3),
             QStringLiteral("/api/tpv/cash-sessions?terminalId=3"));
    QCOMPARE(CashSessionService::readPath(QStringLiteral("/api/tpv/cash-sessions/open"), std::nullopt),
             QStringLiteral("/api/tpv/cash-sessions/open"));
}

void TestDataRecords::ownTicketsRememberTheLast200()
{
    // The registry is reached through a static instance, so it is reset first to keep marks from
    // earlier runs from counting.
    OwnTicketRegistry::resetForTests();
    OwnTicketRegistry &registry = OwnTicketRegistry::instance();
    for (qint64 id = 1; id <= 200; ++id)
        registry.marcarPropio(id);
    QVERIFY(registry.esPropio(1));
    // Re-marking 1 does not renew it. With 200 ids already held, marking 201 evicts 1, the oldest
    // by first insertion, while 2 and 201 remain.
    registry.marcarPropio(1);
    registry.marcarPropio(201);
    QVERIFY(!registry.esPropio(1));
    QVERIFY(registry.esPropio(2));
    QVERIFY(registry.esPropio(201));
    QVERIFY(!registry.esPropio(202));
}

void TestDataRecords::efectivoGoesFirst()
{
    // Entries equal to efectivo in any letter case move to the front in their original order, and
    // the rest keep their order behind them.
    QCOMPARE(MetodoPagoService::efectivoPrimero({QStringLiteral("Tarjeta"), QStringLiteral("EFECTIVO"),
                                                 QStringLiteral("Bizum"), QStringLiteral("efectivo")}),
             (QList<QString>{QStringLiteral("EFECTIVO"), QStringLiteral("efectivo"),
                             QStringLiteral("Tarjeta"), QStringLiteral("Bizum")}));
}

QTEST_GUILESS_MAIN(TestDataRecords)
#include "test_datarecords.moc"
