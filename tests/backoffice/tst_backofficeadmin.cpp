/*
 * Runs the back-office administration checks against one server that initTestCase starts and every
 * test shares. The tests act through two tokens: the owner whose records fill _ids, and the owner
 * of a second business. QtTest runs the slots in declaration order, so later counts, defaults and
 * orders depend on what earlier tests created or left behind. Paths and bodies name records by
 * placeholders such as {table}, which withIds() swaps for the ids collected at start, and each
 * *_data function feeds rows to the test of the same name.
 */
#include "backofficetest.h"
#include "serverfixture.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <memory>

// The catalogue feed and the administration of premises, printers and terminals:
// their answers, their refusals, and that each business sees only its own data.
class TestBackofficeAdmin : public QObject
{
    Q_OBJECT

private slots:
    // The order below matters. validation() reads the order initTestCase left on {busyTable},
    // preferencesPerUser() expects nothing stored after validation()'s refused PUT, and
    // terminalTakesAtMostFourPrinters() counts printers after singleDefaultPrinter() removed its
    // own.
    void initTestCase();
    void catalogueFeed();
    void productPictures();
    void otherBusinessSeesOnlyItsOwn_data();
    void otherBusinessSeesOnlyItsOwn();
    void otherBusinessCannotTouch_data();
    void otherBusinessCannotTouch();
    void refusedChargeChangesNothing();
    void validation_data();
    void validation();
    void spacesAndTables();
    void singleDefaultPrinter();
    void terminalTakesAtMostFourPrinters();
    void preferencesPerUser();
    void catalogueAdministration();
    void staffPermissions();

private:
    // Calls as the first owner; an undefined body sends no JSON.
    JsonReply api(const QByteArray &method, const QString &path,
                  const QJsonValue &body = QJsonValue::Undefined);
    // The same call with the second business's token, used to show what that business cannot see
    // or change of the first.
    JsonReply other(const QByteArray &method, const QString &path,
                    const QJsonValue &body = QJsonValue::Undefined);
    // Replaces every known placeholder in text with its id. For example,
    // '/api/tpv/tables/{table}/order' with {table} = 12 becomes '/api/tpv/tables/12/order'. A
    // placeholder not yet in _ids stays as written.
    QString withIds(QString text) const;
    // Exact name match in the owner's list at path; returns the first hit, or 0 when none matches,
    // which initTestCase rejects.
    qint64 idNamed(const QString &path, const QString &name);

    // Created in initTestCase and kept for the whole run, so state carries from test to test.
    std::unique_ptr<ServerFixture> _server;
    QByteArray _owner;
    QByteArray _otherOwner;
    // Ids of La Esquina's records, by placeholder ("{salon}", "{table}", ...).
    QHash<QString, qint64> _ids;
};

void TestBackofficeAdmin::initTestCase()
{
    _server = std::make_unique<ServerFixture>();
    // Stops the whole run if the server did not start, showing its reason.
    QVERIFY2(_server->isRunning(), qPrintable(_server->startError()));
    _owner = _server->tokenFor(DemoUsers::ownerUser, DemoUsers::ownerPassword);
    _otherOwner = _server->tokenFor(QStringLiteral("otro@barotro.es"), QStringLiteral("otro2026"));
    // An empty token means that login failed, and nearly every test needs both owners.
    QVERIFY(!_owner.isEmpty() && !_otherOwner.isEmpty());

    // Ids are found by the names the demo seed gives these records.
    _ids.insert(QStringLiteral("{salon}"),
                idNamed(QStringLiteral("/api/tpv/spaces"), QStringLiteral("Salón")));
    _ids.insert(QStringLiteral("{cocina}"),
                idNamed(QStringLiteral("/api/thermal-printers"), QStringLiteral("Cocina")));
    _ids.insert(QStringLiteral("{tpvBarra}"),
                idNamed(QStringLiteral("/api/tpv/terminals"), QStringLiteral("TPV Barra")));
    _ids.insert(QStringLiteral("{tpvSalon}"),
                idNamed(QStringLiteral("/api/tpv/terminals"), QStringLiteral("TPV Salón")));
    // The owner's first TICKET series. An empty list reads as 0 and fails the check at the end.
    _ids.insert(QStringLiteral("{series}"), api("GET", QStringLiteral("/api/invoice-series?type=TICKET"))
                                                .array()[0][QStringLiteral("id")]
                                                .toInteger());
    // Within the Terraza space, T1 becomes {table} and T2 becomes {busyTable}; both get a round
    // below.
    for (const QJsonValue &table : api("GET", QStringLiteral("/api/tpv/tables")).array()) {
        if (table[QStringLiteral("spaceName")] == QStringLiteral("Terraza") &&
            table[QStringLiteral("name")] == QStringLiteral("T1"))
            _ids.insert(QStringLiteral("{table}"), table[QStringLiteral("id")].toInteger());
        if (table[QStringLiteral("spaceName")] == QStringLiteral("Terraza") &&
            table[QStringLiteral("name")] == QStringLiteral("T2"))
            _ids.insert(QStringLiteral("{busyTable}"), table[QStringLiteral("id")].toInteger());
    }
    // Every table of the second business maps to {otherTable}, so the last one listed wins.
    for (const QJsonValue &table : other("GET", QStringLiteral("/api/tpv/tables")).array())
        _ids.insert(QStringLiteral("{otherTable}"), table[QStringLiteral("id")].toInteger());
    // The value found here stays only when the second business lists no spaces; otherwise the loop
    // below overwrites it with that business's last space.
    _ids.insert(QStringLiteral("{otherSpace}"),
                idNamed(QStringLiteral("/api/tpv/spaces"), QStringLiteral("Barra")));
    for (const QJsonValue &space : other("GET", QStringLiteral("/api/tpv/spaces")).array())
        _ids.insert(QStringLiteral("{otherSpace}"), space[QStringLiteral("id")].toInteger());

    // One occupied table and one issued ticket in La Esquina.
    const QJsonObject line{{QStringLiteral("description"), QStringLiteral("Caña")},
                           {QStringLiteral("quantity"), 1},
                           {QStringLiteral("unitPrice"), 2.0},
                           {QStringLiteral("vatRate"), 10}};
    const QJsonObject round{{QStringLiteral("lines"), QJsonArray{line}}};
    // The round on T2 stays open, giving {busyTable} an order for later tests to read, move or
    // charge.
    QCOMPARE(api("POST", withIds(QStringLiteral("/api/tpv/tables/{busyTable}/order/lines")), round).status,
             200);
    // T1 gets the same round and is then charged in full. That leaves it free and produces the
    // {ticket} the other business later tries to read.
    QCOMPARE(api("POST", withIds(QStringLiteral("/api/tpv/tables/{table}/order/lines")), round).status, 200);
    const JsonReply closed =
        api("POST", withIds(QStringLiteral("/api/tpv/tables/{table}/order/close")),
            QJsonObject{{QStringLiteral("seriesId"), _ids.value(QStringLiteral("{series}"))},
                        {QStringLiteral("paymentMethod"), QStringLiteral("Efectivo")}});
    QCOMPARE(closed.status, 200);
    _ids.insert(QStringLiteral("{ticket}"), closed.object()[QStringLiteral("ticketId")].toInteger());
    // Every placeholder must hold a positive id, and a failure names the key.
    for (auto it = _ids.cbegin(); it != _ids.cend(); ++it)
        QVERIFY2(it.value() > 0, qPrintable(it.key()));
}

JsonReply TestBackofficeAdmin::api(const QByteArray &method, const QString &path, const QJsonValue &body)
{
    return callApi(*_server, method, path, _owner, body);
}

JsonReply TestBackofficeAdmin::other(const QByteArray &method, const QString &path, const QJsonValue &body)
{
    return callApi(*_server, method, path, _otherOwner, body);
}

QString TestBackofficeAdmin::withIds(QString text) const
{
    for (auto it = _ids.cbegin(); it != _ids.cend(); ++it)
        text.replace(it.key(), QString::number(it.value()));
    return text;
}

qint64 TestBackofficeAdmin::idNamed(const QString &path, const QString &name)
{
    for (const QJsonValue &record : api("GET", path).array()) {
        if (record[QStringLiteral("name")] == name)
            return record[QStringLiteral("id")].toInteger();
    }
    return 0;
}

void TestBackofficeAdmin::catalogueFeed()
{
    // Paged as the till pages, inactive products included.
    QSet<qint64> ids;
    QJsonArray all;
    // pages starts at 1 so that page 0 is fetched, then takes the server's totalPages; with 3 the
    // loop reads pages 0, 1 and 2.
    int pages = 1;
    for (int page = 0; page < pages; ++page) {
        const QJsonObject body =
            api("GET", QStringLiteral("/api/products?page=%1&size=25").arg(page)).object();
        pages = body[QStringLiteral("totalPages")].toInt();
        for (const QJsonValue &product : body[QStringLiteral("content")].toArray()) {
            ids.insert(product[QStringLiteral("id")].toInteger());
            all.append(product);
        }
    }
    QCOMPARE(pages, 3);
    // A product repeated across pages would leave the set smaller than the list.
    QCOMPARE(ids.size(), all.size());
    // Three pages of 25 hold 51 to 75 products, and the test further asks for at least 60.
    QVERIFY(all.size() >= 60);
    QHash<QString, QJsonObject> byName;
    for (const QJsonValue &product : std::as_const(all))
        byName.insert(product[QStringLiteral("name")].toString(), product.toObject());
    // An inactive product still appears in the feed, flagged active false.
    QCOMPARE(byName.value(QStringLiteral("Caracoles en salsa"))[QStringLiteral("active")], false);

    const QJsonObject beer = byName.value(QStringLiteral("Caña"));
    QCOMPARE(beer[QStringLiteral("pvp")].toDouble(), 2.20);
    // price is net of VAT: 2.00 × 1.10 = 2.20, the pvp. The check uses a tolerance because a
    // product of doubles need not be exact.
    QVERIFY(qAbs(beer[QStringLiteral("price")].toDouble() * 1.10 - 2.20) < 1e-9);
    QCOMPARE(beer[QStringLiteral("taxType")][QStringLiteral("rate")].toDouble(), 10.0);
    QCOMPARE(beer[QStringLiteral("category")][QStringLiteral("name")], QStringLiteral("Cervezas"));
    QCOMPARE(
        byName
            .value(QStringLiteral(
                "Botella de Rioja crianza (para llevar)"))[QStringLiteral("taxType")][QStringLiteral("rate")]
            .toDouble(),
        21.0);
    // A product without a family has category null, not a missing key, which would compare as
    // undefined.
    QCOMPARE(byName.value(QStringLiteral("Bolsa de hielo (2 kg)"))[QStringLiteral("category")],
             QJsonValue(QJsonValue::Null));

    const QJsonArray families = api("GET", QStringLiteral("/api/categories")).array();
    QStringList names;
    QHash<QString, QJsonObject> family;
    // Colours must be # followed by six lower-case hex digits; a failure prints the family's name.
    static const QRegularExpression colour(QStringLiteral("^#[0-9a-f]{6}$"));
    for (const QJsonValue &value : families) {
        names.append(value[QStringLiteral("name")].toString());
        family.insert(names.last(), value.toObject());
        QVERIFY2(colour.match(value[QStringLiteral("color")].toString()).hasMatch(),
                 qPrintable(names.last()));
    }
    // The exact families and order the server lists. singleDefaultPrinter() picks index 4 (Tapas)
    // and index 7 (Postres) from this order.
    QCOMPARE(names, (QStringList{
                        QStringLiteral("Cervezas"), QStringLiteral("Vinos"), QStringLiteral("Refrescos"),
                        QStringLiteral("Cafés"), QStringLiteral("Tapas"), QStringLiteral("Raciones"),
                        QStringLiteral("Bocadillos"), QStringLiteral("Postres"), QStringLiteral("Licores")}));
    const QJsonObject spirits = family.value(QStringLiteral("Licores"));
    QCOMPARE(spirits[QStringLiteral("allowCombination")], true);
    // Licores combines with Refrescos by id.
    QCOMPARE(spirits[QStringLiteral("combineWithCategoryId")],
             family.value(QStringLiteral("Refrescos"))[QStringLiteral("id")]);
    QVERIFY(family.value(QStringLiteral("Refrescos"))[QStringLiteral("quickNotes")].toArray().contains(
        QStringLiteral("sin hielo")));
    QVERIFY(family.value(QStringLiteral("Raciones"))[QStringLiteral("quickNotes")].toArray().contains(
        QStringLiteral("poco hecho")));

    QList<double> rates;
    for (const QJsonValue &type : api("GET", QStringLiteral("/api/tax-types")).array())
        rates.append(type[QStringLiteral("rate")].toDouble());
    // Tax rates in the order listed.
    QCOMPARE(rates, (QList<double>{0, 4, 10, 21}));
    QStringList methods;
    for (const QJsonValue &method : api("GET", QStringLiteral("/api/payment-methods")).array())
        methods.append(method[QStringLiteral("methodName")].toString());
    QCOMPARE(methods, (QStringList{QStringLiteral("Efectivo"), QStringLiteral("Tarjeta"),
                                   QStringLiteral("Bizum"), QStringLiteral("Stripe")}));
}

void TestBackofficeAdmin::productPictures()
{
    // One page of 100 is enough, since catalogueFeed found at most 75 products.
    const QJsonArray products = api("GET", QStringLiteral("/api/products?page=0&size=100"))
                                    .object()[QStringLiteral("content")]
                                    .toArray();
    int withPicture = 0;
    for (const QJsonValue &product : products) {
        const QString path =
            QStringLiteral("/api/products/%1/image").arg(product[QStringLiteral("id")].toInteger());
        // send() rather than callApi(), so that the Content-Type header and the raw bytes are
        // visible.
        HttpCall call("GET", path);
        call.headers = {{"Authorization", "Bearer " + _owner}};
        const HttpResult image = send(_server->baseUrl(), call);
        // A product without imagePath answers 404 for its picture.
        if (product[QStringLiteral("imagePath")].isNull()) {
            QCOMPARE(image.status, 404);
            continue;
        }
        ++withPicture;
        QCOMPARE(image.status, 200);
        QCOMPARE(image.contentType, QByteArray("image/png"));
        // The body must decode as PNG, not just be labelled as one.
        QVERIFY(!QImage::fromData(image.body, "PNG").isNull());
        call.headers = {{"Authorization", "Bearer " + _otherOwner}};
        // The second owner gets 404 for this existing picture, the same answer as for a product
        // without one.
        QCOMPARE(send(_server->baseUrl(), call).status, 404);
    }
    QVERIFY(withPicture >= 5);
}

void TestBackofficeAdmin::otherBusinessSeesOnlyItsOwn_data()
{
    // Each row is a listing and the number of records the second business must see in it.
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("count");

    QTest::newRow("spaces") << QStringLiteral("/api/tpv/spaces") << 1;
    QTest::newRow("tables") << QStringLiteral("/api/tpv/tables") << 2;
    QTest::newRow("open orders") << QStringLiteral("/api/tpv/open-orders") << 0;
    QTest::newRow("printers") << QStringLiteral("/api/thermal-printers") << 1;
    QTest::newRow("terminals") << QStringLiteral("/api/tpv/terminals") << 1;
    QTest::newRow("families") << QStringLiteral("/api/categories") << 1;
    QTest::newRow("tax types") << QStringLiteral("/api/tax-types") << 2;
    QTest::newRow("payment methods") << QStringLiteral("/api/payment-methods") << 2;
    QTest::newRow("ticket series") << QStringLiteral("/api/invoice-series") << 1;
    QTest::newRow("cash sessions") << QStringLiteral("/api/tpv/cash-sessions") << 0;
    QTest::newRow("products (paged)") << QStringLiteral("/api/products") << 2;
    QTest::newRow("tickets (paged)") << QStringLiteral("/api/tickets") << 0;
}

void TestBackofficeAdmin::otherBusinessSeesOnlyItsOwn()
{
    QFETCH(QString, path);
    QFETCH(int, count);

    // A non-200 reply becomes a one-entry array holding a status string instead of an empty list.
    // Products and tickets are paged, so their records sit in content.
    const auto records = [&path](const JsonReply &reply) -> QJsonArray {
        if (reply.status != 200)
            return {QStringLiteral("status %1").arg(reply.status)};
        return path == QLatin1String("/api/products") || path == QLatin1String("/api/tickets")
                   ? reply.object()[QStringLiteral("content")].toArray()
                   : reply.array();
    };
    // Ids the owner sees in the same listing.
    QSet<qint64> esquina;
    for (const QJsonValue &record : records(api("GET", path)))
        esquina.insert(record[QStringLiteral("id")].toInteger());
    const QJsonArray theirs = records(other("GET", path));
    // The second business sees exactly count records, and none of them has an id the owner also
    // sees.
    QCOMPARE(theirs.size(), count);
    for (const QJsonValue &record : theirs)
        QVERIFY(!esquina.contains(record[QStringLiteral("id")].toInteger()));
}

void TestBackofficeAdmin::otherBusinessCannotTouch_data()
{
    // Each row is a call by the second business on one of the owner's records. Placeholders in the
    // path and in string body values are resolved when the row runs.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QJsonObject>("body");

    // spaceId names the second business's own space, so only the table in the path belongs to the
    // owner.
    const QJsonObject table{{QStringLiteral("name"), QStringLiteral("9")},
                            {QStringLiteral("capacity"), 2},
                            {QStringLiteral("spaceId"), QStringLiteral("{otherSpace}")},
                            {QStringLiteral("sortOrder"), 0}};
    const QJsonObject round{{QStringLiteral("lines"),
                             QJsonArray{QJsonObject{{QStringLiteral("description"), QStringLiteral("Caña")},
                                                    {QStringLiteral("quantity"), 1},
                                                    {QStringLiteral("unitPrice"), 1.5},
                                                    {QStringLiteral("vatRate"), 10}}}}};
    QTest::newRow("read a table's order")
        << QByteArray("GET") << QStringLiteral("/api/tpv/tables/{busyTable}/order") << QJsonObject();
    QTest::newRow("add a round") << QByteArray("POST")
                                 << QStringLiteral("/api/tpv/tables/{table}/order/lines") << round;
    QTest::newRow("send to kitchen") << QByteArray("POST")
                                     << QStringLiteral("/api/tpv/tables/{busyTable}/order/send-to-kitchen")
                                     << QJsonObject();
    // Moves the second business's order onto the owner's occupied table.
    QTest::newRow("move an order onto it")
        << QByteArray("POST") << QStringLiteral("/api/tpv/tables/{otherTable}/order/move/{busyTable}")
        << QJsonObject();
    QTest::newRow("charge it") << QByteArray("POST")
                               << QStringLiteral("/api/tpv/tables/{busyTable}/order/close")
                               << QJsonObject{{QStringLiteral("seriesId"), 1},
                                              {QStringLiteral("paymentMethod"), QStringLiteral("Efectivo")}};
    QTest::newRow("read a table") << QByteArray("GET") << QStringLiteral("/api/tpv/tables/{table}")
                                  << QJsonObject();
    QTest::newRow("change a table") << QByteArray("PUT") << QStringLiteral("/api/tpv/tables/{table}")
                                    << table;
    QTest::newRow("set a table's status")
        << QByteArray("PATCH") << QStringLiteral("/api/tpv/tables/{table}/status")
        << QJsonObject{{QStringLiteral("status"), QStringLiteral("FREE")}};
    QTest::newRow("delete a table") << QByteArray("DELETE") << QStringLiteral("/api/tpv/tables/{table}")
                                    << QJsonObject();
    QTest::newRow("delete a space") << QByteArray("DELETE") << QStringLiteral("/api/tpv/spaces/{salon}")
                                    << QJsonObject();
    QTest::newRow("default printer") << QByteArray("PATCH")
                                     << QStringLiteral("/api/thermal-printers/{cocina}/set-default")
                                     << QJsonObject();
    QTest::newRow("delete a printer")
        << QByteArray("DELETE") << QStringLiteral("/api/thermal-printers/{cocina}") << QJsonObject();
    QTest::newRow("deactivate a terminal")
        << QByteArray("POST") << QStringLiteral("/api/tpv/terminals/{tpvBarra}/deactivate") << QJsonObject();
    // The owner's terminal goes in the body, not the path.
    QTest::newRow("open its cash") << QByteArray("POST") << QStringLiteral("/api/tpv/cash-sessions/open")
                                   << QJsonObject{
                                          {QStringLiteral("openingCash"), 10},
                                          {QStringLiteral("terminalId"), QStringLiteral("{tpvBarra}")}};
    QTest::newRow("read its cash") << QByteArray("GET")
                                   << QStringLiteral("/api/tpv/cash-sessions/open?terminalId={tpvBarra}")
                                   << QJsonObject();
    QTest::newRow("read a ticket") << QByteArray("GET") << QStringLiteral("/api/tickets/{ticket}")
                                   << QJsonObject();
    QTest::newRow("ticket PDF") << QByteArray("GET") << QStringLiteral("/api/tickets/{ticket}/pdf")
                                << QJsonObject();
}

void TestBackofficeAdmin::otherBusinessCannotTouch()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QJsonObject, body);

    // Ids in the body are placeholders too.
    QJsonObject resolved;
    // Only string values starting with '{' are looked up. An unknown placeholder becomes 0, and
    // every other value passes unchanged.
    for (auto it = body.constBegin(); it != body.constEnd(); ++it)
        resolved.insert(it.key(), it->isString() && it->toString().startsWith(QLatin1Char('{'))
                                      ? QJsonValue(_ids.value(it->toString()))
                                      : it.value());
    // Snapshot of the occupied order, so that a write that got through would show as a difference.
    const QJsonObject before =
        api("GET", withIds(QStringLiteral("/api/tpv/tables/{busyTable}/order"))).object();
    // An empty row body goes out as undefined, meaning no body at all rather than {}.
    const JsonReply reply =
        other(method, withIds(path), body.isEmpty() ? QJsonValue::Undefined : QJsonValue(resolved));
    // Every foreign record answers 404 with a message. The checks after it confirm the owner's
    // order, table and terminal are intact.
    QCOMPARE(reply.status, 404);
    QVERIFY2(!reply.message().isEmpty(), reply.body.constData());
    QCOMPARE(api("GET", withIds(QStringLiteral("/api/tpv/tables/{busyTable}/order"))).object(), before);
    QCOMPARE(api("GET", withIds(QStringLiteral("/api/tpv/tables/{table}"))).status, 200);
    QCOMPARE(api("GET", withIds(QStringLiteral("/api/tpv/terminals/{tpvBarra}")))
                 .object()[QStringLiteral("active")],
             true);
}

void TestBackofficeAdmin::refusedChargeChangesNothing()
{
    // Bar Otro charging its own table with La Esquina's series: refused, and the order stays whole.
    const QString order = withIds(QStringLiteral("/api/tpv/tables/{otherTable}/order"));
    // Two units on the second business's table, so charging one leaves the order open.
    const QJsonObject line{{QStringLiteral("description"), QStringLiteral("Montadito")},
                           {QStringLiteral("quantity"), 2},
                           {QStringLiteral("unitPrice"), 2.0},
                           {QStringLiteral("vatRate"), 10}};
    QCOMPARE(other("POST", order + QStringLiteral("/lines"),
                   QJsonObject{{QStringLiteral("lines"), QJsonArray{line}}})
                 .status,
             200);
    const QJsonObject before = other("GET", order).object();
    // A partial charge of one unit of the first line, naming the owner's series.
    QJsonObject charge{{QStringLiteral("seriesId"), _ids.value(QStringLiteral("{series}"))},
                       {QStringLiteral("paymentMethod"), QStringLiteral("Efectivo")},
                       {QStringLiteral("lines"),
                        QJsonArray{QJsonObject{{QStringLiteral("lineId"),
                                                before[QStringLiteral("lines")][0][QStringLiteral("id")]},
                                               {QStringLiteral("quantity"), 1}}}}};
    const JsonReply refused = other("POST", order + QStringLiteral("/close-partial"), charge);
    QCOMPARE(refused.status, 404);
    // The owner's series is unknown to the second business, so the charge is refused with this
    // message.
    QCOMPARE(refused.message(), QStringLiteral("La serie de tickets no existe."));
    QCOMPARE(other("GET", order).object(), before);
    // The owner's series counter, read after the refusal, must not move when the second business
    // charges with its own series.
    const qint64 esquinaNumber = api("GET", QStringLiteral("/api/invoice-series?type=TICKET"))
                                     .array()[0][QStringLiteral("currentNumber")]
                                     .toInteger();

    // The same charge with the second business's first series.
    charge.insert(QStringLiteral("seriesId"),
                  other("GET", QStringLiteral("/api/invoice-series")).array()[0][QStringLiteral("id")]);
    const JsonReply charged = other("POST", order + QStringLiteral("/close-partial"), charge);
    QCOMPARE(charged.status, 200);
    QVERIFY(charged.object()[QStringLiteral("numero")].toString().startsWith(QLatin1Char('O')));
    // One of the two units remains, so the table stays occupied.
    QCOMPARE(charged.object()[QStringLiteral("tableFreed")], false);
    QCOMPARE(api("GET", QStringLiteral("/api/invoice-series?type=TICKET"))
                 .array()[0][QStringLiteral("currentNumber")]
                 .toInteger(),
             esquinaNumber);
}

void TestBackofficeAdmin::validation_data()
{
    // Bodies are raw bytes with placeholders, because {busyLine} only exists once validation()
    // runs. The expected message is compared in full.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    // A printer body template. %port and %families go in unquoted, so a number and an id list are
    // written as they are.
    const QByteArray printer =
        R"({"name":"Terraza","ipAddress":"%ip","port":%port,"paperWidth":"%width","isDefault":false,"categoryIds":[%families]})";
    const auto printerBody = [&](const char *ip, const char *port, const char *width, const char *families) {
        return QByteArray(printer)
            .replace("%ip", ip)
            .replace("%port", port)
            .replace("%width", width)
            .replace("%families", families);
    };
    // Salón still has tables, so its deletion is refused and the message gives their count.
    QTest::newRow("space that still has tables")
        << QByteArray("DELETE") << QStringLiteral("/api/tpv/spaces/{salon}") << QByteArray() << 409
        << QStringLiteral(
               "No se puede eliminar «Salón»: todavía tiene 8 mesas. Elimina o mueve antes sus mesas.");
    QTest::newRow("table with an open order")
        << QByteArray("DELETE") << QStringLiteral("/api/tpv/tables/{busyTable}") << QByteArray() << 409
        << QStringLiteral("La mesa «T2» tiene un pedido abierto. Cóbralo o muévelo antes de eliminarla.");
    QTest::newRow("space colour in words")
        << QByteArray("POST") << QStringLiteral("/api/tpv/spaces")
        << QByteArray(R"({"name":"Patio","color":"verde","sortOrder":0})") << 400
        << QStringLiteral("El color debe ser # y seis cifras hexadecimales.");
    QTest::newRow("space without a name") << QByteArray("POST") << QStringLiteral("/api/tpv/spaces")
                                          << QByteArray(R"({"name":"  ","color":"#16a34a","sortOrder":0})")
                                          << 400 << QStringLiteral("El espacio necesita un nombre.");
    QTest::newRow("table of no space")
        << QByteArray("POST") << QStringLiteral("/api/tpv/tables")
        << QByteArray(R"({"name":"X","capacity":null,"spaceId":999999,"sortOrder":0})") << 400
        << QStringLiteral("El espacio elegido no existe.");
    // A table named 1 already exists in Salón.
    QTest::newRow("table name taken in its space")
        << QByteArray("POST") << QStringLiteral("/api/tpv/tables")
        << QByteArray(R"({"name":"1","capacity":4,"spaceId":{salon},"sortOrder":0})") << 409
        << QStringLiteral("Ya hay una mesa «1» en ese espacio.");
    QTest::newRow("table for nobody")
        << QByteArray("POST") << QStringLiteral("/api/tpv/tables")
        << QByteArray(R"({"name":"9","capacity":0,"spaceId":{salon},"sortOrder":0})") << 400
        << QStringLiteral("La capacidad debe ser de al menos un comensal.");
    QTest::newRow("unknown table status")
        << QByteArray("PATCH") << QStringLiteral("/api/tpv/tables/{table}/status")
        << QByteArray(R"({"status":"occupied"})") << 400
        << QStringLiteral("El estado debe ser OCCUPIED o FREE.");
    // The address checks take the value as typed: an octet above 255 here, then the special ranges
    // in the rows below, each with its own message.
    QTest::newRow("printer address out of range")
        << QByteArray("POST") << QStringLiteral("/api/thermal-printers")
        << printerBody("192.168.1.300", "9100", "MM80", "") << 400
        << QStringLiteral("La dirección IP «192.168.1.300» no es válida.");
    QTest::newRow("printer at the unspecified address")
        << QByteArray("POST") << QStringLiteral("/api/thermal-printers")
        << printerBody("0.0.0.0", "9100", "MM80", "") << 400
        << QStringLiteral(
               "La dirección 0.0.0.0 no puede ser la de una impresora: es una dirección no especificada.");
    QTest::newRow("printer at a link-local address")
        << QByteArray("POST") << QStringLiteral("/api/thermal-printers")
        << printerBody("169.254.12.7", "9100", "MM80", "") << 400
        << QStringLiteral("La dirección 169.254.12.7 no puede ser la de una impresora: es de enlace local.");
    QTest::newRow("printer at a multicast address")
        << QByteArray("POST") << QStringLiteral("/api/thermal-printers")
        << printerBody("239.255.255.250", "9100", "MM80", "") << 400
        << QStringLiteral(
               "La dirección 239.255.255.250 no puede ser la de una impresora: es de multidifusión.");
    QTest::newRow("printer at the broadcast address")
        << QByteArray("POST") << QStringLiteral("/api/thermal-printers")
        << printerBody("255.255.255.255", "9100", "MM80", "") << 400
        << QStringLiteral("La dirección 255.255.255.255 no puede ser la de una impresora: es de difusión.");
    QTest::newRow("printer port out of range")
        << QByteArray("POST") << QStringLiteral("/api/thermal-printers")
        << printerBody("127.0.0.1", "70000", "MM80", "") << 400
        << QStringLiteral("El puerto debe estar entre 1 y 65535.");
    QTest::newRow("paper width in lower case")
        << QByteArray("POST") << QStringLiteral("/api/thermal-printers")
        << printerBody("127.0.0.1", "9100", "mm58", "") << 400
        << QStringLiteral("El ancho de papel debe ser MM58 o MM80.");
    QTest::newRow("printer of an unknown family")
        << QByteArray("POST") << QStringLiteral("/api/thermal-printers")
        << printerBody("127.0.0.1", "9100", "MM58", "999999") << 400
        << QStringLiteral("La familia 999999 no existe.");
    // Renames Cocina to barra. The test expects this refused, although the existing printer is
    // listed as Barra.
    QTest::newRow("printer name taken")
        << QByteArray("PUT") << QStringLiteral("/api/thermal-printers/{cocina}")
        << QByteArray(printerBody("127.0.0.1", "9100", "MM80", "")).replace("Terraza", "barra") << 409
        << QStringLiteral("Ya hay una impresora llamada «barra».");
    QTest::newRow("round without lines")
        << QByteArray("POST") << QStringLiteral("/api/tpv/tables/{table}/order/lines")
        << QByteArray(R"({"lines":[]})") << 400 << QStringLiteral("La ronda no tiene líneas.");
    QTest::newRow("round line of no units")
        << QByteArray("POST") << QStringLiteral("/api/tpv/tables/{table}/order/lines")
        << QByteArray(R"({"lines":[{"description":"Caña","quantity":0,"unitPrice":2,"vatRate":10}]})") << 400
        << QStringLiteral("La cantidad de cada línea debe ser un número entero entre 1 y 10000.");
    QTest::newRow("round line of an unknown product")
        << QByteArray("POST") << QStringLiteral("/api/tpv/tables/{table}/order/lines")
        << QByteArray(R"({"lines":[{"productId":999999,"quantity":1,"unitPrice":2,"vatRate":10}]})") << 400
        << QStringLiteral("El artículo 999999 no existe.");
    // {table} was charged in full in initTestCase, so it has no order.
    QTest::newRow("charging a free table")
        << QByteArray("POST") << QStringLiteral("/api/tpv/tables/{table}/order/close")
        << QByteArray(R"({"seriesId":{series},"paymentMethod":"Efectivo"})") << 409
        << QStringLiteral("La mesa no tiene ningún pedido abierto.");
    QTest::newRow("charging without a payment method")
        << QByteArray("POST") << QStringLiteral("/api/tpv/tables/{busyTable}/order/close")
        << QByteArray(R"({"seriesId":{series},"paymentMethod":" "})") << 400
        << QStringLiteral("Indica la forma de pago.");
    // {busyLine} is the single unit on {busyTable}, so asking for 5 is refused and the message
    // says 1 remains.
    QTest::newRow("charging more than the line has")
        << QByteArray("POST") << QStringLiteral("/api/tpv/tables/{busyTable}/order/close-partial")
        << QByteArray(
               R"({"seriesId":{series},"paymentMethod":"Efectivo","lines":[{"lineId":{busyLine},"quantity":5}]})")
        << 409 << QStringLiteral("No se pueden cobrar 5 unidades de «Caña»: quedan 1.");
    QTest::newRow("moving onto the same table")
        << QByteArray("POST") << QStringLiteral("/api/tpv/tables/{busyTable}/order/move/{busyTable}")
        << QByteArray() << 400 << QStringLiteral("El pedido ya está en esa mesa.");
    QTest::newRow("closing a cash that is not open")
        << QByteArray("POST") << QStringLiteral("/api/tpv/cash-sessions/close")
        << QByteArray(R"({"countedCash":10,"closingNotes":"","terminalId":{tpvSalon}})") << 409
        << QStringLiteral("La caja de este TPV no está abierta.");
    // The message has a non-breaking space before the euro sign, so a plain space would not match.
    QTest::newRow("negative float") << QByteArray("POST") << QStringLiteral("/api/tpv/cash-sessions/open")
                                    << QByteArray(
                                           R"({"openingCash":-5,"openingNotes":"","terminalId":{tpvSalon}})")
                                    << 400
                                    << QStringLiteral("El efectivo inicial debe ser un importe entre 0 y "
                                                      "1.000.000,00\u00A0€.");
    QTest::newRow("terminal without a name")
        << QByteArray("POST") << QStringLiteral("/api/tpv/terminals")
        << QByteArray(R"({"name":"","ticketSeriesId":null,"printerIds":[]})") << 400
        << QStringLiteral("El TPV necesita un nombre.");
    // A JSON array where an object is expected.
    QTest::newRow("preferences that are not an object")
        << QByteArray("PUT") << QStringLiteral("/api/user/me/comandera-preferences") << QByteArray("[2]")
        << 400 << QStringLiteral("Petición no válida: se espera un objeto JSON.");
}

void TestBackofficeAdmin::validation()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, message);

    // Re-read for every row from the first line of {busyTable}'s open order, so this placeholder
    // is filled before withIds() runs.
    _ids.insert(QStringLiteral("{busyLine}"),
                api("GET", withIds(QStringLiteral("/api/tpv/tables/{busyTable}/order")))
                    .object()[QStringLiteral("lines")][0][QStringLiteral("id")]
                    .toInteger());
    // ServerFixture::call takes raw bytes, so bodies such as [2] or explicit nulls reach the
    // server exactly. The body passes through withIds() as text.
    const ServerFixture::Reply reply =
        _server->call(method, withIds(path), withIds(QString::fromUtf8(body)).toUtf8(), _owner);
    QCOMPARE(reply.status, status);
    QCOMPARE(QJsonDocument::fromJson(reply.body).object()[QStringLiteral("message")].toString(), message);
}

void TestBackofficeAdmin::spacesAndTables()
{
    JsonReply reply = api("POST", QStringLiteral("/api/tpv/spaces"),
                          QJsonObject{{QStringLiteral("name"), QStringLiteral("Reservado")},
                                      {QStringLiteral("color"), QStringLiteral("#7c3aed")},
                                      {QStringLiteral("sortOrder"), 0}});
    // A new space starts with no tables.
    QCOMPARE(reply.status, 201);
    const qint64 space = reply.object()[QStringLiteral("id")].toInteger();
    QCOMPARE(reply.object()[QStringLiteral("tableCount")].toInt(), 0);

    reply = api("POST", QStringLiteral("/api/tpv/tables"),
                QJsonObject{{QStringLiteral("name"), QStringLiteral("R1")},
                            {QStringLiteral("capacity"), QJsonValue::Null},
                            {QStringLiteral("spaceId"), space},
                            {QStringLiteral("sortOrder"), 0}});
    QCOMPARE(reply.status, 201);
    const qint64 table = reply.object()[QStringLiteral("id")].toInteger();
    QCOMPARE(reply.object()[QStringLiteral("spaceName")], QStringLiteral("Reservado"));
    QCOMPARE(reply.object()[QStringLiteral("status")], QStringLiteral("FREE"));
    // A null capacity is stored and returned as null.
    QCOMPARE(reply.object()[QStringLiteral("capacity")], QJsonValue(QJsonValue::Null));

    // Marks the table OCCUPIED; the PUT below sends no status, and the table keeps OCCUPIED.
    reply = api("PATCH", QStringLiteral("/api/tpv/tables/%1/status").arg(table),
                QJsonObject{{QStringLiteral("status"), QStringLiteral("OCCUPIED")}});
    QCOMPARE(reply.object()[QStringLiteral("status")], QStringLiteral("OCCUPIED"));
    reply = api("PUT", QStringLiteral("/api/tpv/tables/%1").arg(table),
                QJsonObject{{QStringLiteral("name"), QStringLiteral("R2")},
                            {QStringLiteral("capacity"), 6},
                            {QStringLiteral("spaceId"), space},
                            {QStringLiteral("sortOrder"), 3}});
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.object()[QStringLiteral("name")], QStringLiteral("R2"));
    QCOMPARE(reply.object()[QStringLiteral("capacity")].toInt(), 6);
    QCOMPARE(reply.object()[QStringLiteral("sortOrder")].toInt(), 3);
    QCOMPARE(reply.object()[QStringLiteral("status")], QStringLiteral("OCCUPIED"));

    reply = api("PUT", QStringLiteral("/api/tpv/spaces/%1").arg(space),
                QJsonObject{{QStringLiteral("name"), QStringLiteral("Reservado VIP")},
                            {QStringLiteral("color"), QStringLiteral("#db2777")},
                            {QStringLiteral("sortOrder"), 5}});
    QCOMPARE(reply.status, 200);
    // The space's reply counts its one table.
    QCOMPARE(reply.object()[QStringLiteral("tableCount")].toInt(), 1);
    // Deleting a space with one table is refused, with the singular form in the message.
    QCOMPARE(
        api("DELETE", QStringLiteral("/api/tpv/spaces/%1").arg(space)).message(),
        QStringLiteral(
            "No se puede eliminar «Reservado VIP»: todavía tiene 1 mesa. Elimina o mueve antes sus mesas."));
    // The table goes first, then the now empty space.
    QCOMPARE(api("DELETE", QStringLiteral("/api/tpv/tables/%1").arg(table)).status, 204);
    QCOMPARE(api("DELETE", QStringLiteral("/api/tpv/spaces/%1").arg(space)).status, 204);
    // The owner's list is back to three spaces.
    QCOMPARE(api("GET", QStringLiteral("/api/tpv/spaces")).array().size(), 3);
}

void TestBackofficeAdmin::singleDefaultPrinter()
{
    // Names of the printers flagged as default, to check that exactly one holds the flag.
    const auto defaults = [this] {
        QStringList names;
        for (const QJsonValue &printer : api("GET", QStringLiteral("/api/thermal-printers")).array()) {
            if (printer[QStringLiteral("isDefault")].toBool())
                names.append(printer[QStringLiteral("name")].toString());
        }
        return names;
    };
    QCOMPARE(defaults(), QStringList{QStringLiteral("Barra")});

    const QJsonArray families = api("GET", QStringLiteral("/api/categories")).array();
    // Creates a printer as default. families[7] and families[4] follow the order checked in
    // catalogueFeed: Postres and Tapas.
    JsonReply reply =
        api("POST", QStringLiteral("/api/thermal-printers"),
            QJsonObject{{QStringLiteral("name"), QStringLiteral("Terraza")},
                        {QStringLiteral("ipAddress"), QStringLiteral("192.168.1.60")},
                        {QStringLiteral("port"), 9103},
                        {QStringLiteral("paperWidth"), QStringLiteral("MM58")},
                        {QStringLiteral("isDefault"), true},
                        {QStringLiteral("categoryIds"),
                         QJsonArray{families[7][QStringLiteral("id")], families[4][QStringLiteral("id")]}}});
    QCOMPARE(reply.status, 201);
    const qint64 terrace = reply.object()[QStringLiteral("id")].toInteger();
    QCOMPARE(reply.object()[QStringLiteral("paperWidth")], QStringLiteral("MM58"));
    // categoryNames come back in the order the ids were sent.
    QCOMPARE(reply.object()[QStringLiteral("categoryNames")],
             (QJsonArray{QStringLiteral("Postres"), QStringLiteral("Tapas")}));
    // The new printer took the default from Barra.
    QCOMPARE(defaults(), QStringList{QStringLiteral("Terraza")});

    reply = api("PATCH", withIds(QStringLiteral("/api/thermal-printers/{cocina}/set-default")));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.object()[QStringLiteral("name")], QStringLiteral("Cocina"));
    QCOMPARE(reply.object()[QStringLiteral("isDefault")], true);
    // Cocina keeps its four families when it is made default.
    QCOMPARE(reply.object()[QStringLiteral("categoryIds")].toArray().size(), 4);
    QCOMPARE(defaults(), QStringList{QStringLiteral("Cocina")});

    QCOMPARE(api("DELETE", QStringLiteral("/api/thermal-printers/%1").arg(terrace)).status, 204);
    // A second delete of the same printer gives 404.
    QCOMPARE(api("DELETE", QStringLiteral("/api/thermal-printers/%1").arg(terrace)).status, 404);
}

void TestBackofficeAdmin::terminalTakesAtMostFourPrinters()
{
    QList<qint64> printers;
    for (const QJsonValue &printer : api("GET", QStringLiteral("/api/thermal-printers")).array())
        printers.append(printer[QStringLiteral("id")].toInteger());
    // Tops up to five printers. With 3 present it creates Extra 3 and Extra 4 on ports 9113 and
    // 9114; with 5 or more it creates none.
    for (int i = printers.size(); i < 5; ++i) {
        const JsonReply created = api("POST", QStringLiteral("/api/thermal-printers"),
                                      QJsonObject{{QStringLiteral("name"), QStringLiteral("Extra %1").arg(i)},
                                                  {QStringLiteral("ipAddress"), QStringLiteral("127.0.0.1")},
                                                  {QStringLiteral("port"), 9110 + i},
                                                  {QStringLiteral("paperWidth"), QStringLiteral("MM80")},
                                                  {QStringLiteral("isDefault"), false},
                                                  {QStringLiteral("categoryIds"), QJsonArray()}});
        QCOMPARE(created.status, 201);
        printers.append(created.object()[QStringLiteral("id")].toInteger());
    }
    // Turns ids into a JSON array in the same order.
    const auto ids = [](const QList<qint64> &list) {
        QJsonArray array;
        for (const qint64 id : list)
            array.append(id);
        return array;
    };

    // Four printers is the limit and is accepted.
    JsonReply reply =
        api("POST", QStringLiteral("/api/tpv/terminals"),
            QJsonObject{{QStringLiteral("name"), QStringLiteral("TPV Terraza")},
                        {QStringLiteral("ticketSeriesId"), _ids.value(QStringLiteral("{series}"))},
                        {QStringLiteral("printerIds"), ids(printers.mid(0, 4))}});
    QCOMPARE(reply.status, 201);
    const qint64 terminal = reply.object()[QStringLiteral("id")].toInteger();
    // Printer ids come back in the order sent.
    QCOMPARE(reply.object()[QStringLiteral("printerIds")], ids(printers.mid(0, 4)));
    QCOMPARE(reply.object()[QStringLiteral("ticketSeriesName")], QStringLiteral("Tickets TPV"));
    // sortOrder was not sent, and the server assigned 2.
    QCOMPARE(reply.object()[QStringLiteral("sortOrder")].toInt(), 2);
    QCOMPARE(reply.object()[QStringLiteral("hasOpenSession")], false);

    const QString path = QStringLiteral("/api/tpv/terminals/%1").arg(terminal);
    reply = api("PUT", path,
                QJsonObject{{QStringLiteral("name"), QStringLiteral("TPV Terraza")},
                            {QStringLiteral("ticketSeriesId"), QJsonValue::Null},
                            {QStringLiteral("printerIds"), ids(printers.mid(0, 5))},
                            {QStringLiteral("sortOrder"), 2}});
    // Five printers are refused, and the stored terminal keeps its four.
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.message(), QStringLiteral("Un TPV puede tener como máximo 4 impresoras"));
    QCOMPARE(api("GET", path).object()[QStringLiteral("printerIds")].toArray().size(), 4);

    // A null opening cash is accepted.
    QCOMPARE(api("POST", QStringLiteral("/api/tpv/cash-sessions/open"),
                 QJsonObject{{QStringLiteral("openingCash"), QJsonValue::Null},
                             {QStringLiteral("openingNotes"), QString()},
                             {QStringLiteral("terminalId"), terminal}})
                 .status,
             201);
    QCOMPARE(api("GET", path).object()[QStringLiteral("hasOpenSession")], true);
    QCOMPARE(api("POST", QStringLiteral("/api/tpv/cash-sessions/open"),
                 QJsonObject{{QStringLiteral("openingCash"), 20}, {QStringLiteral("terminalId"), terminal}})
                 .message(),
             QStringLiteral("La caja de este TPV ya está abierta."));

    // Its cash is counted and closed before it goes.
    QCOMPARE(api("POST", path + QStringLiteral("/deactivate")).status, 409);
    // Closing with counted cash 0 ends the session, after which deactivation succeeds.
    QCOMPARE(api("POST", QStringLiteral("/api/tpv/cash-sessions/close"),
                 QJsonObject{{QStringLiteral("countedCash"), 0}, {QStringLiteral("terminalId"), terminal}})
                 .status,
             200);
    reply = api("POST", path + QStringLiteral("/deactivate"));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.object()[QStringLiteral("active")], false);
    QCOMPARE(api("GET", QStringLiteral("/api/tpv/terminals")).array().size(), 3);
}

void TestBackofficeAdmin::preferencesPerUser()
{
    const QString path = QStringLiteral("/api/user/me/comandera-preferences");
    const QByteArray waiter = _server->tokenFor(DemoUsers::waiterUser, DemoUsers::waiterPassword);
    // validation()'s refused PUT stored nothing, so the owner starts with null prefs.
    QCOMPARE(api("GET", path).object()[QStringLiteral("prefs")], QJsonValue(QJsonValue::Null));

    const QJsonObject mine{{QStringLiteral("gridColumns"), 3},
                           {QStringLiteral("tema"), QStringLiteral("oscuro")}};
    // Any object is kept whole, including keys such as tema.
    QCOMPARE(api("PUT", path, mine).status, 200);
    // The waiter's write must not touch the owner's preferences.
    QCOMPARE(callApi(*_server, "PUT", path, waiter, QJsonObject{{QStringLiteral("gridColumns"), 9}}).status,
             200);
    // The owner's object comes back unchanged.
    QCOMPARE(api("GET", path).object()[QStringLiteral("prefs")].toObject(), mine);
    QCOMPARE(callApi(*_server, "GET", path, waiter)
                 .object()[QStringLiteral("prefs")][QStringLiteral("gridColumns")]
                 .toInt(),
             9);
}

void TestBackofficeAdmin::catalogueAdministration()
{
    JsonReply reply =
        api("POST", QStringLiteral("/api/categories"),
            QJsonObject{{QStringLiteral("name"), QStringLiteral("Vermús")},
                        {QStringLiteral("description"), QJsonValue::Null},
                        {QStringLiteral("color"), QStringLiteral("#dc2626")},
                        {QStringLiteral("allowCombination"), true},
                        {QStringLiteral("combineWithCategoryId"), QJsonValue::Null},
                        {QStringLiteral("quickNotes"), QJsonArray{QStringLiteral("con sifón")}}});
    // allowCombination true needs a family to combine with.
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.message(), QStringLiteral("Elige con qué familia se combina."));
    reply = api("POST", QStringLiteral("/api/categories"),
                QJsonObject{{QStringLiteral("name"), QStringLiteral("Vermús")},
                            {QStringLiteral("description"), QStringLiteral("De grifo y de botella")},
                            {QStringLiteral("color"), QStringLiteral("#dc2626")},
                            {QStringLiteral("allowCombination"), false},
                            {QStringLiteral("combineWithCategoryId"), QJsonValue::Null},
                            {QStringLiteral("quickNotes"),
                             QJsonArray{QStringLiteral("con sifón"), QStringLiteral("con aceituna")}}});
    QCOMPARE(reply.status, 201);
    const qint64 family = reply.object()[QStringLiteral("id")].toInteger();
    // Both quick notes are kept.
    QCOMPARE(reply.object()[QStringLiteral("quickNotes")].toArray().size(), 2);

    // A price with VAT becomes the net price; the public price is what was typed.
    reply = api("POST", QStringLiteral("/api/products"),
                QJsonObject{{QStringLiteral("name"), QStringLiteral("Vermut Yzaguirre")},
                            {QStringLiteral("price"), 3.30},
                            {QStringLiteral("taxTypeId"), 3},
                            {QStringLiteral("categoryId"), family},
                            {QStringLiteral("typeService"), false},
                            {QStringLiteral("priceIncludesVat"), true}});
    QCOMPARE(reply.status, 201);
    const qint64 product = reply.object()[QStringLiteral("id")].toInteger();
    // With priceIncludesVat, pvp is the price as typed.
    QCOMPARE(reply.object()[QStringLiteral("pvp")].toDouble(), 3.30);
    QCOMPARE(reply.object()[QStringLiteral("category")][QStringLiteral("name")], QStringLiteral("Vermús"));
    QCOMPARE(reply.object()[QStringLiteral("active")], true);
    QCOMPARE(reply.object()[QStringLiteral("imagePath")], QJsonValue(QJsonValue::Null));
    const QString path = QStringLiteral("/api/products/%1").arg(product);
    // A net 3.0 sent without VAT gives back the same pvp of 3.30, because the type's VAT is added
    // on top this time.
    reply = api("PUT", path,
                QJsonObject{{QStringLiteral("name"), QStringLiteral("Vermut Yzaguirre rojo")},
                            {QStringLiteral("price"), 3.0},
                            {QStringLiteral("taxTypeId"), 3},
                            {QStringLiteral("categoryId"), family},
                            {QStringLiteral("typeService"), false},
                            {QStringLiteral("barcode"), QStringLiteral("8410000000017")},
                            {QStringLiteral("priceIncludesVat"), false},
                            {QStringLiteral("active"), true}});
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.object()[QStringLiteral("pvp")].toDouble(), 3.30);
    QCOMPARE(reply.object()[QStringLiteral("barcode")], QStringLiteral("8410000000017"));
    // toggle-active flips the new, active product to inactive.
    QCOMPARE(api("PATCH", path + QStringLiteral("/toggle-active")).object()[QStringLiteral("active")], false);

    // A picture sent as a multipart form.
    QImage image(8, 8, QImage::Format_RGB32);
    // An 8×8 red image, saved as PNG into memory.
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QByteArray boundary = "----vermut";
    // A multipart body: one part named file, with its bytes declared as octet-stream, closed by
    // the boundary followed by --.
    HttpCall upload("POST", path + QStringLiteral("/image"),
                    "--" + boundary +
                        "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"vermut.png\"\r\n"
                        "Content-Type: application/octet-stream\r\n\r\n" +
                        png + "\r\n--" + boundary + "--\r\n");
    // Content-Type must carry the same boundary as the body.
    upload.headers = {{"Authorization", "Bearer " + _owner},
                      {"Content-Type", "multipart/form-data; boundary=" + boundary}};
    const HttpResult uploaded = send(_server->baseUrl(), upload);
    QCOMPARE(uploaded.status, 200);
    QVERIFY(uploaded.json()[QStringLiteral("imagePath")].isString());
    HttpCall download("GET", path + QStringLiteral("/image"));
    download.headers = {{"Authorization", "Bearer " + _owner}};
    // What is kept is a copy drawn again from the picture, not the file sent.
    const QImage stored = QImage::fromData(send(_server->baseUrl(), download).body);
    QCOMPARE(stored.size(), image.size());
    // The centre pixel stays red within 8 levels, since a redrawn copy need not keep exact values.
    QVERIFY(qAbs(qRed(stored.pixel(4, 4)) - 255) < 8 && qGreen(stored.pixel(4, 4)) < 8);
    // The same upload with the picture bytes replaced by text.
    upload.body.replace(png, "no es una imagen");
    QCOMPARE(send(_server->baseUrl(), upload).status, 400);

    reply = api("DELETE", QStringLiteral("/api/categories/%1").arg(family));
    // The family still holds the product, even though it is inactive, so deletion is refused with
    // the count.
    QCOMPARE(reply.status, 409);
    QCOMPARE(reply.message(), QStringLiteral("No se puede borrar «Vermús»: tiene 1 artículo."));
    QCOMPARE(api("DELETE", path).status, 204);
    QCOMPARE(api("GET", path).status, 404);
    // Once its product is gone, the family deletes.
    QCOMPARE(api("DELETE", QStringLiteral("/api/categories/%1").arg(family)).status, 204);
}

void TestBackofficeAdmin::staffPermissions()
{
    const QByteArray waiter = _server->tokenFor(DemoUsers::waiterUser, DemoUsers::waiterPassword);
    // A waiter cannot list staff.
    QCOMPARE(callApi(*_server, "GET", QStringLiteral("/api/user/employee"), waiter).status, 403);
    const QJsonArray staff = api("GET", QStringLiteral("/api/user/employee")).array();
    // Six people on the owner's staff.
    QCOMPARE(staff.size(), 6);
    // Ids of the waiter and the owner, matched by username; both must be found.
    qint64 pablo = 0;
    qint64 lola = 0;
    for (const QJsonValue &person : staff) {
        if (person[QStringLiteral("username")] == DemoUsers::waiterUser)
            pablo = person[QStringLiteral("id")].toInteger();
        if (person[QStringLiteral("username")] == DemoUsers::ownerUser) {
            lola = person[QStringLiteral("id")].toInteger();
            QCOMPARE(person[QStringLiteral("role")], QStringLiteral("OWNER"));
        }
    }
    QVERIFY(pablo > 0 && lola > 0);

    // Read, change one key, write the whole object back: unknown keys survive.
    const QString path = QStringLiteral("/api/user/employee/%1/permissions").arg(pablo);
    QJsonObject permissions = api("GET", path).object();
    QCOMPARE(permissions[QStringLiteral("tpv_usar")], true);
    QVERIFY(permissions.contains(QStringLiteral("tpv_anular_lineas")));
    // Only tpv_usar changes before the whole object is written back.
    permissions.insert(QStringLiteral("tpv_usar"), false);
    const JsonReply saved = api("PUT", path, permissions);
    QCOMPARE(saved.status, 200);
    QCOMPARE(saved.object(), permissions);
    // The waiter's own view shows the change.
    QCOMPARE(callApi(*_server, "GET", QStringLiteral("/api/user/me/permissions"), waiter).object(),
             permissions);
    // A waiter may not edit permissions.
    QCOMPARE(callApi(*_server, "PUT", path, waiter, permissions).status, 403);
    // The owner's own permissions cannot be set through this path.
    QCOMPARE(api("PUT", QStringLiteral("/api/user/employee/%1/permissions").arg(lola), permissions).status,
             400);
    // The second business gets 404 for the waiter's permissions.
    QCOMPARE(other("GET", path).status, 404);
}

// Generates main(), which runs initTestCase and then each slot in declaration order.
QTEST_MAIN(TestBackofficeAdmin)
#include "tst_backofficeadmin.moc"
