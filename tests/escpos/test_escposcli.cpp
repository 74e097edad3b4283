/*
 * Runs the escpos-printer program at ESCPOS_PRINTER_PATH as a separate process and checks its
 * command line from the outside. One test keeps it listening on two loopback ports, sends the
 * hand-built kitchen ticket from EscposBytes over TCP, and reads the .bin, .txt and .png it saves.
 * The other tests use run() for one-shot calls: decoding a saved file, rejecting bad arguments
 * with exit code 2, and printing help.
 */
#include "escposbytes.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace EscposBytes;

class TestEscposCli : public QObject
{
    Q_OBJECT

private slots:
    void servesPortsAndSavesDocuments();
    void decodesASavedDocument();
    void rejectsBadArguments_data();
    void rejectsBadArguments();
    void helpExplainsTheOptions();

private:
    // Runs the program to completion (it must not listen) and returns its exit code.
    int run(const QStringList &arguments, QByteArray *out = nullptr, QByteArray *err = nullptr);
};

// Waits up to 30 s; a program still running is killed, and that, like a crash, returns -1, which
// no expected exit code matches.
int TestEscposCli::run(const QStringList &arguments, QByteArray *out, QByteArray *err)
{
    QProcess process;
    process.start(QStringLiteral(ESCPOS_PRINTER_PATH), arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (out)
        *out = process.readAllStandardOutput();
    if (err)
        *err = process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void TestEscposCli::servesPortsAndSavesDocuments()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    QProcess printer;
    // Two listeners on port 0 let the system pick free ports; only the first is named, and the
    // paper is 80.
    printer.start(QStringLiteral(ESCPOS_PRINTER_PATH),
                  {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--name"),
                   QStringLiteral("Cocina"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                   QStringLiteral("--out"), out.path(), QStringLiteral("--paper"), QStringLiteral("80")});
    QVERIFY(printer.waitForStarted());

    QByteArray output;
    // readAllStandardOutput drains the pipe, so the text is accumulated across calls before being
    // split into non-empty lines.
    const auto lines = [&] {
        output += printer.readAllStandardOutput();
        return QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    // Both startup lines must be read before connecting, since they carry the ports.
    QTRY_VERIFY_WITH_TIMEOUT(lines().size() >= 2, 20000);

    static const QRegularExpression started(
        QStringLiteral("^escpos-printer \"(.+)\" listening on 127\\.0\\.0\\.1:(\\d+), output in (.+)$"));
    const QStringList startLines = lines();
    const auto kitchen = started.match(startLines.at(0));
    const auto second = started.match(startLines.at(1));
    QVERIFY2(kitchen.hasMatch() && second.hasMatch(), qPrintable(startLines.join('\n')));
    QCOMPARE(kitchen.captured(1), QStringLiteral("Cocina"));
    QCOMPARE(kitchen.captured(3), QDir(out.path()).absoluteFilePath(QStringLiteral("Cocina")));
    // Without a name the port names the printer and its folder.
    QCOMPARE(second.captured(1), second.captured(2));
    QCOMPARE(second.captured(3), QDir(out.path()).absoluteFilePath(second.captured(2)));

    QTcpSocket socket;
    QSignalSpy disconnected(&socket, &QTcpSocket::disconnected);
    // Connects to the port captured from Cocina's startup line.
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(kitchen.captured(2).toUInt()));
    QVERIFY(socket.waitForConnected(10000));
    socket.write(kitchenTicket());
    socket.disconnectFromHost();
    // After the disconnect, a third line reports document 1 of Cocina.
    QTRY_VERIFY_WITH_TIMEOUT(lines().size() >= 3, 20000);
    QVERIFY2(lines().at(2).startsWith(QStringLiteral("\"Cocina\" documento 1: ")), qPrintable(lines().at(2)));

    const QDir folder(kitchen.captured(3));
    // Documents are numbered from 0001 in the printer's folder. The .bin must hold exactly the
    // bytes sent, and the .png must be 576 pixels wide.
    QFile bin(folder.filePath(QStringLiteral("0001.bin")));
    QVERIFY(bin.open(QIODevice::ReadOnly));
    QCOMPARE(bin.readAll(), kitchenTicket());
    QVERIFY(QFile::exists(folder.filePath(QStringLiteral("0001.txt"))));
    QCOMPARE(QImage(folder.filePath(QStringLiteral("0001.png"))).width(), 576);

    printer.terminate();
    QVERIFY(printer.waitForFinished(10000));
}

void TestEscposCli::decodesASavedDocument()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString binPath = dir.filePath(QStringLiteral("0001.bin"));
    QFile bin(binPath);
    QVERIFY(bin.open(QIODevice::WriteOnly));
    // Extra bytes after the ticket: decoding must still exit with 0, but it writes a line with
    // "aviso: " to stderr.
    bin.write(kitchenTicket() + "\x1b\x07");
    bin.close();
    const QString pngPath = dir.filePath(QStringLiteral("0001.png"));

    QByteArray out;
    QByteArray err;
    QCOMPARE(run({QStringLiteral("--decode"), binPath, QStringLiteral("--png"), pngPath}, &out, &err), 0);
    const QString text = QString::fromUtf8(out);
    // The heading appears after 18 spaces, the item's name after its count, and the cut as
    // "[corte]".
    QVERIFY2(text.contains(QString(18, ' ') + QStringLiteral("COCINA\n")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("2x      CROQUETAS DE JAMÓN\n")));
    QVERIFY(text.contains(QStringLiteral("[corte]")));
    QVERIFY2(QString::fromUtf8(err).contains(QStringLiteral("aviso: ")), err.constData());
    QCOMPARE(QImage(pngPath).width(), 576);
}

void TestEscposCli::rejectsBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    // Each row must end with exit code 2 and a stderr message that names the offending option or,
    // for decode, the missing path.
    QTest::newRow("non-loopback address")
        << QStringList{"--listen", "0.0.0.0:0"} << QStringLiteral("--allow-remote");
    QTest::newRow("port out of range")
        << QStringList{"--listen", "127.0.0.1:70000"} << QStringLiteral("--listen");
    QTest::newRow("unknown paper") << QStringList{"--paper", "70"} << QStringLiteral("--paper");
    QTest::newRow("unknown fault") << QStringList{"--fault", "explode"} << QStringLiteral("--fault");
    QTest::newRow("close-after without bytes")
        << QStringList{"--fault", "close-after=0"} << QStringLiteral("--fault");
    QTest::newRow("more names than ports")
        << QStringList{"--listen", "127.0.0.1:0", "--name", "A", "--name", "B"} << QStringLiteral("--name");
    QTest::newRow("missing decode file")
        << QStringList{"--decode", "/nonexistent/0001.bin"} << QStringLiteral("/nonexistent/0001.bin");
}

void TestEscposCli::rejectsBadArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    QByteArray err;
    QCOMPARE(run(arguments, nullptr, &err), 2);
    QVERIFY2(QString::fromUtf8(err).contains(message), err.constData());
}

void TestEscposCli::helpExplainsTheOptions()
{
    QByteArray out;
    QCOMPARE(run({QStringLiteral("--help")}, &out), 0);
    const QString help = QString::fromUtf8(out);
    // The help must name every option and both parameterised fault forms.
    for (const char *option : {"--listen", "--name", "--out", "--paper", "--fault", "--decode", "--png",
                               "--allow-remote", "close-after=N", "slow=BPS"})
        QVERIFY2(help.contains(QLatin1String(option)), option);
    QVERIFY(help.contains(QStringLiteral("Uso:")));
}

QTEST_MAIN(TestEscposCli)
#include "test_escposcli.moc"
