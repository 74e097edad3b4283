/*
 * Checks the server's permission rules route by route against a running back-office server, acting
 * as several demo users whose bearer tokens are fetched once. initTestCase logs everyone in and
 * looks up the ids of seeded records by name, and withIds puts those ids into path placeholders
 * before each call. rows() is the table of protected calls, and everyRuleHasARow checks it against
 * Permissions::rules(). Each rules() row resets _ana's till permissions through the owner with
 * grantAna before each call, so no row relies on grants left by an earlier one. Other tests cover
 * a waiter granting himself, another business's owner getting 404 with nothing changed, and ticket
 * and cash reads over one cash session on a server of their own.
 */
#include "backofficetest.h"
#include "domain/permissions.h"
#include "serverfixture.h"

#include <QJsonArray>
#include <QSet>
#include <QTest>

#include <memory>

// The server's table of rules, route by route: a waiter without the permission gets 403
// with the rule's Spanish message before anything is done; with it, the call reaches the
// route; owners and administrators always do. The body of most rows is one the route
// refuses by itself (400), so every caller can repeat it without changing the bar.
class TestPermissions : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests, so every test except tillReadsTheTicketsOfItsOpenCashOnly shares
    // this one server and its data.
    void initTestCase();

    void everyRuleHasARow();
    // Each _data slot feeds the test of the same name with one run per row.
    void rules_data();
    void rules();
    void waiterCannotGrantHimself();
    void otherBusinessGetsNotFound_data();
    void otherBusinessGetsNotFound();
    void tillReadsTheTicketsOfItsOpenCashOnly();

private:
    // Gives Ana (a waiter) exactly `granted` of the three till permissions.
    void grantAna(const QStringList &granted);
    // Replaces every known placeholder with its id: if {salon} is 7, "/api/tpv/spaces/{salon}"
    // becomes "/api/tpv/spaces/7". Placeholders not in _ids, such as "{id}", stay as they are,
    // which is why calls use a row's path and not its pattern.
    QString withIds(QString text) const;
    // Sends one request with a bearer token and returns status and body as they come, leaving the
    // checks to the caller.
    JsonReply call(const QByteArray &method, const QString &path, const QByteArray &body,
                   const QByteArray &token);

    // Shared by all tests but tillReadsTheTicketsOfItsOpenCashOnly, which starts its own.
    std::unique_ptr<ServerFixture> _server;
    // Bearer tokens by role: owner, administrator, _ana (the noTill demo user), _pablo (the
    // waiter) and the owner of another business.
    QByteArray _owner;
    QByteArray _admin;
    QByteArray _ana;
    QByteArray _pablo;
    QByteArray _otherOwner;
    // Placeholder text, braces included, mapped to the seeded id it stands for; filled in
    // initTestCase.
    QHash<QString, qint64> _ids;
};

namespace {

const QString kAdminUser = QStringLiteral("marta@laesquina.es");
const QString kAdminPassword = QStringLiteral("encargada");
// The three till permissions; grantAna writes each one as true or false, so any not granted is
// explicitly revoked.
const QStringList kAll{Permissions::kUsar, Permissions::kArticulos, Permissions::kEspacios};
// An empty body, so call adds no Content-Type header.
constexpr auto kNone = "";

// One protected call. `path` has placeholders for the seeded ids; `granted` is the one
// permission that lets a waiter through (empty: owners and administrators only);
// `reached` is what the route itself answers once it is let through.
struct Row
{
    // The name becomes the data row tag. pattern is the route as the rule declares it and is what
    // finds the rule; path is the concrete call, with placeholders or the id 999999, which matches
    // no record, so a call let through gets 404.
    const char *name;
    QByteArray method;
    QString pattern;
    QString path;
    QByteArray body;
    QString granted;
    int reached;
};

// Built once, on the first call, and shared; its order gives the indices that rules_data hands to
// rules().
const QList<Row> &rows()
{
    static const QString usar = Permissions::kUsar;
    static const QString articulos = Permissions::kArticulos;
    static const QString espacios = Permissions::kEspacios;
    // Only read while the static list is first built, so it is not made static itself.
    const QString order = QStringLiteral("/api/tpv/tables/{tableId}/order");
    static const QList<Row> list{
        {"list the team", "GET", "/api/user/employee", "/api/user/employee", kNone, {}, 200},
        {"read an employee's permissions",
         "GET",
         "/api/user/employee/{id}/permissions",
         "/api/user/employee/{pablo}/permissions",
         kNone,
         {},
         200},
        {"change an employee's permissions",
         "PUT",
         "/api/user/employee/{id}/permissions",
         "/api/user/employee/{pablo}/permissions",
         "[]",
         {},
         400},
        {"add a printer", "POST", "/api/thermal-printers", "/api/thermal-printers", "{}", {}, 400},
        {"edit a printer",
         "PUT",
         "/api/thermal-printers/{id}",
         "/api/thermal-printers/{cocina}",
         "{}",
         {},
         400},
        {"remove a printer",
         "DELETE",
         "/api/thermal-printers/{id}",
         "/api/thermal-printers/999999",
         kNone,
         {},
         404},
        {"default printer",
         "PATCH",
         "/api/thermal-printers/{id}/set-default",
         "/api/thermal-printers/{cocina}/set-default",
         kNone,
         {},
         200},
        {"add a terminal", "POST", "/api/tpv/terminals", "/api/tpv/terminals", "{}", {}, 400},
        {"edit a terminal", "PUT", "/api/tpv/terminals/{id}", "/api/tpv/terminals/{tpvBarra}", "{}", {}, 400},
        {"deactivate a terminal",
         "POST",
         "/api/tpv/terminals/{id}/deactivate",
         "/api/tpv/terminals/999999/deactivate",
         kNone,
         {},
         404},
        {"document tax",
         "PUT",
         "/api/settings/document-tax-preferences",
         "/api/settings/document-tax-preferences",
         "[]",
         {},
         400},
        {"ticket listing", "GET", "/api/tickets", "/api/tickets", kNone, {}, 200},
        {"amend a ticket", "POST", "/api/tickets/{id}/amend", "/api/tickets/999999/amend", "{}", {}, 404},
        {"one ticket", "GET", "/api/tickets/{id}", "/api/tickets/999999", kNone, usar, 404},
        {"a ticket's receipt", "GET", "/api/tickets/{id}/pdf", "/api/tickets/999999/pdf", kNone, usar, 404},
        {"every cash session", "GET", "/api/tpv/cash-sessions", "/api/tpv/cash-sessions", kNone, {}, 200},
        {"the last closing's count",
         "GET",
         "/api/tpv/cash-sessions/suggested-opening-cash",
         "/api/tpv/cash-sessions/suggested-opening-cash",
         kNone,
         {},
         200},
        {"whether the cash is open", "GET", "/api/tpv/cash-sessions/open", "/api/tpv/cash-sessions/open",
         kNone, usar, 204},
        {"add a product", "POST", "/api/products", "/api/products", "{}", articulos, 400},
        {"edit a product", "PUT", "/api/products/{id}", "/api/products/{product}", "{}", articulos, 400},
        {"remove a product", "DELETE", "/api/products/{id}", "/api/products/999999", kNone, articulos, 404},
        {"switch a product", "PATCH", "/api/products/{id}/toggle-active",
         "/api/products/999999/toggle-active", kNone, articulos, 404},
        {"product picture", "POST", "/api/products/{id}/image", "/api/products/999999/image", "{}", articulos,
         404},
        {"add a family", "POST", "/api/categories", "/api/categories", "{}", articulos, 400},
        {"edit a family", "PUT", "/api/categories/{id}", "/api/categories/{family}", "{}", articulos, 400},
        {"remove a family", "DELETE", "/api/categories/{id}", "/api/categories/999999", kNone, articulos,
         404},
        {"add a space", "POST", "/api/tpv/spaces", "/api/tpv/spaces", "{}", espacios, 400},
        {"edit a space", "PUT", "/api/tpv/spaces/{id}", "/api/tpv/spaces/{salon}", "{}", espacios, 400},
        {"remove a space", "DELETE", "/api/tpv/spaces/{id}", "/api/tpv/spaces/999999", kNone, espacios, 404},
        {"add a table", "POST", "/api/tpv/tables", "/api/tpv/tables", "{}", espacios, 400},
        {"edit a table", "PUT", "/api/tpv/tables/{id}", "/api/tpv/tables/{table}", "{}", espacios, 400},
        {"remove a table", "DELETE", "/api/tpv/tables/{id}", "/api/tpv/tables/999999", kNone, espacios, 404},
        {"table status by the premises' manager", "PATCH", "/api/tpv/tables/{id}/status",
         "/api/tpv/tables/{table}/status", "{}", espacios, 400},
        {"add a round", "POST", order + "/lines", "/api/tpv/tables/{table}/order/lines", "{}", usar, 400},
        {"send to the kitchen", "POST", order + "/send-to-kitchen",
         "/api/tpv/tables/999999/order/send-to-kitchen", "{}", usar, 404},
        {"change a line", "PUT", order + "/lines/{lineId}", "/api/tpv/tables/999999/order/lines/999999", "{}",
         usar, 404},
        {"move a table", "POST", order + "/move/{toTableId}", "/api/tpv/tables/999999/order/move/{table}",
         "{}", usar, 404},
        {"charge a table", "POST", order + "/close", "/api/tpv/tables/999999/order/close", "{}", usar, 404},
        {"charge part of a table", "POST", order + "/close-partial",
         "/api/tpv/tables/999999/order/close-partial", "{}", usar, 404},
        {"open the cash", "POST", "/api/tpv/cash-sessions/open", "/api/tpv/cash-sessions/open", "[]", usar,
         400},
        {"close the cash", "POST", "/api/tpv/cash-sessions/close", "/api/tpv/cash-sessions/close", "[]", usar,
         400},
    };
    return list;
}

// Joins method and pattern, e.g. "GET" and "/api/tickets/{id}" give "GET /api/tickets/{id}", so
// rows and rules can be matched as strings.
QString key(const QByteArray &method, const QString &pattern)
{
    return QString::fromLatin1(method) + QLatin1Char(' ') + pattern;
}

} // namespace

void TestPermissions::initTestCase()
{
    _server = std::make_unique<ServerFixture>();
    QVERIFY2(_server->isRunning(), qPrintable(_server->startError()));
    _owner = _server->tokenFor(DemoUsers::ownerUser, DemoUsers::ownerPassword);
    _admin = _server->tokenFor(kAdminUser, kAdminPassword);
    _ana = _server->tokenFor(DemoUsers::noTillUser, DemoUsers::noTillPassword);
    _pablo = _server->tokenFor(DemoUsers::waiterUser, DemoUsers::waiterPassword);
    _otherOwner = _server->tokenFor(QStringLiteral("otro@barotro.es"), QStringLiteral("otro2026"));
    QVERIFY(!_owner.isEmpty() && !_admin.isEmpty() && !_ana.isEmpty() && !_pablo.isEmpty() &&
            !_otherOwner.isEmpty());

    // Lists records as the owner and returns the id of the first whose field equals value, or 0
    // when none does; a 0 fails the check at the end.
    const auto idOf = [this](const QString &path, const QString &field, const QString &value) {
        for (const QJsonValue &record : callApi(*_server, "GET", path, _owner).array()) {
            if (record[field].toString() == value)
                return record[QStringLiteral("id")].toInteger();
        }
        return qint64(0);
    };
    const QString name = QStringLiteral("name");
    const QString username = QStringLiteral("username");
    _ids.insert(QStringLiteral("{salon}"),
                idOf(QStringLiteral("/api/tpv/spaces"), name, QStringLiteral("Salón")));
    _ids.insert(QStringLiteral("{cocina}"),
                idOf(QStringLiteral("/api/thermal-printers"), name, QStringLiteral("Cocina")));
    _ids.insert(QStringLiteral("{tpvBarra}"),
                idOf(QStringLiteral("/api/tpv/terminals"), name, QStringLiteral("TPV Barra")));
    _ids.insert(QStringLiteral("{ana}"),
                idOf(QStringLiteral("/api/user/employee"), username, DemoUsers::noTillUser));
    _ids.insert(QStringLiteral("{pablo}"),
                idOf(QStringLiteral("/api/user/employee"), username, DemoUsers::waiterUser));
    const QJsonArray tables = callApi(*_server, "GET", QStringLiteral("/api/tpv/tables"), _owner).array();
    const QJsonArray products = callApi(*_server, "GET", QStringLiteral("/api/products"), _owner).array();
    const QJsonArray families = callApi(*_server, "GET", QStringLiteral("/api/categories"), _owner).array();
    QVERIFY(!tables.isEmpty() && !families.isEmpty());
    _ids.insert(QStringLiteral("{table}"), tables.first()[QStringLiteral("id")].toInteger());
    _ids.insert(QStringLiteral("{family}"), families.first()[QStringLiteral("id")].toInteger());
    // When /api/products gives no array, the list is read from the "content" field of the object
    // it returns instead. A truly empty product list is empty both ways and fails the check below.
    const QJsonArray productList = products.isEmpty()
                                       ? callApi(*_server, "GET", QStringLiteral("/api/products"), _owner)
                                             .object()[QStringLiteral("content")]
                                             .toArray()
                                       : products;
    QVERIFY(!productList.isEmpty());
    _ids.insert(QStringLiteral("{product}"), productList.first()[QStringLiteral("id")].toInteger());
    // Every placeholder must have found a real, positive id; the failure message names the missing
    // placeholder.
    for (auto it = _ids.cbegin(); it != _ids.cend(); ++it)
        QVERIFY2(it.value() > 0, qPrintable(it.key()));
}

QString TestPermissions::withIds(QString text) const
{
    for (auto it = _ids.cbegin(); it != _ids.cend(); ++it)
        text.replace(it.key(), QString::number(it.value()));
    return text;
}

JsonReply TestPermissions::call(const QByteArray &method, const QString &path, const QByteArray &body,
                                const QByteArray &token)
{
    HttpCall request(method, withIds(path), body);
    request.headers.append({QByteArray("Authorization"), "Bearer " + token});
    // Content-Type is sent only with a body, so kNone rows send neither.
    if (!body.isEmpty())
        request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    const HttpResult result = send(_server->baseUrl(), request);
    return JsonReply{result.status, result.body};
}

void TestPermissions::grantAna(const QStringList &granted)
{
    // All three permissions are always written, each true only if granted.
    QJsonObject permissions;
    for (const QString &permission : kAll)
        permissions.insert(permission, granted.contains(permission));
    const JsonReply reply =
        callApi(*_server, "PUT", withIds(QStringLiteral("/api/user/employee/{ana}/permissions")), _owner,
                permissions);
    // A failed grant would leave the row testing whatever permissions _ana had before.
    QCOMPARE(reply.status, 200);
}

// Checks only that every rule has a row; a row with no matching rule fails in rules() instead.
void TestPermissions::everyRuleHasARow()
{
    QSet<QString> covered;
    for (const Row &row : rows())
        covered.insert(key(row.method, row.pattern));
    for (const AccessRule &rule : Permissions::rules())
        QVERIFY2(covered.contains(key(rule.method, rule.pattern)),
                 qPrintable(key(rule.method, rule.pattern)));
}

void TestPermissions::rules_data()
{
    QTest::addColumn<int>("index");
    for (qsizetype i = 0; i < rows().size(); ++i)
        QTest::newRow(rows().at(i).name) << int(i);
}

// Finds the row's rule by method and pattern; a pattern spelled differently from the rule's finds
// nothing and fails here.
void TestPermissions::rules()
{
    QFETCH(int, index);
    const Row &row = rows().at(index);
    const AccessRule *rule = Permissions::ruleFor(row.method, row.pattern);
    QVERIFY(rule);

    // Without it: every till permission that is not one of the route's, and still refused
    // with the rule's words (for routes of owners only: none at all).
    QStringList others;
    // others holds the till permissions outside the rule's anyOf: for a row granted articulos,
    // _ana gets usar and espacios. Owner-only rows leave it empty, so _ana gets none.
    if (!row.granted.isEmpty()) {
        for (const QString &permission : kAll) {
            if (!rule->anyOf.contains(permission))
                others.append(permission);
        }
    }
    grantAna(others);
    const JsonReply without = call(row.method, row.path, row.body, _ana);
    // 403 with the rule's own refusal text shows the check runs before the route, which would
    // otherwise answer this body with 400 or 404.
    QCOMPARE(without.status, 403);
    QCOMPARE(without.message(), rule->refusal);

    // With it: let through to the route, unless only owners and administrators may call it.
    grantAna(row.granted.isEmpty() ? kAll : QStringList{row.granted});
    const JsonReply with = call(row.method, row.path, row.body, _ana);
    QCOMPARE(with.status, row.granted.isEmpty() ? 403 : row.reached);

    QCOMPARE(call(row.method, row.path, row.body, _owner).status, row.reached);
    QCOMPARE(call(row.method, row.path, row.body, _admin).status, row.reached);
}

// Pablo sends his own current permissions with all three set to true. After the 403 both the
// owner's view and his own /me view must equal the record read before, so nothing was saved.
void TestPermissions::waiterCannotGrantHimself()
{
    const QString path = withIds(QStringLiteral("/api/user/employee/{pablo}/permissions"));
    const QJsonObject before = callApi(*_server, "GET", path, _owner).object();
    QJsonObject everything = before;
    for (const QString &permission : kAll)
        everything.insert(permission, true);
    const JsonReply refused = callApi(*_server, "PUT", path, _pablo, everything);
    QCOMPARE(refused.status, 403);
    QVERIFY(!refused.message().isEmpty());
    QCOMPARE(callApi(*_server, "GET", path, _owner).object(), before);
    QCOMPARE(callApi(*_server, "GET", QStringLiteral("/api/user/me/permissions"), _pablo).object(), before);
}

void TestPermissions::otherBusinessGetsNotFound_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");

    // A body granting all three permissions, sent by the other business's owner in the grant row.
    const QByteArray permissions = R"({"tpv_usar":true,"tpv_articulos":true,"tpv_espacios":true})";
    QTest::newRow("read an employee's permissions")
        << QByteArray("GET") << QStringLiteral("/api/user/employee/{pablo}/permissions") << QByteArray();
    QTest::newRow("grant an employee")
        << QByteArray("PUT") << QStringLiteral("/api/user/employee/{pablo}/permissions") << permissions;
    QTest::newRow("rename a space") << QByteArray("PUT") << QStringLiteral("/api/tpv/spaces/{salon}")
                                    << QByteArray(R"({"name":"Robado","color":"#000000"})");
    QTest::newRow("free a table") << QByteArray("PATCH") << QStringLiteral("/api/tpv/tables/{table}/status")
                                  << QByteArray(R"({"status":"FREE"})");
    QTest::newRow("deactivate a terminal")
        << QByteArray("POST") << QStringLiteral("/api/tpv/terminals/{tpvBarra}/deactivate") << QByteArray();
}

// Lists of staff, spaces, tables and terminals are read through the owner before and after. The
// other owner must get 404, as if the record did not exist, and none of these lists may change.
void TestPermissions::otherBusinessGetsNotFound()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);

    const QJsonArray staffBefore =
        callApi(*_server, "GET", QStringLiteral("/api/user/employee"), _owner).array();
    const QJsonArray spacesBefore =
        callApi(*_server, "GET", QStringLiteral("/api/tpv/spaces"), _owner).array();
    const QJsonArray tablesBefore =
        callApi(*_server, "GET", QStringLiteral("/api/tpv/tables"), _owner).array();
    const QJsonArray tillsBefore =
        callApi(*_server, "GET", QStringLiteral("/api/tpv/terminals"), _owner).array();
    // call fills in this business's ids, so the other owner aims at records he does not own.
    QCOMPARE(call(method, path, body, _otherOwner).status, 404);
    QCOMPARE(callApi(*_server, "GET", QStringLiteral("/api/user/employee"), _owner).array(), staffBefore);
    QCOMPARE(callApi(*_server, "GET", QStringLiteral("/api/tpv/spaces"), _owner).array(), spacesBefore);
    QCOMPARE(callApi(*_server, "GET", QStringLiteral("/api/tpv/tables"), _owner).array(), tablesBefore);
    QCOMPARE(callApi(*_server, "GET", QStringLiteral("/api/tpv/terminals"), _owner).array(), tillsBefore);
}

// What each caller reads of the sales: the owner everything; a waiter with the till the
// ticket he just charged (to print it) and whether the cash is open, but no closed ticket and
// no session's figures; an employee without the till nothing at all.
void TestPermissions::tillReadsTheTicketsOfItsOpenCashOnly()
{
    // Uses its own ServerFixture rather than the shared _server; all calls below go to it.
    ServerFixture server;
    QVERIFY2(server.isRunning(), qPrintable(server.startError()));
    const QByteArray owner = server.tokenFor(DemoUsers::ownerUser, DemoUsers::ownerPassword);
    const QByteArray pablo = server.tokenFor(DemoUsers::waiterUser, DemoUsers::waiterPassword);
    const QByteArray ana = server.tokenFor(DemoUsers::noTillUser, DemoUsers::noTillPassword);
    // Takes the first terminal and the first TICKET invoice series, which every charge below uses.
    const qint64 terminal = callApi(server, "GET", QStringLiteral("/api/tpv/terminals"), owner)
                                .array()
                                .first()[QStringLiteral("id")]
                                .toInteger();
    const QJsonArray tables = callApi(server, "GET", QStringLiteral("/api/tpv/tables"), owner).array();
    const qint64 series = callApi(server, "GET", QStringLiteral("/api/invoice-series?type=TICKET"), owner)
                              .array()
                              .first()[QStringLiteral("id")]
                              .toInteger();
    // Adds one line of 1 × 2 at 10% VAT, 2.2 in all, then charges the table, on a terminal when
    // one is given. Returns the new ticket id, or 0 if the line was refused or the reply holds no
    // ticketId.
    const auto charge = [&](const QByteArray &token, qint64 table, std::optional<qint64> till) {
        const QString order = QStringLiteral("/api/tpv/tables/%1/order").arg(table);
        const QJsonObject line{{QStringLiteral("description"), QStringLiteral("Caña")},
                               {QStringLiteral("quantity"), 1},
                               {QStringLiteral("unitPrice"), 2},
                               {QStringLiteral("vatRate"), 10}};
        if (callApi(server, "POST", order + QStringLiteral("/lines"), token,
                    QJsonObject{{QStringLiteral("lines"), QJsonArray{line}}})
                .status != 200)
            return qint64(0);
        QJsonObject body{{QStringLiteral("seriesId"), series},
                         {QStringLiteral("paymentMethod"), QStringLiteral("Efectivo")}};
        if (till)
            body.insert(QStringLiteral("terminalId"), *till);
        return callApi(server, "POST", order + QStringLiteral("/close"), token, body)
            .object()[QStringLiteral("ticketId")]
            .toInteger();
    };
    const auto status = [&](const QString &path, const QByteArray &token) {
        return callApi(server, "GET", path, token).status;
    };
    const QString cash = QStringLiteral("/api/tpv/cash-sessions");
    // Selects the cash session of the chosen terminal.
    const QString ofTerminal = QStringLiteral("?terminalId=%1").arg(terminal);

    // Before any cash: the owner's ticket is his; Pablo's own, charged a moment ago, Pablo may print.
    const qint64 ownersEarlier = charge(owner, tables.at(0)[QStringLiteral("id")].toInteger(), std::nullopt);
    const qint64 pablosEarlier = charge(pablo, tables.at(1)[QStringLiteral("id")].toInteger(), std::nullopt);
    QVERIFY(ownersEarlier > 0 && pablosEarlier > 0);
    // Pablo may not read the owner's ticket, but he may print his own.
    QCOMPARE(status(QStringLiteral("/api/tickets/%1").arg(ownersEarlier), pablo), 403);
    QCOMPARE(status(QStringLiteral("/api/tickets/%1/pdf").arg(pablosEarlier), pablo), 200);

    // Pablo, holding the till permission, opens the terminal's cash with 100.
    QCOMPARE(
        callApi(server, "POST", cash + QStringLiteral("/open"), pablo,
                QJsonObject{{QStringLiteral("openingCash"), 100}, {QStringLiteral("terminalId"), terminal}})
            .status,
        201);
    const qint64 ticket = charge(pablo, tables.at(2)[QStringLiteral("id")].toInteger(), terminal);
    QVERIFY(ticket > 0);
    const QString one = QStringLiteral("/api/tickets/%1").arg(ticket);
    QCOMPARE(status(one, pablo), 200);
    // Sent directly rather than through callApi because the body is a PDF, not JSON; it must start
    // with the PDF signature.
    const HttpResult pdf = [&] {
        HttpCall call("GET", one + QStringLiteral("/pdf"));
        call.headers = {{"Authorization", "Bearer " + pablo}};
        return send(server.baseUrl(), call);
    }();
    QCOMPARE(pdf.status, 200);
    QVERIFY(pdf.body.startsWith("%PDF"));

    // Pablo sees that the cash is open, not what it holds; the sessions and closings are the owner's.
    const JsonReply open = callApi(server, "GET", cash + QStringLiteral("/open") + ofTerminal, pablo);
    QCOMPARE(open.status, 200);
    QCOMPARE(open.object()[QStringLiteral("status")].toString(), QStringLiteral("OPEN"));
    // None of the session's money figures appears in Pablo's reply.
    for (const char *figure :
         {"totalSales", "expectedCash", "ticketCount", "paymentMethodTotals", "vatBreakdown"})
        QVERIFY2(!open.object().contains(QLatin1String(figure)), figure);
    // The owner sees 2.2: only the ticket charged on this terminal after the cash opened counts,
    // not the two charged before with no terminal.
    QCOMPARE(callApi(server, "GET", cash + QStringLiteral("/open") + ofTerminal, owner)
                 .object()[QStringLiteral("totalSales")]
                 .toDouble(),
             2.2);
    // Listing sessions and the suggested opening count are the owner's.
    QCOMPARE(status(cash + ofTerminal, pablo), 403);
    QCOMPARE(status(cash + QStringLiteral("/suggested-opening-cash") + ofTerminal, pablo), 403);

    // An employee without the till reads nothing of the sales or the cash.
    for (const QString &path :
         {one, one + QStringLiteral("/pdf"), cash + ofTerminal, cash + QStringLiteral("/open") + ofTerminal,
          cash + QStringLiteral("/suggested-opening-cash") + ofTerminal}) {
        // _ana is refused all five reads, the ticket's PDF included, each with a message.
        const JsonReply refused = callApi(server, "GET", path, ana);
        QCOMPARE(refused.status, 403);
        QVERIFY(!refused.message().isEmpty());
    }

    // Once the cash is closed its tickets are the reports', not the till's.
    QCOMPARE(
        callApi(server, "POST", cash + QStringLiteral("/close"), pablo,
                QJsonObject{{QStringLiteral("countedCash"), 102.2}, {QStringLiteral("terminalId"), terminal}})
            .status,
        200);
    // Once the cash is closed Pablo loses even his own ticket and its PDF, while the owner still
    // reads it.
    QCOMPARE(status(one, pablo), 403);
    QCOMPARE(status(one + QStringLiteral("/pdf"), pablo), 403);
    QCOMPARE(status(one, owner), 200);
}

QTEST_GUILESS_MAIN(TestPermissions)
#include "tst_permissions.moc"
