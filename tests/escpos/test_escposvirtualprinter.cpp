/*
 * Runs escpos::VirtualPrinter on a loopback port and drives it with QTcpSocket clients. The cases
 * check that documents arrive whole and that connections and failed attempts are counted. They
 * also check each fault mode as it is set: refusing, closing after some bytes, hanging without
 * reading, and reading slowly. The last case checks the numbered .bin, .txt and .png files written
 * to an output folder. The printer shares the test's event loop, so each case waits with
 * QSignalSpy or the QTRY_ macros instead of blocking.
 */
#include "escposbytes.h"

#include <escpos/virtualprinter.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace EscposBytes;

namespace {

// Connects to the printer on loopback and waits until the connection is up.
bool connectTo(QTcpSocket &socket, quint16 port)
{
    QSignalSpy connected(&socket, &QTcpSocket::connected);
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    // Checking the state first covers a connection that is already up, where waiting for the
    // signal could time out.
    return socket.state() == QAbstractSocket::ConnectedState || connected.wait();
}

// One document the way the till sends it: connect, write everything, close.
bool sendDocument(quint16 port, const QByteArray &bytes)
{
    QTcpSocket socket;
    if (!connectTo(socket, port))
        return false;
    socket.write(bytes);
    QSignalSpy disconnected(&socket, &QTcpSocket::disconnected);
    // disconnectFromHost sends any bytes still queued before it closes, so the whole document goes
    // out first.
    socket.disconnectFromHost();
    return socket.state() == QAbstractSocket::UnconnectedState || disconnected.wait(10000);
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, '\0');
    // The seed is fixed, so calls of the same size always return the same bytes.
    QRandomGenerator random(7);
    for (char &byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

} // namespace

class TestVirtualPrinter : public QObject
{
    Q_OBJECT

private slots:
    void documentIsReceivedWhole();
    void refuseRejectsConnectionsUntilNormal();
    void closeAfterRecordsAFailedAttemptThenKeepsTheRetry();
    void acceptAndHangNeverReads();
    void readSlowlyStillReceivesEverything();
    void outputFolderKeepsNumberedFiles();
};

void TestVirtualPrinter::documentIsReceivedWhole()
{
    escpos::VirtualPrinter printer;
    QVERIFY2(printer.listen(), qPrintable(printer.errorString()));
    QVERIFY(printer.port() != 0);
    QSignalSpy received(&printer, &escpos::VirtualPrinter::documentReceived);

    // Large enough to arrive in many reads.
    const QByteArray ticket = kitchenTicket() + raster(72, 2000, randomBytes(72 * 2000)) + "\x1d\x56\x30";
    QVERIFY(sendDocument(printer.port(), ticket));
    QTRY_VERIFY(received.count() >= 1);

    // The signal's first argument is the document's index, 0 here, and decoded(0) uses the same
    // index.
    QCOMPARE(received.first().first().toInt(), 0);
    QCOMPARE(printer.documents(), QList<QByteArray>{ticket});
    const escpos::Document document = printer.decoded(0);
    // One cut comes from the kitchen ticket and one from the trailing GS V.
    QCOMPARE(document.cutCount(), 2);
    QCOMPARE(document.images().size(), 1);
    QCOMPARE(document.images().first().height(), 2000);

    // A connection test sends nothing: counted, but not a document.
    QTcpSocket probe;
    QVERIFY(connectTo(probe, printer.port()));
    probe.disconnectFromHost();
    QTRY_COMPARE(printer.connectionCount(), 2);
    // Proves an absence: no document may follow the probe in this time.
    QTest::qWait(200);
    QCOMPARE(received.size(), 1);
    QCOMPARE(printer.documentCount(), 1);

    // clear() empties the documents and also resets the connection count.
    printer.clear();
    QCOMPARE(printer.documentCount(), 0);
    QCOMPARE(printer.connectionCount(), 0);
}

void TestVirtualPrinter::refuseRejectsConnectionsUntilNormal()
{
    escpos::VirtualPrinter printer;
    QVERIFY(printer.listen());
    const quint16 port = printer.port();
    // Refusing stops the printer listening, so connections to the port are refused by the system.
    QVERIFY(printer.setFault(escpos::FaultMode::refuse()));
    QVERIFY(!printer.isListening());

    QTcpSocket socket;
    QSignalSpy failed(&socket, &QTcpSocket::errorOccurred);
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    QTRY_VERIFY(failed.count() >= 1);
    QCOMPARE(socket.error(), QAbstractSocket::ConnectionRefusedError);

    // Going back to normal listens again on the same port, so a client can reconnect without new
    // settings.
    QVERIFY2(printer.setFault(escpos::FaultMode::normal()), qPrintable(printer.errorString()));
    QVERIFY(printer.isListening());
    QCOMPARE(printer.port(), port);
    QSignalSpy received(&printer, &escpos::VirtualPrinter::documentReceived);
    QVERIFY(sendDocument(port, kitchenTicket()));
    QTRY_VERIFY(received.count() >= 1);
    QCOMPARE(printer.documents(), QList<QByteArray>{kitchenTicket()});
    QCOMPARE(printer.connectionCount(), 1);
}

void TestVirtualPrinter::closeAfterRecordsAFailedAttemptThenKeepsTheRetry()
{
    escpos::VirtualPrinter printer;
    QVERIFY(printer.listen());
    printer.setFault(escpos::FaultMode::closeAfter(10, 1));
    QSignalSpy failed(&printer, &escpos::VirtualPrinter::attemptFailed);
    QSignalSpy received(&printer, &escpos::VirtualPrinter::documentReceived);
    const QByteArray document = start() + "Mesa 5: 2x CROQUETAS\n" + "\x1d\x56\x30";

    QTcpSocket first;
    QVERIFY(connectTo(first, printer.port()));
    first.write(document);
    QTRY_VERIFY(failed.count() >= 1);
    // Only the 10 bytes read before the close are kept, and they are kept as a failed attempt, not
    // as a document.
    QCOMPARE(printer.failedAttempts(), QList<QByteArray>{document.left(10)});
    QCOMPARE(printer.documentCount(), 0);
    // The fault covered one connection; the printer is back to normal.
    QCOMPARE(printer.fault().kind, escpos::FaultMode::Normal);

    QVERIFY(sendDocument(printer.port(), document));
    QTRY_VERIFY(received.count() >= 1);
    QCOMPARE(printer.documents(), QList<QByteArray>{document});
    QCOMPARE(failed.size(), 1);
    // Both the failed connection and the retry count as connections.
    QCOMPARE(printer.connectionCount(), 2);
}

void TestVirtualPrinter::acceptAndHangNeverReads()
{
    escpos::VirtualPrinter printer;
    QVERIFY(printer.listen());
    printer.setFault(escpos::FaultMode::acceptAndHang());
    QSignalSpy received(&printer, &escpos::VirtualPrinter::documentReceived);

    QTcpSocket socket;
    QVERIFY(connectTo(socket, printer.port()));
    QTRY_COMPARE(printer.connectionCount(), 1);
    // More than the kernel buffers on both sides can hold (4 MB for the sender on Linux).
    QSignalSpy written(&socket, &QTcpSocket::bytesWritten);
    QSignalSpy disconnected(&socket, &QTcpSocket::disconnected);
    socket.write(QByteArray(8 * 1024 * 1024, 'x'));
    socket.disconnectFromHost();

    // Writing stops once the buffers are full, and stays stopped.
    QElapsedTimer clock;
    clock.start();
    // Each wait allows 400 ms for progress, and the loop gives up after 30 s in total. It stops at
    // the first 400 ms window in which nothing was written.
    while (written.wait(400) && clock.elapsed() < 30000)
        written.clear();
    QVERIFY(socket.bytesToWrite() > 0);
    // The close waits behind the bytes not yet sent, so no disconnect arrives.
    QCOMPARE(socket.state(), QAbstractSocket::ClosingState);
    QCOMPARE(disconnected.size(), 0);
    QCOMPARE(received.size(), 0);
    QCOMPARE(printer.failedAttempts().size(), 0);
}

void TestVirtualPrinter::readSlowlyStillReceivesEverything()
{
    escpos::VirtualPrinter printer;
    QVERIFY(printer.listen());
    printer.setFault(escpos::FaultMode::readSlowly(40000));
    QSignalSpy received(&printer, &escpos::VirtualPrinter::documentReceived);
    const QByteArray document = randomBytes(20000);

    QElapsedTimer clock;
    clock.start();
    QTcpSocket socket;
    QVERIFY(connectTo(socket, printer.port()));
    socket.write(document);
    socket.disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(received.count() >= 1, 10000);

    // 20000 bytes at 40000 bytes per second take at least half a second.
    QVERIFY2(clock.elapsed() >= 450, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(printer.documents(), QList<QByteArray>{document});
}

void TestVirtualPrinter::outputFolderKeepsNumberedFiles()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir dir(root.filePath(QStringLiteral("Cocina")));
    QVERIFY(QDir().mkpath(dir.path()));
    // Numbering carries on after what an earlier run left.
    QFile earlier(dir.filePath(QStringLiteral("0007.bin")));
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.close();

    escpos::VirtualPrinter printer;
    printer.setPaperMm(80);
    QVERIFY(printer.setOutputDir(dir.path()));
    QVERIFY(printer.listen());
    QSignalSpy received(&printer, &escpos::VirtualPrinter::documentReceived);
    QVERIFY(sendDocument(printer.port(), kitchenTicket()));
    QTRY_VERIFY(received.count() >= 1);

    // The next number after 0007 is 0008. The base path has no extension, and the .bin, .txt and
    // .png files all share it.
    QCOMPARE(printer.lastOutputBase(), dir.filePath(QStringLiteral("0008")));
    QFile bin(dir.filePath(QStringLiteral("0008.bin")));
    QVERIFY(bin.open(QIODevice::ReadOnly));
    QCOMPARE(bin.readAll(), kitchenTicket());
    QFile text(dir.filePath(QStringLiteral("0008.txt")));
    QVERIFY(text.open(QIODevice::ReadOnly));
    const QString rendered = QString::fromUtf8(text.readAll());
    // The .txt holds the grid text that the decoder gives, so the centred heading has 18 leading
    // spaces.
    QVERIFY2(rendered.contains(QString(18, ' ') + QStringLiteral("COCINA\n")), qPrintable(rendered));
    QVERIFY(rendered.contains(QStringLiteral("2x      CROQUETAS DE JAMÓN\n")));
    const QImage paper(dir.filePath(QStringLiteral("0008.png")));
    // setPaperMm(80) makes the PNG 576 dots wide.
    QCOMPARE(paper.width(), 576);
}

QTEST_MAIN(TestVirtualPrinter)
#include "test_escposvirtualprinter.moc"
