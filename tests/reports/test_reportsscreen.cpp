// The reports screen driven through its real widgets against duzorodo-server.

#include "datatest.h"

#include "core/formats.h"
#include "screens/reportsscreen.h"
#include "theme/apptheme.h"
#include "widgets/chip.h"
#include "widgets/panelestado.h"
#include "widgets/superposicion.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCalendarWidget>
#include <QJsonDocument>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Every canned answer, every request count and the query built in listed() key on this one listing
// path.
const QString kTickets = QStringLiteral("/api/tickets");

// Wraps JSON array text in the paged envelope the tickets listing answers with, always declaring
// one page. The array is spliced in as raw text, so the caller must pass valid JSON.
QByteArray pageOf(const QByteArray &content)
{
    return R"({"content": )" + content + R"(, "totalPages": 1})";
}

// Builds a page with one ticket whose total and single line both carry `total`, issued on 2 March
// 2026, the default `hoy` of open(). Tests give each answer a different total (111, 222, 50, 60,
// 12.5) so the "Total vendido" figure shows which answer the screen kept.
QByteArray oneTicketOf(double total)
{
    return pageOf(QStringLiteral(R"([{"id": 1, "totalAmount": %1, "issuedDate": "2026-03-02T13:00:00",
                                      "ticketDetails": [{"description": "Caña", "quantity": 1,
                                                         "totalPriceWithVat": %1}]}])")
                      .arg(total)
                      .toUtf8());
}

} // namespace

// QTest runs initTestCase once, then calls init and cleanup around every test slot. Each `_data`
// slot feeds rows to the slot of the same name without the suffix.
class TestReportsScreen : public QObject
{
    Q_OBJECT

private slots:
    // The theme is applied and the session started once for the whole run. A failed start stops
    // the run with the session's own error text.
    void initTestCase();
    // Runs before every test, so no test depends on what an earlier one left in the session.
    void init();
    // Destroying the screen here keeps the next test's findChild lookups from reaching an earlier
    // test's widgets.
    void cleanup();
    void periodRanges_data();
    void periodRanges();
    void previousMonthInJanuary();
    void salesTab_data();
    void salesTab();
    void familySharesAndPaymentLabels();
    void aLaterPeriodWinsOverASlowLoad();
    void aReloadKeepsTheReportUnderAThinBar();
    void failureAndRetry();
    void pickedDates_data();
    void pickedDates();
    void cancelledDatesChangeNothing();
    void aPickedRangeLoadsItsDaysOfSales();

private:
    // Opens the screen on `hoy` and waits for its first load to end.
    ReportsScreen *open(QDate hoy = QDate(2026, 3, 2), int width = 1100);
    // Looks only at direct children of the "paginas" stack, matched by object name. Gives null
    // when either the stack or the page is missing.
    QWidget *page(const QString &name) const;
    // Value of the key figure labelled `label` on the page shown.
    QString kpi(const QString &label) const;
    // Lists each BarraInforme under the widget named `card`, in findChildren order, giving its
    // label or, with `values`, its value. A missing card yields a one-item "(no hay «…»)" list.
    // salesTab expects exactly that list for the day chart of a single day.
    QStringList bars(const QString &card, bool values = false) const;
    // Reads the display text of one column, row by row, from the view's model. A missing table
    // gives the same one-item placeholder list as bars().
    QStringList column(const QString &table, int column) const;
    // Taps "Fechas…" and gives the date-range dialog once it is shown (null if it never is).
    void openDates(QWidget *&dialog);
    // How many tickets the server lists between two days written year-month-day.
    qint64 listed(const QString &from, const QString &to);

    // One server session shared by every test. It is started in initTestCase and refreshed in
    // init.
    DataTestSession _session;
    // Owned here. Each call to open() replaces it, and cleanup() destroys it.
    std::unique_ptr<ReportsScreen> _screen;
};

void TestReportsScreen::initTestCase()
{
    applyAppTheme(*qApp);
    QString error;
    QVERIFY2(_session.start(QStringLiteral("test_reportsscreen"), &error), qPrintable(error));
}

void TestReportsScreen::init()
{
    _session.freshRun();
}

void TestReportsScreen::cleanup()
{
    _screen.reset();
}

// The lambda fixes the screen's "today", so every period is worked out from `hoy` and not from the
// clock. It returns after at most 10 s even if no load ended; the calling test's checks then fail.
ReportsScreen *TestReportsScreen::open(QDate hoy, int width)
{
    _screen = std::make_unique<ReportsScreen>([hoy] { return hoy; });
    // The spy is set up before show() so a load that ends while the screen is being shown is still
    // counted. If it already has a signal, the wait is skipped.
    QSignalSpy ended(_screen.get(), &ReportsScreen::cargaAcabada);
    _screen->resize(width, 900);
    _screen->show();
    if (ended.isEmpty())
        ended.wait(10000);
    return _screen.get();
}

QWidget *TestReportsScreen::page(const QString &name) const
{
    auto *pages = _screen->findChild<QStackedWidget *>(QStringLiteral("paginas"));
    return pages ? pages->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly) : nullptr;
}

// Only the cards on the page currently shown are searched, so a test must switch tabs first. A
// label that is not found gives a placeholder string, so QCOMPARE prints which label was missing.
QString TestReportsScreen::kpi(const QString &label) const
{
    auto *pages = _screen->findChild<QStackedWidget *>(QStringLiteral("paginas"));
    for (QWidget *card : pages->currentWidget()->findChildren<QWidget *>(QStringLiteral("kpi"))) {
        if (card->findChild<QLabel *>(QStringLiteral("kpiEtiqueta"))->text() == label)
            return card->findChild<QLabel *>(QStringLiteral("kpiValor"))->text();
    }
    return QStringLiteral("(no hay «%1»)").arg(label);
}

QStringList TestReportsScreen::bars(const QString &card, bool values) const
{
    auto *holder = _screen->findChild<QWidget *>(card);
    if (!holder)
        return {QStringLiteral("(no hay «%1»)").arg(card)};
    QStringList texts;
    for (const BarraInforme *bar : holder->findChildren<BarraInforme *>())
        texts.append(values ? bar->valor() : bar->etiqueta());
    return texts;
}

QStringList TestReportsScreen::column(const QString &table, int column) const
{
    auto *view = _screen->findChild<QTableView *>(table);
    if (!view)
        return {QStringLiteral("(no hay «%1»)").arg(table)};
    QStringList texts;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        texts.append(view->model()->index(row, column).data().toString());
    return texts;
}

// Worked ranges: `semana` from 2 March 2026 goes back six days to 24 February, because February
// 2026 has 28 days. `mes30` goes back 29 days to 1 February, giving 30 days counting both ends. In
// leap 2028, `ayer` from 1 March and `mesAnterior` from 31 March both land on 29 February.
void TestReportsScreen::periodRanges_data()
{
    QTest::addColumn<ReportsScreen::Periodo>("periodo");
    QTest::addColumn<QDate>("hoy");
    QTest::addColumn<QDate>("desde");
    QTest::addColumn<QDate>("hasta");

    using P = ReportsScreen::Periodo;
    QTest::newRow("hoy") << P::hoy << QDate(2026, 3, 2) << QDate(2026, 3, 2) << QDate(2026, 3, 2);
    QTest::newRow("ayer across a leap month")
        << P::ayer << QDate(2028, 3, 1) << QDate(2028, 2, 29) << QDate(2028, 2, 29);
    QTest::newRow("7 días: six days before")
        << P::semana << QDate(2026, 3, 2) << QDate(2026, 2, 24) << QDate(2026, 3, 2);
    QTest::newRow("30 días: 29 days before")
        << P::mes30 << QDate(2026, 3, 2) << QDate(2026, 2, 1) << QDate(2026, 3, 2);
    QTest::newRow("este mes") << P::esteMes << QDate(2026, 3, 17) << QDate(2026, 3, 1) << QDate(2026, 3, 17);
    QTest::newRow("mes anterior: February of a leap year")
        << P::mesAnterior << QDate(2028, 3, 31) << QDate(2028, 2, 1) << QDate(2028, 2, 29);
    QTest::newRow("mes anterior in January: December before")
        << P::mesAnterior << QDate(2027, 1, 1) << QDate(2026, 12, 1) << QDate(2026, 12, 31);
}

void TestReportsScreen::periodRanges()
{
    QFETCH(ReportsScreen::Periodo, periodo);
    QFETCH(QDate, hoy);
    QFETCH(QDate, desde);
    QFETCH(QDate, hasta);

    // rango is called on the class with an explicit `hoy`, so these rows need neither a screen nor
    // the server.
    QCOMPARE(ReportsScreen::rango(periodo, hoy), qMakePair(desde, hasta));
}

// Starts on 10 January 2027, so the previous month lies in December of the year before.
void TestReportsScreen::previousMonthInJanuary()
{
    _session.answer(kTickets, 200, pageOf("[]"), 2);
    ReportsScreen *screen = open(QDate(2027, 1, 10));
    // A single-day range is shown as one date, with no dash.
    QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("rango"))->text(), QStringLiteral("10 ene 2027"));

    QSignalSpy ended(screen, &ReportsScreen::cargaAcabada);
    // The spy is created before the tap, so it counts only the load the chip starts.
    QTest::mouseClick(screen->findChild<Chip *>(QStringLiteral("periodo_mesAnterior")), Qt::LeftButton);
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(screen->desde(), QDate(2026, 12, 1));
    QCOMPARE(screen->hasta(), QDate(2026, 12, 31));
    QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("rango"))->text(),
             QStringLiteral("1 dic 2026 – 31 dic 2026"));
    QVERIFY(screen->findChild<Chip *>(QStringLiteral("periodo_mesAnterior"))->seleccionado());
    QVERIFY(!screen->findChild<Chip *>(QStringLiteral("periodo_hoy"))->seleccionado());
    // An empty listing makes the "sinVentas" label appear on the "ventas" page.
    QCOMPARE(qobject_cast<QLabel *>(
                 page(QStringLiteral("ventas"))->findChild<QLabel *>(QStringLiteral("sinVentas")))
                 ->text(),
             QStringLiteral("No hay ventas en estas fechas."));
}

// Row one: 20 + 20 − 10 gives 30, yet "Tickets" expects 2, so the amendment adds to the total but
// not to the ticket count. The average is 30 / 2 = 15. The 13:05 and 13:30 tickets share the 13:00
// bar, and bars run in hour order even though 09:40 is listed second. Row two: 20 + 20 − 10 − 10 =
// 20, average 10. 1 March, with no tickets, gets no day bar.
void TestReportsScreen::salesTab_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("average");
    QTest::addColumn<QString>("amendments");
    QTest::addColumn<QStringList>("days");
    QTest::addColumn<QStringList>("hours");

    QTest::newRow("one day: hours but no days")
        << QByteArray(R"([{"id": 1, "totalAmount": 20, "issuedDate": "2026-03-02T13:05:00"},
                          {"id": 2, "totalAmount": 20, "issuedDate": "2026-03-02T09:40:00"},
                          {"id": 3, "totalAmount": -10, "amendTicketId": 1, "issuedDate": "2026-03-02T13:30:00"}])")
        << 30.0 << 15.0 << QStringLiteral("Incluye 1 rectificativa.")
        << QStringList{QStringLiteral("(no hay «ventasPorDia»)")}
        << QStringList{QStringLiteral("09:00 – 09:59"), QStringLiteral("13:00 – 13:59")};
    QTest::newRow("two days, two corrections")
        << QByteArray(R"([{"id": 1, "totalAmount": 20, "issuedDate": "2026-02-28T21:00:00"},
                          {"id": 2, "totalAmount": 20, "issuedDate": "2026-03-02T21:10:00"},
                          {"id": 3, "totalAmount": -10, "amendTicketId": 1, "issuedDate": "2026-03-02T22:00:00"},
                          {"id": 4, "totalAmount": -10, "amendTicketId": 2, "issuedDate": "2026-03-02T22:00:00"}])")
        << 20.0 << 10.0 << QStringLiteral("Incluye 2 rectificativas.")
        << QStringList{QStringLiteral("Sáb 28 feb"), QStringLiteral("Lun 2 mar")}
        << QStringList{QStringLiteral("21:00 – 21:59"), QStringLiteral("22:00 – 22:59")};
}

void TestReportsScreen::salesTab()
{
    QFETCH(QByteArray, content);
    QFETCH(double, total);
    QFETCH(double, average);
    QFETCH(QString, amendments);
    QFETCH(QStringList, days);
    QFETCH(QStringList, hours);

    // Only the listing is canned. Both rows are answered for the default day, whatever dates the
    // tickets carry.
    _session.answer(kTickets, 200, pageOf(content));
    open();
    QCOMPARE(kpi(QStringLiteral("Total vendido")), Formats::money(total));
    QCOMPARE(kpi(QStringLiteral("Tickets")), QStringLiteral("2"));
    QCOMPARE(kpi(QStringLiteral("Ticket medio")), Formats::money(average));
    QCOMPARE(_screen->findChild<QLabel *>(QStringLiteral("rectificativas"))->text(), amendments);
    QCOMPARE(bars(QStringLiteral("ventasPorDia")), days);
    QCOMPARE(bars(QStringLiteral("ventasPorHora")), hours);
}

// Product ids are taken by name from the server's real catalogue, so the canned lines point at
// products whose families the screen can show. A name that is not found leaves its id at 0.
void TestReportsScreen::familySharesAndPaymentLabels()
{
    qint64 cana = 0;
    qint64 cafe = 0;
    for (const Product &product : await(ComanderaService().getAllProducts())) {
        if (product.name == QStringLiteral("Caña"))
            cana = product.id;
        if (product.name == QStringLiteral("Café solo"))
            cafe = product.id;
    }
    // The second ticket has an empty payment method and a fractional quantity. These check the
    // "Sin indicar" label and the comma decimal.
    _session.answer(kTickets, 200,
                    pageOf(QStringLiteral(R"([
        {"id": 1, "totalAmount": 30, "paymentMethod": "EFECTIVO", "issuedDate": "2026-03-02T13:00:00",
         "ticketDetails": [{"productId": %1, "quantity": 12, "totalPriceWithVat": 30}]},
        {"id": 2, "totalAmount": 10, "paymentMethod": "", "issuedDate": "2026-03-02T14:00:00",
         "ticketDetails": [{"productId": %2, "quantity": 7.5, "totalPriceWithVat": 10}]}])")
                               .arg(cana)
                               .arg(cafe)
                               .toUtf8()));
    open();
    QCOMPARE(bars(QStringLiteral("formasDePago")),
             (QStringList{QStringLiteral("Efectivo"), QStringLiteral("Sin indicar")}));
    QCOMPARE(bars(QStringLiteral("formasDePago"), true),
             (QStringList{Formats::money(30), Formats::money(10)}));

    // Index 2 is the tab whose table is "detalleFamilias". The kpi() and column() reads below
    // depend on this switch.
    _screen->findChild<QTabBar *>(QStringLiteral("pestanas"))->setCurrentIndex(2);
    QCOMPARE(column(QStringLiteral("detalleFamilias"), 0),
             (QStringList{QStringLiteral("Cervezas"), QStringLiteral("Cafés")}));
    // Shares are of money, not units: 30 of 40 is 75.0 % and 10 of 40 is 25.0 %. The percentages
    // use a point while quantities use a comma.
    QCOMPARE(column(QStringLiteral("detalleFamilias"), 3),
             (QStringList{QStringLiteral("75.0 %"), QStringLiteral("25.0 %")}));
    QCOMPARE(column(QStringLiteral("detalleFamilias"), 1),
             (QStringList{QStringLiteral("12"), QStringLiteral("7,5")}));
    auto *families = _screen->findChild<QTableView *>(QStringLiteral("detalleFamilias"));
    // Only the bit for right alignment is tested. The share column must have it and the name
    // column must not.
    QCOMPARE(families->model()->index(0, 3).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight,
             int(Qt::AlignRight));
    QCOMPARE(families->model()->index(0, 0).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, 0);

    _screen->findChild<QTabBar *>(QStringLiteral("pestanas"))->setCurrentIndex(1);
    QCOMPARE(kpi(QStringLiteral("Más vendido")), QStringLiteral("Caña"));
    // 12 + 7.5 units gives 19,5. Column 4 divides price by quantity: 30 / 12 = 2.5, and 10 / 7.5 ≈
    // 1.33.
    QCOMPARE(kpi(QStringLiteral("Unidades")), QStringLiteral("19,5"));
    QCOMPARE(column(QStringLiteral("detalleProductos"), 4),
             (QStringList{Formats::money(2.5), Formats::money(10 / 7.5)}));
    // Top-ten fractions are taken against the largest quantity: 12 / 12 = 1 and 7.5 / 12 = 0.625.
    QList<double> fractions;
    for (const BarraInforme *bar :
         _screen->findChild<QWidget *>(QStringLiteral("top10"))->findChildren<BarraInforme *>())
        fractions.append(bar->fraccion());
    QCOMPARE(fractions, (QList<double>{1.0, 7.5 / 12}));
}

// open() cannot be used here, because it would wait out the slow first load. The tap on "ayer"
// must happen while that load is still pending.
void TestReportsScreen::aLaterPeriodWinsOverASlowLoad()
{
    // The first tickets request is answered with 111 after 1.5 s. The plain 222 answer set up next
    // serves the request that follows.
    _session.server().addFault({{QStringLiteral("path"), kTickets},
                                {QStringLiteral("status"), 200},
                                {QStringLiteral("body"), QString::fromUtf8(oneTicketOf(111))},
                                {QStringLiteral("delayMs"), 1500}});
    _session.answer(kTickets, 200, oneTicketOf(222));
    _screen = std::make_unique<ReportsScreen>([] { return QDate(2026, 3, 2); });
    QSignalSpy ended(_screen.get(), &ReportsScreen::cargaAcabada);
    _screen->resize(1100, 900);
    _screen->show();
    // The slow answer is the first load's.
    QTRY_COMPARE(_session.server().countRequests(QStringLiteral("GET"), kTickets), 1);
    QTest::mouseClick(_screen->findChild<Chip *>(QStringLiteral("periodo_ayer")), Qt::LeftButton);

    // Two ends are expected. The first carries true, as a successful load does in pickedDates, and
    // the second carries false. Only 222 must remain on screen, and nothing may still be loading.
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 10000);
    QCOMPARE(ended.at(0).at(0).toBool(), true);
    QCOMPARE(ended.at(1).at(0).toBool(), false);
    QCOMPARE(_screen->periodo(), ReportsScreen::Periodo::ayer);
    QCOMPARE(kpi(QStringLiteral("Total vendido")), Formats::money(222));
    QVERIFY(!_screen->cargando());
}

// The first load shows 50. The 500 ms delay on the reload leaves time to check the state in
// between.
void TestReportsScreen::aReloadKeepsTheReportUnderAThinBar()
{
    _session.answer(kTickets, 200, oneTicketOf(50));
    ReportsScreen *screen = open();
    auto *bar = screen->findChild<QProgressBar *>(QStringLiteral("progresoRecarga"));
    auto *refresh = screen->findChild<QToolButton *>(QStringLiteral("refrescar"));
    QVERIFY(!bar->isVisible());
    QVERIFY(refresh->isEnabled());

    _session.server().addFault({{QStringLiteral("path"), kTickets},
                                {QStringLiteral("status"), 200},
                                {QStringLiteral("body"), QString::fromUtf8(oneTicketOf(60))},
                                {QStringLiteral("delayMs"), 500}});
    QSignalSpy ended(screen, &ReportsScreen::cargaAcabada);
    refresh->click();
    // These checks run right after the click, before the delayed answer arrives. The bar is shown,
    // refresh is disabled, and the old pages still show 50.
    QVERIFY(bar->isVisible());
    QVERIFY(!refresh->isEnabled());
    QVERIFY(screen->findChild<QStackedWidget *>(QStringLiteral("paginas"))->isVisible());
    QCOMPARE(kpi(QStringLiteral("Total vendido")), Formats::money(50));

    QTRY_COMPARE(ended.count(), 1);
    QVERIFY(!bar->isVisible());
    QVERIFY(refresh->isEnabled());
    QCOMPARE(kpi(QStringLiteral("Total vendido")), Formats::money(60));
}

void TestReportsScreen::failureAndRetry()
{
    // A 500 answer must replace the pages with the state panel showing the service's load-failure
    // text.
    _session.answer(kTickets, 500, R"({"message": "Error interno"})");
    ReportsScreen *screen = open();
    auto *state = screen->findChild<PanelEstado *>(QStringLiteral("panelEstado"));
    QVERIFY(state->isVisible());
    QCOMPARE(state->texto(), ReportService::kLoadFailed);
    QVERIFY(!screen->findChild<QStackedWidget *>(QStringLiteral("paginas"))->isVisible());

    // The listing answer is switched to a success before the retry, so the tap on "reintentar"
    // loads 12.5.
    _session.answer(kTickets, 200, oneTicketOf(12.5));
    QSignalSpy ended(screen, &ReportsScreen::cargaAcabada);
    auto *retry = state->findChild<QPushButton *>(QStringLiteral("reintentar"));
    QVERIFY(retry && retry->isVisible());
    retry->click();
    QTRY_COMPARE(ended.count(), 1);
    QVERIFY(!state->isVisible());
    QVERIFY(screen->findChild<QStackedWidget *>(QStringLiteral("paginas"))->isVisible());
    QCOMPARE(kpi(QStringLiteral("Total vendido")), Formats::money(12.5));
}

// Polls for up to 5 s for a visible "dialogoFechas" under the screen. It then checks that the
// overlay found for the dialog covers the screen's whole rect.
void TestReportsScreen::openDates(QWidget *&dialog)
{
    QTest::mouseClick(_screen->findChild<Chip *>(QStringLiteral("fechas")), Qt::LeftButton);
    const auto shown = [&] {
        dialog = _screen->findChild<QWidget *>(QStringLiteral("dialogoFechas"));
        return dialog && dialog->isVisible();
    };
    QTRY_VERIFY_WITH_TIMEOUT(shown(), 5000);
    // Like the app's other dialogs: drawn inside the window over its dimmed background,
    // not a window of its own with the system's title bar.
    QCOMPARE(dialog->window(), _screen.get());
    const Superposicion *capa = Superposicion::de(dialog);
    QVERIFY(capa);
    QCOMPARE(capa->geometry(), _screen->rect());
}

// Asks the server directly for one ticket per page, since only "totalElements" is read. Gives −1
// when the status is not 200 or the field is missing.
qint64 TestReportsScreen::listed(const QString &from, const QString &to)
{
    const ServerFixture::Reply reply =
        _session.call("GET", QStringLiteral("/api/tickets?page=0&size=1&from=%1&to=%2").arg(from, to));
    if (reply.status != 200)
        return -1;
    return QJsonDocument::fromJson(reply.body)[QStringLiteral("totalElements")].toInteger(-1);
}

// The calendars allow 1 January 2021 to 2 March 2026. So 31 December 2020 becomes 1 January 2021
// and 3 March 2026 becomes 2 March. Dates picked in reverse are shown earlier first.
void TestReportsScreen::pickedDates_data()
{
    QTest::addColumn<QDate>("desde");
    QTest::addColumn<QDate>("hasta");
    QTest::addColumn<QString>("rango");

    // Today is Monday 2 March 2026.
    QTest::newRow("single-digit days and months go with a zero")
        << QDate(2025, 1, 5) << QDate(2026, 2, 9) << QStringLiteral("5 ene 2025 – 9 feb 2026");
    QTest::newRow("one day: one date")
        << QDate(2026, 3, 1) << QDate(2026, 3, 1) << QStringLiteral("1 mar 2026");
    QTest::newRow("no further back than 1 January five years ago, no later than today")
        << QDate(2020, 12, 31) << QDate(2026, 3, 3) << QStringLiteral("1 ene 2021 – 2 mar 2026");
    QTest::newRow("picked the wrong way round: the earlier date first")
        << QDate(2025, 12, 20) << QDate(2025, 10, 3) << QStringLiteral("3 oct 2025 – 20 dic 2025");
}

// A range picked in the dialog is shown and loaded. The real listing answers: the server
// refuses any date not written year-month-day with zeros, so the load would fail.
void TestReportsScreen::pickedDates()
{
    QFETCH(QDate, desde);
    QFETCH(QDate, hasta);
    QFETCH(QString, rango);

    // The screen was opened without a canned answer, so this load and the one after the dialog are
    // answered by the server's own listing.
    ReportsScreen *screen = open();
    QVERIFY(!screen->cargando());
    // Clearing the log after the first load leaves only the load started by "aplicar" to be
    // counted below.
    _session.server().clearRequestLog();
    QWidget *dialog = nullptr;
    openDates(dialog);
    QVERIFY(dialog);
    auto *from = dialog->findChild<QCalendarWidget *>(QStringLiteral("desde"));
    auto *to = dialog->findChild<QCalendarWidget *>(QStringLiteral("hasta"));
    QVERIFY(from && to);
    // Both calendars open on today, with today as their upper bound.
    for (QCalendarWidget *calendar : {from, to}) {
        QCOMPARE(calendar->selectedDate(), QDate(2026, 3, 2));
        QCOMPARE(calendar->minimumDate(), QDate(2021, 1, 1));
        QCOMPARE(calendar->maximumDate(), QDate(2026, 3, 2));
    }
    from->setSelectedDate(desde);
    to->setSelectedDate(hasta);

    QSignalSpy ended(screen, &ReportsScreen::cargaAcabada);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("aplicar")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
    QCOMPARE(ended.at(0).at(0).toBool(), true);
    QCOMPARE(screen->periodo(), ReportsScreen::Periodo::personalizado);
    QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("rango"))->text(), rango);
    // A picked range is `personalizado`, so no chip, "fechas" included, may stay selected.
    for (const Chip *chip : screen->findChildren<Chip *>())
        QVERIFY2(!chip->seleccionado(), qPrintable(chip->objectName()));
    QVERIFY2(!screen->error(), qPrintable(screen->error().value_or(QString())));
    QCOMPARE(_session.server().countRequests(QStringLiteral("GET"), kTickets), 1);
    // Polled, since the dialog may still exist for a moment after the load ends.
    QTRY_VERIFY(!screen->findChild<QWidget *>(QStringLiteral("dialogoFechas")));
}

void TestReportsScreen::cancelledDatesChangeNothing()
{
    ReportsScreen *screen = open();
    // Switching to `semana` first gives the dialog a range other than today's to show and then
    // keep.
    QTest::mouseClick(screen->findChild<Chip *>(QStringLiteral("periodo_semana")), Qt::LeftButton);
    QTRY_VERIFY(!screen->cargando());
    _session.server().clearRequestLog();

    QWidget *dialog = nullptr;
    openDates(dialog);
    QVERIFY(dialog);
    // The current range comes picked.
    QCOMPARE(dialog->findChild<QCalendarWidget *>(QStringLiteral("desde"))->selectedDate(),
             QDate(2026, 2, 24));
    QCOMPARE(dialog->findChild<QCalendarWidget *>(QStringLiteral("hasta"))->selectedDate(),
             QDate(2026, 3, 2));
    // Changing a date and then cancelling must leave the period, the dates, the label and the
    // server untouched.
    dialog->findChild<QCalendarWidget *>(QStringLiteral("desde"))->setSelectedDate(QDate(2025, 6, 1));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cancelar")), Qt::LeftButton);
    QTRY_VERIFY(!screen->findChild<QWidget *>(QStringLiteral("dialogoFechas")));

    QCOMPARE(screen->periodo(), ReportsScreen::Periodo::semana);
    QCOMPARE(screen->desde(), QDate(2026, 2, 24));
    QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("rango"))->text(),
             QStringLiteral("24 feb 2026 – 2 mar 2026"));
    QVERIFY(!screen->cargando());
    QCOMPARE(_session.server().countRequests(QStringLiteral("GET"), kTickets), 0);
}

// The demo's recent weeks of sales, from the 5th of last month: the report holds every ticket
// the server lists for those very days.
void TestReportsScreen::aPickedRangeLoadsItsDaysOfSales()
{
    // This uses the real clock so the range matches the server's data. Example: on 17 March 2026
    // the fifth is 5 March, moved back a month to 5 February. In January it moves to December of
    // the year before.
    const QDate today = QDate::currentDate();
    const QDate fifth = QDate(today.year(), today.month(), 5).addMonths(-1);
    const qint64 expected = listed(fifth.toString(Qt::ISODate), today.toString(Qt::ISODate));
    QVERIFY2(expected > 0, "the demo has sales in these weeks");

    ReportsScreen *screen = open(today);
    QWidget *dialog = nullptr;
    openDates(dialog);
    QVERIFY(dialog);
    // Only the start is set. The end stays at today, which the dialog offers after open(today).
    dialog->findChild<QCalendarWidget *>(QStringLiteral("desde"))->setSelectedDate(fifth);
    QSignalSpy ended(screen, &ReportsScreen::cargaAcabada);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("aplicar")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20000);
    QVERIFY2(!screen->error(), qPrintable(screen->error().value_or(QString())));
    // The report must hold exactly as many tickets as the server counts for the same dates.
    QCOMPARE(screen->informe()->tickets.size(), expected);
}

// Creates the application and runs every private slot in order. The moc include is needed because
// the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestReportsScreen)
#include "test_reportsscreen.moc"
