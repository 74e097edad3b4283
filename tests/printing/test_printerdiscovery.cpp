/*
 * Tests PrinterDiscoveryService in two parts: how it picks private /24 subnets from interface
 * addresses, and how buscar scans them with an injected interface lister and prober, reporting
 * progress and collecting the addresses that answer. FakeNetwork stands in for the network, so the
 * scan's order, batch size and concurrency can be counted. A last test runs
 * PrinterTransport::accepts against real loopback sockets. await drives each coroutine to its
 * result.
 */
#include "await.h"
#include "printing/printertransport.h"
#include "services/printerdiscoveryservice.h"

#include <QCoro/QCoroTimer>
#include <QSet>
#include <QTcpServer>
#include <QTest>

#include <stdexcept>

using namespace std::chrono_literals;

namespace {

// Answers from a fixed set of addresses, after a short wait so that tries overlap as real
// ones do; records every address tried and the most tries in flight at once. Nothing is
// ever connected to.
struct FakeNetwork
{
    // These addresses answer as printers; any other address answers false.
    QSet<QString> printers;
    QStringList tried;
    // inFlight counts probes between their start and the end of their sleep, and mostInFlight
    // keeps its peak.
    int inFlight = 0;
    int mostInFlight = 0;

    // The returned coroutine captures this, so the FakeNetwork must outlive every probe the
    // service starts.
    PrinterDiscoveryService::Prober prober()
    {
        return [this](QString address, quint16 port, std::chrono::milliseconds timeout) -> QCoro::Task<bool> {
            // Any other port or time-out throws, so every scan test also checks that the service
            // probes port 9100 with 400 ms.
            if (port != 9100 || timeout != 400ms)
                throw std::logic_error("unexpected port or time-out");
            tried.append(address);
            mostInFlight = std::max(mostInFlight, ++inFlight);
            // The sleep makes probes started together overlap, so mostInFlight shows how many the
            // service runs at once.
            co_await QCoro::sleepFor(1ms);
            --inFlight;
            co_return printers.contains(address);
        };
    }
};

} // namespace

class TestPrinterDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void subnets_data();
    void subnets();
    void scansBothSubnetsInBatches();
    void noPrivateAddressTriesOnlyThisMachine();
    void failsWhenInterfacesCannotBeListed();
    void realTryAgainstLoopback();
};

void TestPrinterDiscovery::subnets_data()
{
    // Only 10.x, 172.16–172.31 and 192.168 addresses count. Each one gives its first three parts,
    // listed once, in order of first appearance.
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QStringList>("subnets");
    QTest::newRow("two private ranges")
        << QStringList{"192.168.1.20", "10.0.0.5"} << QStringList{"192.168.1", "10.0.0"};
    QTest::newRow("same /24 once") << QStringList{"192.168.1.20", "192.168.1.77"} << QStringList{"192.168.1"};
    // The 172 range is private only from 16 to 31 in the second part, so 172.15 is dropped.
    QTest::newRow("172.15 is public, 172.31 private")
        << QStringList{"172.15.0.4", "172.31.0.4", "172.16.9.9"} << QStringList{"172.31.0", "172.16.9"};
    QTest::newRow("loopback, link-local, IPv6 and public skipped")
        << QStringList{"127.0.0.1", "169.254.3.4", "fe80::1%eth0", "::1", "8.8.8.8", "192.169.1.1"}
        << QStringList{};
    // A second part that isn't a number is skipped rather than making the call fail.
    QTest::newRow("172 with a second part that is not a number") << QStringList{"172.x.0.1"} << QStringList{};
    QTest::newRow("order of first appearance")
        << QStringList{"10.1.2.3", "192.168.0.9", "10.1.2.200"} << QStringList{"10.1.2", "192.168.0"};
}

void TestPrinterDiscovery::subnets()
{
    QFETCH(QStringList, addresses);
    QFETCH(QStringList, subnets);
    QCOMPARE(PrinterDiscoveryService::_subredes(addresses), subnets);
}

void TestPrinterDiscovery::scansBothSubnetsInBatches()
{
    FakeNetwork network;
    network.printers = {QStringLiteral("127.0.0.1"), QStringLiteral("192.168.1.30"),
                        QStringLiteral("10.0.0.254"), QStringLiteral("10.0.0.1")};
    // The two IPv4 interfaces give the subnets 192.168.1 and 10.0.0; the IPv6 address is ignored.
    PrinterDiscoveryService service(
        [] {
            return QStringList{"192.168.1.20", "10.0.0.5", "fe80::2"};
        },
        network.prober());

    QList<QPair<int, int>> progress;
    const QList<DiscoveredPrinter> found = await(
        service.buscar([&progress](int tried, int total) { progress.append(qMakePair(tried, total)); }));

    QCOMPARE(found, (QList<DiscoveredPrinter>{{QStringLiteral("127.0.0.1"), 9100},
                                              {QStringLiteral("192.168.1.30"), 9100},
                                              {QStringLiteral("10.0.0.1"), 9100},
                                              {QStringLiteral("10.0.0.254"), 9100}}));
    QList<QPair<int, int>> expected;
    // The total of 508 is 2 × 254 subnet addresses and does not count loopback. Batches don't
    // cross subnets: 254 = 3 × 64 + 62, so the first subnet reports 64, 128, 192 and 254 before
    // the second starts at 318.
    for (const int tried : {64, 128, 192, 254, 318, 382, 446, 508})
        expected.append(qMakePair(tried, 508));
    QCOMPARE(progress, expected);

    // There are 509 tries: loopback plus 254 per subnet, including the machine's own addresses
    // such as 192.168.1.20.
    QCOMPARE(network.tried.size(), 509);
    QCOMPARE(network.tried.first(), QStringLiteral("127.0.0.1"));
    QCOMPARE(network.tried.at(1), QStringLiteral("192.168.1.1"));
    QCOMPARE(network.tried.at(254), QStringLiteral("192.168.1.254"));
    QCOMPARE(network.tried.at(255), QStringLiteral("10.0.0.1"));
    QCOMPARE(network.tried.last(), QStringLiteral("10.0.0.254"));
    // The peak shows that at most one batch of 64 probes is in flight at a time.
    QCOMPARE(network.mostInFlight, 64);
}

void TestPrinterDiscovery::noPrivateAddressTriesOnlyThisMachine()
{
    FakeNetwork network;
    PrinterDiscoveryService service(
        [] {
            return QStringList{"83.44.10.2", "169.254.0.7"};
        },
        network.prober());
    int reports = 0;
    // With no private subnet, only loopback is probed, and the progress callback is never called
    // even though that probe ran.
    const QList<DiscoveredPrinter> found = await(service.buscar([&reports](int, int) { ++reports; }));
    QVERIFY(found.isEmpty());
    QCOMPARE(reports, 0);
    QCOMPARE(network.tried, QStringList{QStringLiteral("127.0.0.1")});
}

void TestPrinterDiscovery::failsWhenInterfacesCannotBeListed()
{
    FakeNetwork network;
    PrinterDiscoveryService service([]() -> QStringList { throw std::runtime_error("sin interfaces"); },
                                    network.prober());
    // The lister's exception comes out of buscar through await. It is thrown before even loopback
    // is probed, and buscar is called with its default callback.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(service.buscar()));
    QVERIFY(network.tried.isEmpty());
}

void TestPrinterDiscovery::realTryAgainstLoopback()
{
    QTcpServer listening;
    // listen() with no port lets the system pick a free one, which serverPort() reads back.
    QVERIFY(listening.listen(QHostAddress::LocalHost));
    QVERIFY(await(PrinterTransport::accepts(QStringLiteral("127.0.0.1"), listening.serverPort(), 400ms)));

    // Listening and then closing gives a port on which nothing accepts, so the same probe must now
    // report false.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    QVERIFY(!await(PrinterTransport::accepts(QStringLiteral("127.0.0.1"), closedPort, 400ms)));
}

QTEST_GUILESS_MAIN(TestPrinterDiscovery)
#include "test_printerdiscovery.moc"
