// The order-taking model against the real back office: the tables overview as a till reads it, the
// cash rule, what a person may do, the mix candidates and the products typed by hand.

#include "flowfixture.h"

#include "flows/ordertaking.h"
#include "flows/tablesoverview.h"
#include "providers/authprovider.h"
#include "services/authservice.h"
#include "services/tpvopenorderservice.h"

#include <QTest>

// Lets Notice be used as a column type through QTest::addColumn and QFETCH in notices_data.
Q_DECLARE_METATYPE(Notice)

class TestOrderTaking : public QObject
{
    Q_OBJECT

private slots:
    // Runs once: starts the fixture and prepares the T4 and T5 orders and the Barra cash that
    // later tests read.
    void initTestCase();
    // Runs before every test row, so each row starts from a new session on TPV Barra.
    void init();

    void overviewSumsUpEveryTable_data();
    void overviewSumsUpEveryTable();
    void cashUnknownCountsAsOpen_data();
    void cashUnknownCountsAsOpen();
    void rightsAndMenu_data();
    void rightsAndMenu();
    void mixCandidates_data();
    void mixCandidates();
    void manualProducts_data();
    void manualProducts();
    void notices_data();
    void notices();

private:
    // Fixture shared by every test; the orders and cash prepared in initTestCase stay on its back
    // office.
    FlowFixture _f;
};

namespace {
// Demo catalogue ids used by mixCandidates: kGinebra must have a mix family, and kCocaCola and
// kFanta must belong to it.
constexpr qint64 kGinebra = 62;
constexpr qint64 kCocaCola = 18;
constexpr qint64 kFanta = 20;

// Builds a round line from a catalogue product, copying its name, id, price and tax rate, with the
// given quantity.
TpvRoundLine roundLine(const Product &product, qint64 quantity)
{
    TpvRoundLine line;
    line.description = product.name;
    line.productId = product.id;
    line.quantity = quantity;
    line.unitPrice = product.price;
    line.vatRate = product.taxRate;
    return line;
}
} // namespace

void TestOrderTaking::initTestCase()
{
    QString error;
    QVERIFY2(_f.start(QStringLiteral("test_ordertaking"), &error), qPrintable(error));
    _f.newSession(QStringLiteral("TPV Barra"));
    const Product cana = _f.product(DemoBar::cana);
    const Product bravas = _f.product(DemoBar::bravas);
    // Rounds go through the order service, not raw HTTP.
    TpvOpenOrderService orders;
    // T4: a round the kitchen has in part (2 beers sent, 3 bravas still waiting).
    const qint64 t4 = _f.table(QStringLiteral("T4"));
    // T4's round has 2 beers and 3 bravas.
    const TpvOpenOrder round = await(orders.addRound(t4, {roundLine(cana, 2), roundLine(bravas, 3)}));
    // Sends only the first line (the beers) to the kitchen, so the 3 bravas stay unsent;
    // overviewSumsUpEveryTable expects unitsNotSent 3.
    await(orders.sendToKitchen(t4, QList<qint64>{round.lines.first().id}));
    // T5: everything sent.
    const qint64 t5 = _f.table(QStringLiteral("T5"));
    await(orders.addRound(t5, {roundLine(cana, 1)}));
    // Called with no line ids; overviewSumsUpEveryTable expects 0 unsent units on T5 afterwards.
    await(orders.sendToKitchen(t5));
    // "TPV Barra" sells with its cash open; "TPV Salón" stays closed.
    for (const TpvTerminal &terminal : await(TpvTerminalService::instance().list())) {
        // Opens a cash session with a 0 float only on TPV Barra, so cashUnknownCountsAsOpen finds
        // Barra open and TPV Salón closed.
        if (terminal.name == QStringLiteral("TPV Barra"))
            _f.call("POST", QStringLiteral("/api/tpv/cash-sessions/open"),
                    QJsonDocument(QJsonObject{{QStringLiteral("openingCash"), 0},
                                              {QStringLiteral("openingNotes"), QString()},
                                              {QStringLiteral("terminalId"), terminal.id}}));
    }
}

void TestOrderTaking::init()
{
    _f.newSession(QStringLiteral("TPV Barra"));
}

void TestOrderTaking::overviewSumsUpEveryTable_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("occupied");
    QTest::addColumn<bool>("open");
    // Units of the table's order not yet sent to the kitchen.
    QTest::addColumn<qint64>("unitsNotSent");

    // T4 has 3 bravas unsent, T5 has none, and T6 has no order at all.
    QTest::newRow("part sent") << QStringLiteral("T4") << true << true << qint64(3);
    QTest::newRow("all sent") << QStringLiteral("T5") << true << true << qint64(0);
    QTest::newRow("free") << QStringLiteral("T6") << false << false << qint64(0);
}

void TestOrderTaking::overviewSumsUpEveryTable()
{
    QFETCH(QString, table);
    QFETCH(bool, occupied);
    QFETCH(bool, open);
    QFETCH(qint64, unitsNotSent);

    const TablesOverview overview = await(TablesOverview::load());
    const qint64 id = _f.table(table);
    const std::optional<TpvTable> read = overview.table(id);
    QVERIFY(read);
    QCOMPARE(read->isOccupied(), occupied);
    // All three tables are expected to be in the Terraza space.
    QCOMPARE(overview.spaceName(*read), QStringLiteral("Terraza"));
    QVERIFY(!overview.spaces.isEmpty());
    const std::optional<OpenTable> openTable = overview.openTable(id);
    QCOMPARE(openTable.has_value(), open);
    // A free table has no open-table entry and no entry in totals.
    if (!open) {
        QVERIFY(!overview.totals().contains(id));
        return;
    }
    QCOMPARE(openTable->tableName, table);
    QCOMPARE(openTable->spaceName, std::optional<QString>(QStringLiteral("Terraza")));
    QCOMPARE(openTable->unitsNotSent, unitsNotSent);
    // The overview's total must equal the back office's totalAmount for that order.
    const double total = _f.order(id).value(QStringLiteral("totalAmount")).toDouble();
    QVERIFY(total > 0);
    QCOMPARE(openTable->total, total);
    QCOMPARE(overview.totals().value(id), total);
    QVERIFY(!overview.otherTables(id).isEmpty());
    // otherTables lists the remaining tables and never the table itself.
    for (const TpvTable &other : overview.otherTables(id))
        QVERIFY(other.id != id);
}

void TestOrderTaking::cashUnknownCountsAsOpen_data()
{
    QTest::addColumn<QString>("terminal");
    QTest::addColumn<bool>("unreachable");
    // What the model already knew before the read; nullopt means nothing was known.
    QTest::addColumn<std::optional<bool>>("before");
    QTest::addColumn<bool>("terminalChanges");
    // The cashOpen value expected afterwards.
    QTest::addColumn<std::optional<bool>>("after");

    const std::optional<bool> unknown;
    QTest::newRow("open") << QStringLiteral("TPV Barra") << false << unknown << false
                          << std::optional<bool>(true);
    QTest::newRow("closed") << QStringLiteral("TPV Salón") << false << std::optional<bool>(true) << false
                            << std::optional<bool>(false);
    // When the back office is unreachable and nothing was known, the read comes back empty yet the
    // model reports the cash as open.
    QTest::newRow("unreachable with nothing known reads open")
        << QStringLiteral("TPV Salón") << true << unknown << false << std::optional<bool>(true);
    QTest::newRow("unreachable keeps what was known")
        << QStringLiteral("TPV Salón") << true << std::optional<bool>(false) << false
        << std::optional<bool>(false);
    // When the current terminal changes between the question and the answer, cashAnswered rejects
    // the reply and keeps nothing.
    QTest::newRow("answer for a terminal no longer current is dropped")
        << QStringLiteral("TPV Salón") << false << unknown << true << unknown;
}

void TestOrderTaking::cashUnknownCountsAsOpen()
{
    QFETCH(QString, terminal);
    QFETCH(bool, unreachable);
    QFETCH(std::optional<bool>, before);
    QFETCH(bool, terminalChanges);
    QFETCH(std::optional<bool>, after);

    _f.newSession(terminal);
    OrderTaking order;
    // The terminal current before the read is the one the answer is later tagged with.
    const std::optional<qint64> asked = TpvTerminalService::instance().currentTerminalId();
    QVERIFY(asked);
    // Seeds the model with an earlier answer for this terminal.
    if (before)
        QVERIFY(order.cashAnswered(asked, before));
    if (unreachable) {
        // The open-session path answers 503 up to 5 times, so the read comes back empty.
        _f.server->addFault({{QStringLiteral("path"), QStringLiteral("/api/tpv/cash-sessions/open")},
                             {QStringLiteral("count"), 5},
                             {QStringLiteral("status"), 503},
                             {QStringLiteral("body"), QStringLiteral("{\"message\":\"Mantenimiento\"}")}});
    }
    const std::optional<bool> read = await(OrderTaking::readCashOpen());
    // Faults are cleared right after the read so later requests reach the back office normally.
    _f.server->clearFaults();
    QCOMPARE(read.has_value(), !unreachable);
    // Makes another active terminal current; if there are several others, the loop ends on the
    // last one.
    if (terminalChanges) {
        for (const TpvTerminal &other : TpvTerminalService::instance().activeTerminals()) {
            if (other.id != *asked)
                await(TpvTerminalService::instance().setCurrentTerminal(other.id));
        }
    }
    // cashAnswered returns false and stores nothing once the asked terminal is no longer current.
    QCOMPARE(order.cashAnswered(asked, read), !terminalChanges);
    QCOMPARE(order.cashOpen(), after);
    // cashClosed is true only for a known false; an unknown state counts as open.
    QCOMPARE(order.cashClosed(), after == false);
    order.forgetCash();
    QCOMPARE(order.cashOpen(), std::nullopt);
}

void TestOrderTaking::rightsAndMenu_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<bool>("takeOrders");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QStringList>("menu");

    const QString tpv = OrderTaking::kMenuTerminal;
    const QString view = OrderTaking::kMenuView;
    // Only the owner's menu adds close cash, ticket design and printers to the two common entries.
    QTest::newRow("owner") << DemoUsers::ownerUser << DemoUsers::ownerPassword << true << true << false
                           << QStringList{tpv, OrderTaking::kMenuCloseCash, view, OrderTaking::kMenuDesign,
                                          OrderTaking::kMenuPrinters};
    QTest::newRow("waiter allowed") << DemoUsers::waiterUser << DemoUsers::waiterPassword << true << true
                                    << false << QStringList{tpv, view};
    // A refused waiter cannot take orders but sees the same two entries as an allowed one.
    QTest::newRow("waiter refused") << DemoUsers::waiterUser << DemoUsers::waiterPassword << false << false
                                    << true << QStringList{tpv, view};
    // With no login, rights allow taking orders and give no owner rights.
    QTest::newRow("no session") << QString() << QString() << true << true << false << QStringList{tpv, view};
}

void TestOrderTaking::rightsAndMenu()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, allowed);
    QFETCH(bool, takeOrders);
    QFETCH(bool, refused);
    QFETCH(QStringList, menu);

    // The owner sets the waiter's till permission before anyone logs in.
    for (const Employee &employee : await(EmployeeManagementService().getEmployees())) {
        if (employee.username == DemoUsers::waiterUser)
            await(EmployeeManagementService().updateTpvPermissions(employee.id, allowed));
    }
    AuthProvider auth;
    // Installs this provider as the one UserRights::current reads, and clears it after reading so
    // it does not point at auth once auth is destroyed.
    AuthProvider::setInstance(&auth);
    if (!user.isEmpty()) {
        QVERIFY(await(auth.login(user, password)));
        // Permissions load after the login completes, so the test waits up to 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(auth.permissionsLoaded(), 10000);
    }
    const UserRights rights = UserRights::current();
    AuthProvider::setInstance(nullptr);
    const bool owner = user == DemoUsers::ownerUser;
    QCOMPARE(rights.owner, owner);
    QCOMPARE(rights.takeOrders, takeOrders);
    QCOMPARE(rights.refused, refused);
    QCOMPARE(rights.manageCash, owner);
    QCOMPARE(rights.designTickets, owner);
    QCOMPARE(rights.managePrinters, owner);

    OrderTaking order;
    QVERIFY(order.cashAnswered(TpvTerminalService::instance().currentTerminalId(), true));
    // With the cash open, the menu is built for the number of active terminals.
    QCOMPARE(order.menu(rights, TpvTerminalService::instance().activeTerminals().size()), menu);
    // With the cash closed nobody is offered to close it, and one terminal offers no change.
    QVERIFY(order.cashAnswered(TpvTerminalService::instance().currentTerminalId(), false));
    // With the cash closed and a single terminal, neither the close cash entry nor the terminal
    // entry is offered.
    QVERIFY(!order.menu(rights, 1).contains(OrderTaking::kMenuCloseCash));
    QVERIFY(!order.menu(rights, 1).contains(OrderTaking::kMenuTerminal));
}

void TestOrderTaking::mixCandidates_data()
{
    QTest::addColumn<qint64>("product");
    QTest::addColumn<bool>("mixes");

    QTest::newRow("a spirit is mixed with a soft drink") << kGinebra << true;
    QTest::newRow("a beer goes alone") << DemoBar::cana << false;
    QTest::newRow("a tapa goes alone") << DemoBar::bravas << false;
}

void TestOrderTaking::mixCandidates()
{
    QFETCH(qint64, product);
    QFETCH(bool, mixes);

    const QList<Product> catalogue = await(ComanderaService().getAllProducts());
    const Product chosen = _f.product(product);
    // Candidates are the products whose category id equals the chosen product's
    // combineWithCategoryId.
    const QList<Product> candidates = OrderTaking::mixCandidates(chosen, catalogue);
    QCOMPARE(!candidates.isEmpty(), mixes);
    if (!mixes)
        return;
    QSet<qint64> ids;
    for (const Product &candidate : candidates) {
        // Dereferences both the category and combineWithCategoryId, which a product that mixes
        // must have.
        QCOMPARE(candidate.category->id, *chosen.category->combineWithCategoryId);
        ids.insert(candidate.id);
    }
    QVERIFY(ids.contains(kCocaCola));
    QVERIFY(ids.contains(kFanta));
    // Every product of that family, no more.
    int inFamily = 0;
    // Counts catalogue products in that family; each match adds the bool as 1.
    for (const Product &other : catalogue)
        inFamily += other.category && other.category->id == *chosen.category->combineWithCategoryId;
    QCOMPARE(candidates.size(), inFamily);

    // A mixed line reaches the back office priced as the product plus its mix.
    OrderTaking order;
    // Adds the product and its first mix as a single cart line.
    order.add(chosen, candidates.first());
    order.selectTable(_f.table(QStringLiteral("B3")), QStringLiteral("B3"));
    // Sends the round with no options; saved means the back office accepted it.
    QVERIFY(await(order.sendRound({})).saved);
    const QJsonObject line =
        _f.order(_f.table(QStringLiteral("B3"))).value(QStringLiteral("lines")).toArray().last().toObject();
    // For example, a spirit at 6,00 with a soft drink at 2,00 is sent at 8,00.
    QCOMPARE(line.value(QStringLiteral("unitPrice")).toDouble(), chosen.price + candidates.first().price);
}

void TestOrderTaking::manualProducts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typedBase");
    QTest::addColumn<int>("vat");
    QTest::addColumn<bool>("accepted");
    // The base expected once the typed text is parsed.
    QTest::addColumn<double>("base");

    // 10,00 is parsed with a decimal comma, and the name's surrounding spaces are trimmed.
    QTest::newRow("21 %") << QStringLiteral(" Menú del día ") << QStringLiteral("10,00") << 21 << true
                          << 10.0;
    QTest::newRow("10 %") << QStringLiteral("Tarta") << QStringLiteral("3,5") << 10 << true << 3.5;
    QTest::newRow("4 %") << QStringLiteral("Pan") << QStringLiteral("1") << 4 << true << 1.0;
    QTest::newRow("0 %") << QStringLiteral("Donativo") << QStringLiteral("5") << 0 << true << 5.0;
    // A blank name, a zero, negative or non-numeric base, and a rate the till does not offer are
    // all refused.
    QTest::newRow("no name") << QStringLiteral("   ") << QStringLiteral("10") << 21 << false << 0.0;
    QTest::newRow("zero") << QStringLiteral("Café") << QStringLiteral("0") << 21 << false << 0.0;
    QTest::newRow("negative") << QStringLiteral("Café") << QStringLiteral("-2") << 21 << false << 0.0;
    QTest::newRow("not money") << QStringLiteral("Café") << QStringLiteral("diez") << 21 << false << 0.0;
    QTest::newRow("a rate the till does not offer")
        << QStringLiteral("Café") << QStringLiteral("10") << 7 << false << 0.0;
}

void TestOrderTaking::manualProducts()
{
    QFETCH(QString, name);
    QFETCH(QString, typedBase);
    QFETCH(int, vat);
    QFETCH(bool, accepted);
    QFETCH(double, base);

    // The note has surrounding spaces that the cart trims.
    const ManualProductInput input{name, typedBase, vat, QStringLiteral("  sin sal ")};
    // manualProblem returns a reason only when the input is refused.
    QCOMPARE(!OrderTaking::manualProblem(input).has_value(), accepted);
    OrderTaking order;
    // A catalogue product first: a manual line never takes its id.
    order.add(_f.product(DemoBar::cana));
    QCOMPARE(order.addManual(input), accepted);
    QCOMPARE(order.cart().lineas().size(), accepted ? 2 : 1);
    if (!accepted)
        return;
    // A second identical manual line checks that each one gets its own id.
    QVERIFY(order.addManual(input));
    const CarritoLinea first = order.cart().lineas().at(1);
    const CarritoLinea second = order.cart().lineas().at(2);
    // Manual lines take negative ids, and each new one is lower than the one before.
    QVERIFY(first.product.id < 0);
    QVERIFY(second.product.id < first.product.id);
    QCOMPARE(first.note, std::optional<QString>(QStringLiteral("sin sal")));

    // The back office takes it as a line without a product, at its base and rate.
    const qint64 table = _f.table(QStringLiteral("B4"));
    order.selectTable(table, QStringLiteral("B4"));
    QVERIFY(await(order.sendRound({})).saved);
    const QJsonArray lines = _f.order(table).value(QStringLiteral("lines")).toArray();
    // The second manual line is last, so the first one sits at size − 2.
    const QJsonObject manual = lines.at(lines.size() - 2).toObject();
    QCOMPARE(manual.value(QStringLiteral("description")).toString(), name.trimmed());
    // The line has no product: productId is either absent or null.
    QVERIFY(!manual.contains(QStringLiteral("productId")) ||
            manual.value(QStringLiteral("productId")).isNull());
    QCOMPARE(manual.value(QStringLiteral("unitPrice")).toDouble(), base);
    QCOMPARE(manual.value(QStringLiteral("vatRate")).toDouble(), double(vat));
    // Closes B4's order, paid in cash, so the next row finds the table free.
    _f.call("POST", QStringLiteral("/api/tpv/tables/%1/order/close").arg(table),
            QJsonDocument(QJsonObject{{QStringLiteral("paymentMethod"), QStringLiteral("Efectivo")}}));
}

// Generates main for the whole test class; the functions defined after it still belong to the
// class.
QTEST_MAIN(TestOrderTaking)
// What the person is told after a round, a kitchen retry or a charge, and whether it is an error.
void TestOrderTaking::notices_data()
{
    QTest::addColumn<Notice>("notice");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("error");

    // Each RoundResult describes one outcome: a save error, a kitchen error, a print problem, or a
    // plain success.
    RoundResult noGuardada;
    noGuardada.saveError = QStringLiteral("Sin conexión");
    RoundResult sinCocina;
    sinCocina.saved = true;
    sinCocina.kitchenError = QStringLiteral("pedido ilegible");
    RoundResult sinImprimir;
    sinImprimir.saved = true;
    sinImprimir.print.problem = QStringLiteral("impresora apagada");
    RoundResult enviada;
    enviada.saved = true;
    // A save error is shown as its own text alone and counts as an error.
    QTest::newRow("round not saved") << OrderTaking::roundNotice(noGuardada, QStringLiteral("5"))
                                     << QStringLiteral("Sin conexión") << true;
    QTest::newRow("round saved, kitchen failed")
        << OrderTaking::roundNotice(sinCocina, QStringLiteral("5"))
        << QStringLiteral("Pedido guardado, pero no se pudo enviar a cocina: pedido ilegible") << true;
    // A print problem is reported but is not flagged as an error.
    QTest::newRow("round saved, not printed")
        << OrderTaking::roundNotice(sinImprimir, QStringLiteral("5"))
        << QStringLiteral("Pedido guardado, pero no se pudo imprimir: impresora apagada") << false;
    QTest::newRow("round sent") << OrderTaking::roundNotice(enviada, QStringLiteral("Terraza 2"))
                                << QStringLiteral("Ticket enviado a \"Terraza 2\".") << false;

    // The first field reads as a count; listed errors are joined with newlines and make the notice
    // an error.
    QTest::newRow("retry failed") << OrderTaking::retryNotice(
                                         {2, QString(), {QStringLiteral("a"), QStringLiteral("b")}})
                                  << QStringLiteral("No se pudo imprimir la comanda: a\nb") << true;
    // A single retry with a table name names that table; several retries give the plural text.
    QTest::newRow("retry of one table") << OrderTaking::retryNotice({1, QStringLiteral("Mesa 3"), {}})
                                        << QStringLiteral("Comanda de Mesa 3 impresa.") << false;
    QTest::newRow("retry of several") << OrderTaking::retryNotice({3, QString(), {}})
                                      << QStringLiteral("Comandas pendientes impresas.") << false;

    // chargeNotice takes the table name, the ticket number, an optional print error and the units
    // left unsent in the cart.
    QTest::newRow("charged and printed")
        << OrderTaking::chargeNotice(QStringLiteral("5"), 12, std::nullopt, 0)
        << QStringLiteral("\"5\" cobrada. Ticket #12 impreso.") << false;
    // One unit gives the singular unidad; 3 gives unidades.
    QTest::newRow("charged, one unit left")
        << OrderTaking::chargeNotice(QStringLiteral("5"), 12, std::nullopt, 1)
        << QStringLiteral("\"5\" cobrada. Ticket #12 impreso. El carrito conserva 1 unidad sin enviar.")
        << false;
    // When printing failed, the ticket number goes in brackets and the units sentence follows
    // after a space, with no full stop in between.
    QTest::newRow("charged, not printed, units left")
        << OrderTaking::chargeNotice(QStringLiteral("5"), 12, QStringLiteral("sin papel"), 3)
        << QStringLiteral("\"5\" cobrada (ticket #12), pero no se pudo imprimir: sin papel El carrito "
                          "conserva 3 unidades sin enviar.")
        << false;
}

void TestOrderTaking::notices()
{
    QFETCH(Notice, notice);
    QFETCH(QString, text);
    QFETCH(bool, error);
    // Both the text and the error flag must match the row.
    QCOMPARE(notice.text, text);
    QCOMPARE(notice.error, error);
}

#include "test_ordertaking.moc"
