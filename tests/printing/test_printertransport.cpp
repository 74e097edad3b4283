#include "printing/printertransport.h"
#include "printing/printingerrors.h"

#include <escpos/virtualprinter.h>

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(escpos::FaultMode)

namespace {

// What a print job ended with, filled in by the job itself so that the test can wait for it
// with a limit instead of hanging with the job.
struct Outcome
{
    bool finished = false;
    std::optional<QString> error;
};

QCoro::Task<void> runJob(PrinterConfig printer, QByteArray document, PrinterTransportOptions options,
                         std::shared_ptr<Outcome> outcome)
{
    try {
        co_await PrinterTransport::send(std::move(printer), std::move(document), options);
    } catch (const PrinterConnectionException &error) {
        outcome->error = error.message();
    }
    outcome->finished = true;
}

// Bytes that vary, so that a document resent from the wrong offset cannot compare equal.
QByteArray documentOf(qsizetype size)
{
    QByteArray document(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        document[i] = static_cast<char>(i * 7 % 251);
    return document;
}

// Connections of this process to `port` that still hold a socket (any TCP state but
// TIME_WAIT and CLOSE, which have no socket behind them). Linux only.
int connectionsHeldTo(quint16 port)
{
    QFile table(QStringLiteral("/proc/self/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray remote = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    int held = 0;
    table.readLine(); // header
    while (!table.atEnd()) {
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        if (fields.size() < 4)
            continue;
        const QByteArray peer = fields.at(2);
        const QByteArray state = fields.at(3);
        if (peer.endsWith(':' + remote) && state != "06" && state != "07")
            ++held;
    }
    return held;
}

} // namespace

class TestPrinterTransport : public QObject
{
    Q_OBJECT

private slots:
    void printerFaults_data();
    void printerFaults();
};

void TestPrinterTransport::printerFaults_data()
{
    QTest::addColumn<escpos::FaultMode>("fault");
    QTest::addColumn<int>("documentBytes");
    QTest::addColumn<int>("jobBaseMs");
    // Empty when the document must arrive whole; else the start of the message.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<int>("connections");

    // Far more than the loopback buffers hold, so that a printer that stops reading is seen
    // while the till is still writing.
    const int large = 6 * 1024 * 1024;
    const QString notConnected =
        QStringLiteral("No se pudo conectar con la impresora «Cocina» (127.0.0.1:%1). ");
    const QString notReceived =
        QStringLiteral("La impresora «Cocina» (127.0.0.1:%1) no recibió el documento: ");

    QTest::newRow("refuses the connection")
        << escpos::FaultMode::refuse() << 4096 << 30000 << notConnected << 0;
    QTest::newRow("accepts and never reads")
        << escpos::FaultMode::acceptAndHang() << large << 30000
        << notReceived + QStringLiteral("dejó de recibir datos durante 3 s") << 3;
    QTest::newRow("stops reading once, then prints")
        << escpos::FaultMode::acceptAndHang(1) << large << 30000 << QString() << 2;
    QTest::newRow("cuts the connection mid-document")
        << escpos::FaultMode::closeAfter(1000) << large << 30000 << notConnected << 3;
    QTest::newRow("cuts once, then prints")
        << escpos::FaultMode::closeAfter(1000, 1) << large << 30000 << QString() << 2;
    // Every read comes within the stall limit, the whole takes longer than it.
    QTest::newRow("reads slowly but steadily")
        << escpos::FaultMode::readSlowly(64 * 1024) << 256 * 1024 << 30000 << QString() << 1;
    // Bytes keep moving, but the job's deadline comes before the stall limit could.
    QTest::newRow("reads too slowly for the job's deadline")
        << escpos::FaultMode::readSlowly(64 * 1024) << large << 300
        << notReceived + QStringLiteral("se agotó el tiempo total de impresión (900 ms)") << 1;
}

void TestPrinterTransport::printerFaults()
{
    QFETCH(escpos::FaultMode, fault);
    QFETCH(int, documentBytes);
    QFETCH(int, jobBaseMs);
    QFETCH(QString, failure);
    QFETCH(int, connections);

    escpos::VirtualPrinter printer;
    QVERIFY2(printer.listen(), qPrintable(printer.errorString()));
    QVERIFY(printer.setFault(fault));
    QSignalSpy received(&printer, &escpos::VirtualPrinter::documentReceived);

    PrinterTransportOptions options;
    options.connectTimeout = 2s;
    options.retryPause = 10ms;
    options.writeStallTimeout = 3s;
    options.jobBaseTimeout = std::chrono::milliseconds(jobBaseMs);
    options.minimumBytesPerSecond = 10 * 1024 * 1024;
    const QByteArray document = documentOf(documentBytes);
    const PrinterConfig target{QStringLiteral("127.0.0.1"), printer.port(), PaperWidth::mm80,
                               QStringLiteral("Cocina")};

    auto outcome = std::make_shared<Outcome>();
    QCoro::Task<void> job = runJob(target, document, options, outcome);
    // The job's own deadline plus room for a loaded machine: a job that outlives it hangs.
    const int limit = int(options.jobTimeout(documentBytes).count()) + 10000;
    QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, limit);

    if (failure.isEmpty()) {
        QVERIFY2(!outcome->error, qPrintable(outcome->error.value_or(QString())));
        QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, 20000);
        QVERIFY(printer.documents().first() == document);
    } else {
        QVERIFY(outcome->error);
        const QString expected = failure.arg(printer.port());
        QVERIFY2(outcome->error->startsWith(expected), qPrintable(*outcome->error));
        // Whatever arrived is a piece: the printer took the cut as the end of a document.
        for (const QByteArray &piece : printer.documents())
            QVERIFY(piece.size() < document.size());
        // The till lets go of the printer as soon as the job fails.
        QTRY_COMPARE(connectionsHeldTo(printer.port()), 0);
    }
    QCOMPARE(printer.connectionCount(), connections);
}

QTEST_GUILESS_MAIN(TestPrinterTransport)
#include "test_printertransport.moc"
