/*
 * Runs PrinterService and PrinterTransport against an escpos::VirtualPrinter on loopback, then
 * decodes what the printer received and compares it with the expected kitchen tickets, pre-bills,
 * cash closings and rasterised PDF tickets, both line by line and style by style. Each test gets a
 * new virtual printer in init and loses it in cleanup, so connection and document counts start
 * from zero every time. A message handler installed once in initTestCase collects the "[PRINTER]
 * Intento" log lines, which lets tests count attempts. The print helper awaits a coroutine job,
 * then waits for the printer's documentReceived signal before it decodes the last document.
 */
#include "await.h"
#include "core/json.h"
#include "printing/printertransport.h"
#include "printing/printingerrors.h"
#include "printing/ticketraster.h"
#include "services/comandalayoutservice.h"
#include "services/printerservice.h"
#include "testsession.h"

#include <escpos/virtualprinter.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <variant>

using namespace std::chrono_literals;

namespace {

// Fixed instant that the injected clock returns, so the date and time lines on every printed
// document are the same on each run.
const QDateTime kMoment(QDate(2025, 3, 5), QTime(14, 7));
// Full-width rule for 80 mm paper, 48 characters; the 58 mm tests build their own 32-character
// rules.
const QString kRule80(48, QLatin1Char('-'));
// Same width drawn with '=', the comanda's separator in the default layout and also when its
// separator setting is empty.
const QString kEquals80(48, QLatin1Char('='));

// Service with a 2 s connect limit and a 10 ms pause between retries, so failing paths end
// quickly, plus the fixed clock for stable timestamps. Tests that need the real pauses build their
// Options by hand instead.
PrinterService fastService()
{
    PrinterService::Options options;
    options.transport.connectTimeout = 2s;
    options.transport.retryPause = 10ms;
    options.clock = [] { return kMoment; };
    return PrinterService(options);
}

// Every item of a decoded document as one text: a line's runs joined by a space, "[imagen]"
// or "[corte]".
QStringList plainLines(const escpos::Document &document)
{
    QStringList out;
    for (const escpos::Item &item : document.items()) {
        // Items are a variant; anything that is not a line, an image or a cut is printed as
        // "[cajón]", so any further alternative would also show up under that name.
        if (const auto *line = std::get_if<escpos::Line>(&item))
            out.append(line->plain());
        else if (std::holds_alternative<escpos::Image>(item))
            out.append(QStringLiteral("[imagen]"));
        else if (std::holds_alternative<escpos::Cut>(item))
            out.append(QStringLiteral("[corte]"));
        else
            out.append(QStringLiteral("[cajón]"));
    }
    return out;
}

// The style of each run: b(old), r(everse), L/C/R, height × width.
QString styleOf(const escpos::Line &line)
{
    QStringList runs;
    for (const escpos::Run &run : line.runs) {
        // Runs with no text are left out, so a blank line yields an empty style string, matching
        // the QString() entries in the expected style lists.
        if (run.text.isEmpty())
            continue;
        // Any alignment other than Left or Center is reported as R.
        const QString align = run.align == escpos::Align::Left     ? QStringLiteral("L")
                              : run.align == escpos::Align::Center ? QStringLiteral("C")
                                                                   : QStringLiteral("R");
        // Example: a bold, centred run at double height and normal width gives "bC2x1"; a plain
        // left run gives "L1x1". Height comes before width.
        runs.append((run.bold ? QStringLiteral("b") : QString()) +
                    (run.reverse ? QStringLiteral("r") : QString()) + align +
                    QStringLiteral("%1x%2").arg(run.heightMul).arg(run.widthMul));
    }
    return runs.join(QLatin1Char(' '));
}

// Returns `times` copies of text; the tests use it for the blank feed lines before a cut. Zero or
// a negative count gives an empty list.
QStringList repeated(const QString &text, int times)
{
    QStringList out;
    for (int i = 0; i < times; ++i)
        out.append(text);
    return out;
}

// A PDF whose pages are `pointSizes` big; each page is black on its left half.
QByteArray pdfWithPages(const QList<QSizeF> &pointSizes)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dpi one device unit is one point, so the rectangles painted below use the same units
    // as the page sizes.
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF());
    // pointSizes must not be empty, since first() is read here. The first page's size is set
    // before the painter opens the writer; ExactMatch keeps the custom size instead of snapping it
    // to a standard paper.
    writer.setPageSize(QPageSize(pointSizes.first(), QPageSize::Point, QString(), QPageSize::ExactMatch));
    QPainter painter(&writer);
    for (qsizetype i = 0; i < pointSizes.size(); ++i) {
        if (i > 0) {
            // Each later page gets its size just before newPage, so pages of different sizes each
            // keep their own.
            writer.setPageSize(
                QPageSize(pointSizes.at(i), QPageSize::Point, QString(), QPageSize::ExactMatch));
            writer.newPage();
        }
        const QSizeF size = pointSizes.at(i);
        // Only the left half is black, so a test can check one dot on each side of the raster.
        painter.fillRect(QRectF(0, 0, size.width() / 2, size.height()), Qt::black);
    }
    // Ending the painter completes the PDF in the buffer; the bytes are whole only after this.
    painter.end();
    return bytes;
}

} // namespace

// Qt Test runs the private slots in declaration order, calls init and cleanup around each test
// slot, and feeds the rows of each _data slot to the test of the same name.
class TestPrinterService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void refusedPortFailsAfterThreeAttempts();
    void unansweredConnectionGivesUpAtTheLimit();
    void documentCutShortIsSentWholeAgain();
    void textOutsideLatin1NeverReachesThePrinter();
    void drawerPulseAndConnectionTest();

    void kitchenTicketExample();
    void kitchenTicketLayoutSwitches_data();
    void kitchenTicketLayoutSwitches();
    void kitchenTicketUsesTheStoredLayout();

    void preBill();
    void preBillWithoutLines();
    void cashClosing();
    void cashClosingWithoutOptionalParts();

    void twoPageTicketPdf();
    void tallPageGoesInStripsOf240Rows();
    void unreadablePdfSendsNothing();
    void rasterisingLeavesTheEventLoopRunning();

private:
    // Awaits a print job and returns the decoded last document the virtual printer received, or an
    // empty Document if nothing arrives within ten seconds.
    escpos::Document print(QCoro::Task<void> task);
    // Target at the current virtual printer's loopback port, with an empty printer name.
    PrinterConfig config(PaperWidth paper = PaperWidth::mm80) const;

    // Replaced in init for every test, so fault modes and counters never carry over from one test
    // to the next.
    std::unique_ptr<escpos::VirtualPrinter> _printer;
    QtMessageHandler _previousHandler = nullptr;
};

namespace {
// Attempt log lines seen since the last init, which clears them; tests compare the list's size
// with the number of tries they expect.
QStringList g_attemptLines;
// Handler that was installed before countAttempts; countAttempts forwards every message to it
// whenever it is set.
QtMessageHandler g_forward = nullptr;

void countAttempts(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Only messages with this prefix count as attempts; all other output just passes through.
    if (message.startsWith(QLatin1String("[PRINTER] Intento")))
        g_attemptLines.append(message);
    if (g_forward)
        g_forward(type, context, message);
}
} // namespace

void TestPrinterService::initTestCase()
{
    TestSession::usePrivatePreferences();
    // Installed once for the whole run; the previous handler it returns is kept for forwarding.
    g_forward = qInstallMessageHandler(countAttempts);
}

void TestPrinterService::init()
{
    // Wipes the default QSettings store before each test, so anything one test stores starts from
    // nothing in the next.
    QSettings().clear();
    g_attemptLines.clear();
    _printer = std::make_unique<escpos::VirtualPrinter>();
    // After listen(), port() gives the address that config() points at; a failure shows the
    // printer's own error text.
    QVERIFY2(_printer->listen(), qPrintable(_printer->errorString()));
}

void TestPrinterService::cleanup()
{
    // Drops the printer so that the next init starts with a fresh one.
    _printer.reset();
}

PrinterConfig TestPrinterService::config(PaperWidth paper) const
{
    return PrinterConfig{QStringLiteral("127.0.0.1"), _printer->port(), paper, QString()};
}

escpos::Document TestPrinterService::print(QCoro::Task<void> task)
{
    // The spy exists before the job runs, so a document delivered while the job is being awaited
    // is still recorded.
    QSignalSpy received(_printer.get(), &escpos::VirtualPrinter::documentReceived);
    await(std::move(task));
    // The signal may already have fired during await, so the helper waits only when it has not. On
    // timeout it returns an empty Document, and the comparisons that follow then fail.
    if (received.isEmpty() && !received.wait(10000))
        return {};
    // The int in the last emission's first argument selects which received document is decoded.
    const escpos::Document document = _printer->decoded(received.last().first().toInt());
    // Decoder warnings are logged rather than failed, so they appear in the output next to any
    // mismatch.
    for (const QString &warning : document.warnings())
        qWarning().noquote() << "decoder:" << warning;
    return document;
}

void TestPrinterService::refusedPortFailsAfterThreeAttempts()
{
    // With the refuse fault no connection is accepted, so every attempt fails.
    QVERIFY(_printer->setFault(escpos::FaultMode::refuse()));
    PrinterService::Options options; // the real pauses between attempts
    options.clock = [] { return kMoment; };
    PrinterService service(options);

    QElapsedTimer clock;
    clock.start();
    try {
        await(service.openCashDrawer(config()));
        QFAIL("a refusing printer cannot succeed");
    } catch (const PrinterConnectionException &error) {
        const QString expected =
            QStringLiteral("No se pudo conectar con la impresora (127.0.0.1:%1). Comprueba que "
                           "esté encendida y en la misma red WiFi.\n")
                .arg(_printer->port());
        QVERIFY2(error.message().startsWith(expected), qPrintable(error.message()));
        QVERIFY(error.message().size() > expected.size()); // the socket's own description follows
        QCOMPARE(displayMessage(error), error.message());
    }
    // Default options keep the real pauses, so three tries must take at least 800 ms in total.
    QVERIFY2(clock.elapsed() >= 800, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(g_attemptLines.size(), 3);
    // Refused connections are never counted by the printer.
    QCOMPARE(_printer->connectionCount(), 0);

    // testConnection uses its own message and makes one attempt only, so the attempt log stays at
    // three.
    try {
        await(service.testConnection(config()));
        QFAIL("the connection test cannot succeed either");
    } catch (const PrinterConnectionException &error) {
        QVERIFY2(error.message().startsWith(
                     QStringLiteral("No se pudo conectar con 127.0.0.1:%1.\n").arg(_printer->port())),
                 qPrintable(error.message()));
    }
    QCOMPARE(g_attemptLines.size(), 3); // no retries for the test
}

void TestPrinterService::unansweredConnectionGivesUpAtTheLimit()
{
    // A listener that never accepts, with its one-place queue already taken: the next
    // connection is never answered.
    QTcpServer silent;
    // Backlog 0 with accepting paused means connections can queue but are never accepted. The loop
    // fills the queue with up to four sockets and stops at the first one that fails to connect
    // within 200 ms.
    silent.setListenBacklogSize(0);
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    silent.pauseAccepting();
    std::vector<std::unique_ptr<QTcpSocket>> queued;
    for (int i = 0; i < 4; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, silent.serverPort());
        const bool connected = socket->waitForConnected(200);
        queued.push_back(std::move(socket));
        if (!connected)
            break;
    }
    // If even the last socket connected, the system accepts beyond the backlog and an unanswered
    // connection cannot be produced here.
    if (queued.back()->state() == QAbstractSocket::ConnectedState)
        QSKIP("this system answers connections beyond the listen queue");

    PrinterService::Options options;
    // A short connect limit keeps three timed-out attempts close to half a second.
    options.transport.connectTimeout = 150ms;
    options.transport.retryPause = 10ms;
    PrinterService service(options);
    const PrinterConfig target{QStringLiteral("127.0.0.1"), silent.serverPort(), PaperWidth::mm80, QString()};
    QElapsedTimer clock;
    clock.start();
    QVERIFY_THROWS_EXCEPTION(PrinterConnectionException, await(service.openCashDrawer(target)));
    // Each of the three attempts waits out the full limit: 3 × 150 = 450 ms at the least.
    QVERIFY(clock.elapsed() >= 3 * 150);
    QCOMPARE(g_attemptLines.size(), 3);
    // The first attempt's log line names the timeout as its cause.
    QVERIFY(g_attemptLines.first().contains(QStringLiteral("Tiempo de espera agotado")));
}

void TestPrinterService::documentCutShortIsSentWholeAgain()
{
    // Far more than the loopback buffers hold, so the cut is seen while writing.
    QByteArray document(6 * 1024 * 1024, '\0');
    // The bytes vary, so a resend that started from the wrong offset could not compare equal.
    for (qsizetype i = 0; i < document.size(); ++i)
        document[i] = static_cast<char>(i * 7 % 251);
    // Going by the assertions below, closeAfter(1000, 1) cuts the first connection after 1000
    // bytes, once, and later connections read normally.
    QVERIFY(_printer->setFault(escpos::FaultMode::closeAfter(1000, 1)));
    QSignalSpy received(_printer.get(), &escpos::VirtualPrinter::documentReceived);

    PrinterTransportOptions options;
    options.retryPause = 10ms;
    // Calls the transport directly with default limits, apart from the short retry pause.
    await(PrinterTransport::send(config(), document, options));
    QVERIFY(!received.isEmpty() || received.wait(10000));

    // The cut connection holds exactly the first 1000 bytes. The retry then sends the whole
    // document again from its start, not just the rest, so there are two connections and one
    // complete document.
    QCOMPARE(_printer->failedAttempts().size(), 1);
    QCOMPARE(_printer->failedAttempts().first(), document.left(1000));
    QCOMPARE(_printer->documentCount(), 1);
    QVERIFY(_printer->documents().first() == document);
    QCOMPARE(_printer->connectionCount(), 2);
    QCOMPARE(g_attemptLines.size(), 1);
}

void TestPrinterService::textOutsideLatin1NeverReachesThePrinter()
{
    PrinterService service = fastService();
    try {
        // The euro sign has no Latin-1 form, so printComanda throws. Its message quotes the item
        // in upper case, as the comanda prints it.
        await(service.printComanda(
            config(), {TicketPrintDetail{QStringLiteral("Menú del día 12€"), 1, std::nullopt}},
            QStringLiteral("Cocina"), QStringLiteral("Mesa 5"), std::nullopt, ComandaLayout{}));
        QFAIL("the euro sign cannot be printed");
    } catch (const PrintEncodingError &error) {
        QVERIFY2(error.message().contains(QStringLiteral("MENÚ DEL DÍA 12€")), qPrintable(error.message()));
    }
    // The next document is the first thing the printer ever sees.
    const escpos::Document next =
        print(service.printPreCuenta(config(), {}, QStringLiteral("5"), AppUser{}, 0.0));
    // One connection and one document in total, so the failed comanda never opened a connection.
    QCOMPARE(_printer->connectionCount(), 1);
    QCOMPARE(_printer->documentCount(), 1);
    QVERIFY(plainLines(next).contains(QStringLiteral("CUENTA - 5")));
}

void TestPrinterService::drawerPulseAndConnectionTest()
{
    PrinterService service = fastService();
    const escpos::Document pulse = print(service.openCashDrawer(config()));
    // The whole document is exactly these bytes, with nothing before or after the pulse.
    QCOMPARE(_printer->documents().first(), QByteArray::fromHex("1b700019fa"));
    QCOMPARE(pulse.drawerPulseCount(), 1);

    // testConnection only connects; the spy makes sure the second connection has arrived before
    // the count is checked.
    QSignalSpy accepted(_printer.get(), &escpos::VirtualPrinter::connectionAccepted);
    await(service.testConnection(config()));
    // If the signal has not fired yet, wait() uses QSignalSpy's default timeout.
    QVERIFY(!accepted.isEmpty() || accepted.wait());
    QCOMPARE(_printer->connectionCount(), 2);
    QCOMPARE(_printer->documentCount(), 1); // nothing written
}

void TestPrinterService::kitchenTicketExample()
{
    PrinterService service = fastService();
    // No layout argument is given; as kitchenTicketUsesTheStoredLayout shows, the stored one is
    // then used, and init has just cleared the store.
    const escpos::Document ticket = print(service.printComanda(
        config(), {TicketPrintDetail{QStringLiteral("Croquetas de jamón"), 2, QStringLiteral("sin salsa")}},
        QStringLiteral("Cocina"), QStringLiteral("Mesa 5")));

    QStringList expected{QString(),
                         QStringLiteral("COCINA"),
                         QStringLiteral("COMANDA"),
                         kEquals80,
                         QStringLiteral("Mesa 5"),
                         QStringLiteral("05/03/2025 Hora: 14:07"),
                         kEquals80,
                         QString(),
                         QStringLiteral("2x CROQUETAS DE JAMÓN"),
                         QStringLiteral("> sin salsa"),
                         QString(),
                         QString(),
                         kEquals80,
                         QStringLiteral("2 unidades")};
    // Blank feed lines before the cut. The layout rows show the same pattern of final lines plus
    // five, where 0 final lines become 1 and 12 become 8.
    expected += repeated(QString(), 3 + 5);
    expected += QStringLiteral("[corte]");
    QCOMPARE(plainLines(ticket), expected);

    const QList<escpos::Line> lines = ticket.lines();
    // Styles of the first 14 lines, matched by index with the expected text; the item line, for
    // example, is two bold left runs at double height.
    const QStringList styles{QString(),
                             QStringLiteral("bC2x2"),
                             QStringLiteral("bC1x1"),
                             QStringLiteral("L1x1"),
                             QStringLiteral("bC2x1"),
                             QStringLiteral("L1x1 bR1x1"),
                             QStringLiteral("L1x1"),
                             QString(),
                             QStringLiteral("bL2x1 bL2x1"),
                             QStringLiteral("bL1x1"),
                             QString(),
                             QString(),
                             QStringLiteral("L1x1"),
                             QStringLiteral("bC1x1")};
    for (qsizetype i = 0; i < styles.size(); ++i)
        QCOMPARE(styleOf(lines.at(i)), styles.at(i));
    // text() keeps the four-space indent of the note, which the plain line list above does not
    // show.
    QCOMPARE(lines.at(9).text(), QStringLiteral("    > sin salsa"));
    // x is where the line's last run starts, so a change in alignment or padding shows up here
    // even when the text is unchanged.
    QCOMPARE(lines.at(5).runs.last().x, 438);
    QCOMPARE(lines.at(8).runs.last().x, 95);
}

void TestPrinterService::kitchenTicketLayoutSwitches_data()
{
    // Each row gives a layout, an optional warning text (empty for none), the items and the
    // expected plain lines.
    QTest::addColumn<ComandaLayout>("layout");
    QTest::addColumn<QString>("aviso");
    QTest::addColumn<QList<TicketPrintDetail>>("lines");
    QTest::addColumn<QStringList>("expected");

    const QList<TicketPrintDetail> bread{TicketPrintDetail{QStringLiteral("Pan"), 1, std::nullopt}};
    // Shared tail for rows whose final lines come out as one: 1 + 5 blank lines, then the cut.
    const QStringList cutAfterOneFeed = repeated(QString(), 1 + 5) << QStringLiteral("[corte]");

    ComandaLayout bare;
    bare.mostrarReferencia = false;
    bare.mostrarFechaHora = false;
    bare.espacioEntreArticulos = false;
    bare.lineasFinales = 0;
    QTest::newRow("no reference and no time: one separator; 0 final lines feed 1")
        << bare << QString() << bread
        << (QStringList{QString(), QStringLiteral("COCINA"), QStringLiteral("COMANDA"), kEquals80, QString(),
                        QStringLiteral("1x PAN"), kEquals80, QStringLiteral("1 unidad")}
            << cutAfterOneFeed);

    ComandaLayout modified;
    modified.mostrarZona = false;
    modified.mostrarTituloComanda = false;
    modified.mostrarFechaHora = false;
    modified.espacioEntreArticulos = false;
    modified.lineasFinales = 12;
    QTest::newRow("warning band without heading or title; 12 final lines feed 8")
        << modified << QStringLiteral("MODIFICADO")
        << QList<TicketPrintDetail>{TicketPrintDetail{QStringLiteral("Caña (antes 2)"), 3, std::nullopt},
                                    TicketPrintDetail{QStringLiteral("Tinto - ANULADO"), 0, std::nullopt}}
        << (QStringList{QString(), QStringLiteral("*** MODIFICADO ***"), kEquals80, QStringLiteral("Mesa 5"),
                        kEquals80, QString(), QStringLiteral("3x CAÑA (ANTES 2)"),
                        QStringLiteral("0x TINTO - ANULADO"), kEquals80, QStringLiteral("3 unidades")}
            << repeated(QString(), 8 + 5) << QStringLiteral("[corte]"));

    ComandaLayout plain;
    plain.mostrarZona = false;
    plain.mostrarTituloComanda = false;
    plain.mostrarReferencia = false;
    plain.mostrarFechaHora = false;
    plain.mayusculas = false;
    plain.espacioEntreArticulos = false;
    plain.mostrarTotalUnidades = false;
    // Only the separator's first character is repeated across the 48 columns, as kRule80 in the
    // expected lines shows.
    plain.separador = QStringLiteral("-*");
    plain.textoPie = QStringLiteral("   ¡Marchando!  ");
    plain.lineasFinales = 1;
    // Besides trimming, this row shows that a blank note adds no line, the curly apostrophe comes
    // out as a straight one, and with mayusculas off the item keeps its case.
    QTest::newRow("first separator character, notes trimmed or left out, footer trimmed")
        << plain << QString()
        << QList<TicketPrintDetail>{TicketPrintDetail{QStringLiteral("Entrecot"), 1,
                                                      QStringLiteral("  poco hecho ")},
                                    TicketPrintDetail{QStringLiteral("Chef’s tarta"), 2,
                                                      QStringLiteral("    ")}}
        << (QStringList{QString(), kRule80, QString(), QStringLiteral("1x Entrecot"),
                        QStringLiteral("> poco hecho"), QStringLiteral("2x Chef's tarta"), kRule80,
                        QStringLiteral("¡Marchando!")}
            << cutAfterOneFeed);

    // With no items at all the ticket still prints the header, both separators, a unit count of
    // zero and the cut.
    ComandaLayout empty;
    empty.mostrarReferencia = false;
    empty.mostrarFechaHora = false;
    empty.separador = QString();
    empty.lineasFinales = 1;
    QTest::newRow("no lines: header, 0 unidades and the cut; empty separator draws =")
        << empty << QString() << QList<TicketPrintDetail>{}
        << (QStringList{QString(), QStringLiteral("COCINA"), QStringLiteral("COMANDA"), kEquals80, QString(),
                        kEquals80, QStringLiteral("0 unidades")}
            << cutAfterOneFeed);
}

void TestPrinterService::kitchenTicketLayoutSwitches()
{
    QFETCH(ComandaLayout, layout);
    QFETCH(QString, aviso);
    QFETCH(QList<TicketPrintDetail>, lines);
    QFETCH(QStringList, expected);
    PrinterService service = fastService();
    const escpos::Document ticket =
        print(service.printComanda(config(), lines, QStringLiteral("Cocina"), QStringLiteral("Mesa 5"),
                                   aviso.isEmpty() ? std::nullopt : std::optional<QString>(aviso), layout));
    QCOMPARE(plainLines(ticket), expected);
    if (!aviso.isEmpty())
        QCOMPARE(styleOf(ticket.lines().at(1)), QStringLiteral("brC2x2"));
    // Only the row with a non-blank footer checks its style: centred, normal size, not bold.
    if (!layout.textoPie.trimmed().isEmpty()) {
        const escpos::Line footer = ticket.lines().at(expected.indexOf(QStringLiteral("¡Marchando!")));
        QCOMPARE(styleOf(footer), QStringLiteral("C1x1"));
    }
}

void TestPrinterService::kitchenTicketUsesTheStoredLayout()
{
    ComandaLayout stored;
    stored.mostrarZona = false;
    stored.mostrarTituloComanda = false;
    stored.mostrarTotalUnidades = false;
    stored.tamanoArticulos = TamanoArticulo::normal;
    // Saved before a call that passes no layout, so printComanda has to read this stored one.
    ComandaLayoutService::saveNow(stored);

    PrinterService service = fastService();
    const escpos::Document ticket = print(
        service.printComanda(config(PaperWidth::mm58), {TicketPrintDetail{QStringLiteral("Café"), 1, {}}},
                             QStringLiteral("Barra"), QStringLiteral("Mesa 1")));
    const QStringList lines = plainLines(ticket);
    QVERIFY(!lines.contains(QStringLiteral("BARRA")));
    QVERIFY(!lines.contains(QStringLiteral("COMANDA")));
    // On 58 mm paper the separator is 32 characters wide, and with the zone and the title hidden
    // it is the second line.
    QCOMPARE(lines.at(1), QString(32, QLatin1Char('=')));
    QVERIFY(!lines.contains(QStringLiteral("1 unidad")));
    const escpos::Line item = ticket.lines().at(lines.indexOf(QStringLiteral("1x CAFÉ")));
    // With the normal item size the item runs stay bold but print at 1x1, unlike the double height
    // in the default example.
    QCOMPARE(styleOf(item), QStringLiteral("bL1x1 bL1x1"));
}

void TestPrinterService::preBill()
{
    AppUser user;
    user.username = QStringLiteral("lola");
    user.companyName = QStringLiteral("Bar La Esquina");
    PrinterService service = fastService();
    const escpos::Document bill = print(service.printPreCuenta(
        config(),
        {PreCuentaLine{2, QStringLiteral("Caña"), 7.2},
         PreCuentaLine{1, QStringLiteral("Ración de calamares a la andaluza con alioli"), 14.5}},
        QStringLiteral("Terraza 3"), user, 21.7));

    // The long item name wraps: its first part fits on the line before the amount, and the rest
    // continues on its own line with no amount.
    QStringList expected{QStringLiteral("Bar La Esquina"),
                         kRule80,
                         QStringLiteral("CUENTA - Terraza 3"),
                         QStringLiteral("05/03/25 14:07"),
                         kRule80,
                         QStringLiteral("2 x Caña 7,20 EUR"),
                         QStringLiteral("1 x Ración de calamares a la an 14,50 EUR"),
                         QStringLiteral("daluza con alioli"),
                         kRule80,
                         QStringLiteral("TOTAL 21,70 EUR"),
                         QString(),
                         QStringLiteral("IVA incluido"),
                         QStringLiteral("Documento no valido como factura")};
    expected += repeated(QString(), 2 + 5);
    expected += QStringLiteral("[corte]");
    QCOMPARE(plainLines(bill), expected);

    const QList<escpos::Line> lines = bill.lines();
    // Amounts end at the right edge of the paper.
    QCOMPARE(lines.at(5).text().size(), 48);
    // Amounts use a decimal comma and the EUR suffix, and padding pushes them to the 48th column.
    QVERIFY(lines.at(5).text().endsWith(QStringLiteral(" 7,20 EUR")));
    QCOMPARE(styleOf(lines.at(9)), QStringLiteral("bL2x1 bR2x1"));
    // The closing notice is printed in font B.
    QCOMPARE(lines.at(12).runs.first().font, escpos::Font::B);
}

void TestPrinterService::preBillWithoutLines()
{
    AppUser user;
    user.username = QStringLiteral("pablo");
    PrinterService service = fastService();
    const escpos::Document bill =
        print(service.printPreCuenta(config(PaperWidth::mm58), {}, QStringLiteral("Barra 2"), user, 0.0));
    const QString rule58(32, QLatin1Char('-'));
    QCOMPARE(plainLines(bill).mid(0, 8),
             (QStringList{QStringLiteral("pablo"), rule58, QStringLiteral("CUENTA - Barra 2"),
                          QStringLiteral("05/03/25 14:07"), rule58, rule58, QStringLiteral("TOTAL 0,00 EUR"),
                          QString()}));
}

void TestPrinterService::cashClosing()
{
    // Amounts arrive both as numbers and as strings such as "150". The 5.5 VAT rate prints as 6%,
    // and the closing time marked Z prints as the same clock time.
    const CashSession session = CashSession::fromJson(JsonReader::parseObject(
        R"({"id":12,"status":"CLOSED","openedAt":"2025-03-05T09:00:00","openedByName":"Lola",)"
        R"("openingCash":100,"closedAt":"2025-03-05T23:30:00Z","closedByName":"Pablo",)"
        R"("countedCash":910,"expectedCash":912.4,"cashDifference":-2.4,"ticketCount":37,)"
        R"("paymentMethodTotals":[{"paymentMethod":"Efectivo","ticketCount":30,"total":812.4},)"
        R"({"paymentMethod":"Tarjeta","ticketCount":7,"total":"150"}],)"
        R"("vatBreakdown":[{"rate":10,"taxableBase":829.45,"taxAmount":82.95},)"
        R"({"rate":5.5,"taxableBase":47.39,"taxAmount":2.61}],)"
        R"("totalSales":962.4,"totalBase":876.84,"totalTax":85.56})"));
    AppUser user;
    user.username = QStringLiteral("lola");
    user.companyName = QStringLiteral("Bar La Esquina");
    PrinterService service = fastService();
    const escpos::Document closing = print(service.printCashSessionClosing(config(), user, session));

    // A negative cash difference keeps its sign, as -2,40 EUR.
    QStringList expected{QStringLiteral("Bar La Esquina"),
                         QStringLiteral("CIERRE DE CAJA"),
                         QStringLiteral("Sesión nº 12"),
                         kRule80,
                         QStringLiteral("Apertura: 05/03/25 09:00"),
                         QStringLiteral("Abierta por: Lola"),
                         QStringLiteral("Cierre: 05/03/25 23:30"),
                         QStringLiteral("Cerrada por: Pablo"),
                         QStringLiteral("Tickets emitidos: 37"),
                         kRule80,
                         QStringLiteral("TOTALES POR PAGO"),
                         QStringLiteral("Efectivo (30) 812,40 EUR"),
                         QStringLiteral("Tarjeta (7) 150,00 EUR"),
                         kRule80,
                         QStringLiteral("DESGLOSE DE IVA"),
                         QStringLiteral("Base 10% 829,45 EUR"),
                         QStringLiteral("Cuota 10% 82,95 EUR"),
                         QStringLiteral("Base 6% 47,39 EUR"),
                         QStringLiteral("Cuota 6% 2,61 EUR"),
                         QStringLiteral("Base imponible 876,84 EUR"),
                         QStringLiteral("Cuota IVA 85,56 EUR"),
                         kRule80,
                         QStringLiteral("ARQUEO DE EFECTIVO"),
                         QStringLiteral("Fondo inicial 100,00 EUR"),
                         QStringLiteral("Esperado 912,40 EUR"),
                         QStringLiteral("Contado 910,00 EUR"),
                         QStringLiteral("Descuadre -2,40 EUR"),
                         kRule80,
                         QStringLiteral("TOTAL CIERRE 962,40 EUR"),
                         QString(),
                         QStringLiteral("Documento interno de control"),
                         QStringLiteral("no válido como factura")};
    expected += repeated(QString(), 2 + 5);
    expected += QStringLiteral("[corte]");
    QCOMPARE(plainLines(closing), expected);

    const QList<escpos::Line> lines = closing.lines();
    // Section titles are bold at double height; the per-rate VAT rows and the counted cash are
    // plain with a right-aligned amount, the sums below them are bold, and the grand total is bold
    // at double height.
    QCOMPARE(styleOf(lines.at(1)), QStringLiteral("bC2x1"));
    QCOMPARE(styleOf(lines.at(15)), QStringLiteral("L1x1 R1x1"));
    QCOMPARE(styleOf(lines.at(19)), QStringLiteral("bL1x1 bR1x1"));
    QCOMPARE(styleOf(lines.at(25)), QStringLiteral("L1x1 R1x1"));
    QCOMPARE(styleOf(lines.at(26)), QStringLiteral("bL1x1 bR1x1"));
    QCOMPARE(styleOf(lines.at(28)), QStringLiteral("bL2x1 bR2x1"));
    QCOMPARE(lines.at(31).runs.first().font, escpos::Font::B);
}

void TestPrinterService::cashClosingWithoutOptionalParts()
{
    // An open session with only its opening fields: no closing lines, a ticket count of zero, an
    // empty payment section between two rules, and a cash count that shows just the opening fund.
    // That fund arrives as a string.
    const CashSession session = CashSession::fromJson(JsonReader::parseObject(
        R"({"id":13,"status":"OPEN","openedAt":"2025-03-06T09:00:00","openedByName":"Lola","openingCash":"80"})"));
    AppUser user;
    user.username = QStringLiteral("lola");
    PrinterService service = fastService();
    const QStringList lines = plainLines(print(service.printCashSessionClosing(config(), user, session)));
    QCOMPARE(lines.mid(4, 6),
             (QStringList{QStringLiteral("Apertura: 06/03/25 09:00"), QStringLiteral("Abierta por: Lola"),
                          QStringLiteral("Tickets emitidos: 0"), kRule80, QStringLiteral("TOTALES POR PAGO"),
                          kRule80}));
    const qsizetype arqueo = lines.indexOf(QStringLiteral("ARQUEO DE EFECTIVO"));
    QCOMPARE(lines.mid(arqueo, 3), (QStringList{QStringLiteral("ARQUEO DE EFECTIVO"),
                                                QStringLiteral("Fondo inicial 80,00 EUR"), kRule80}));
}

void TestPrinterService::twoPageTicketPdf()
{
    PrinterService service = fastService();
    // 288 points are 800 dots at 200 dpi, reduced to 576; 100 points become 200 rows.
    const QByteArray pdf = pdfWithPages({QSizeF(288, 100), QSizeF(288, 100)});
    const escpos::Document ticket = print(service.printTicketPdf(config(), pdf));

    // One image per page, then the feed and a single cut for the whole document.
    QStringList expected{QStringLiteral("[imagen]"), QStringLiteral("[imagen]")};
    expected += repeated(QString(), 2 + 5);
    expected += QStringLiteral("[corte]");
    QCOMPARE(plainLines(ticket), expected);
    QCOMPARE(ticket.cutCount(), 1);
    // The raw stream must begin with this fixed command prefix before the first image's data.
    QVERIFY(_printer->documents().first().startsWith(QByteArray::fromHex("1b40 1b6131 1c2e 1d763000 4800")));
    for (const escpos::Image &image : ticket.images()) {
        QCOMPARE(image.width(), 576);
        QCOMPARE(image.height(), 200);
        QVERIFY(image.dot(10, 100));   // black half, leftmost dots in the top bits
        QVERIFY(!image.dot(500, 100)); // white half
    }
}

void TestPrinterService::tallPageGoesInStripsOf240Rows()
{
    PrinterService service = fastService();
    // 500 points are 1389 dots at 200 dpi, 1000 rows once the width is 576 (on 80 mm).
    const escpos::Document ticket = print(service.printTicketPdf(config(), pdfWithPages({QSizeF(288, 500)})));
    QList<int> heights;
    for (const escpos::Image &image : ticket.images())
        heights.append(image.height());
    // 1000 rows go out as four strips of 240 and a remainder of 40.
    QCOMPARE(heights, (QList<int>{240, 240, 240, 240, 40}));
    QCOMPARE(ticket.cutCount(), 1);

    // 58 mm: 48 bytes a row.
    const escpos::Document narrow =
        print(service.printTicketPdf(config(PaperWidth::mm58), pdfWithPages({QSizeF(288, 100)})));
    QCOMPARE(narrow.images().size(), 1);
    QCOMPARE(narrow.images().first().width(), 384);
    // 288 points reduced to 384 dots is a factor of 0.48; 100 points at 200 dpi are about 278
    // dots, which gives 133 rows.
    QCOMPARE(narrow.images().first().height(), 133);
}

void TestPrinterService::unreadablePdfSendsNothing()
{
    PrinterService service = fastService();
    // HTML is not a PDF, so printTicketPdf throws PrintDocumentError before any connection is
    // made.
    QVERIFY_THROWS_EXCEPTION(PrintDocumentError,
                             await(service.printTicketPdf(config(), QByteArray("<html>Error 500</html>"))));
    QCOMPARE(_printer->connectionCount(), 0);
}

void TestPrinterService::rasterisingLeavesTheEventLoopRunning()
{
    // Tall pages: long enough to rasterise that a loop blocked by it would miss many turns.
    const QByteArray pdf = pdfWithPages({QSizeF(288, 2000), QSizeF(288, 2000), QSizeF(288, 2000)});
    // A zero-interval timer counts the event-loop turns that happen while the PDF is rasterised.
    int turns = 0;
    QTimer spinner;
    spinner.setInterval(0);
    connect(&spinner, &QTimer::timeout, this, [&turns] { ++turns; });
    spinner.start();

    int turnsWhenDone = -1;
    // The coroutine records the turn count at the moment rasterising completes, before await
    // returns.
    auto rasterise = [&turns, &turnsWhenDone](QByteArray ticket) -> QCoro::Task<QByteArray> {
        const QByteArray bytes = co_await TicketRaster::documentFromPdf(PaperWidth::mm80, ticket);
        turnsWhenDone = turns;
        co_return bytes;
    };
    const QByteArray document = await(rasterise(pdf));
    spinner.stop();

    // At least five turns must have passed, which a rasteriser blocking the calling thread would
    // not allow.
    QVERIFY2(turnsWhenDone >= 5, qPrintable(QString::number(turnsWhenDone)));
    // The same bytes as the rasterising on the calling thread.
    QCOMPARE(document, TicketRaster::document(PaperWidth::mm80, TicketRaster::renderPdf(pdf)));
    // Bytes that start like a PDF but are broken also throw through the asynchronous path.
    QVERIFY_THROWS_EXCEPTION(PrintDocumentError,
                             await(TicketRaster::documentFromPdf(PaperWidth::mm80, QByteArray("%PDF-roto"))));
}

// Builds the test executable that runs every private slot above in order.
QTEST_MAIN(TestPrinterService)
#include "test_printerservice.moc"
