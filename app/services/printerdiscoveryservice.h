#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

// A device that accepted a connection on the raw printing port.
struct DiscoveredPrinter
{
    QString ip;
    int port = 9100;

    friend bool operator==(const DiscoveredPrinter &, const DiscoveredPrinter &) = default;
};

// Looks for printers on the private /24 subnets of this machine's own addresses by trying
// port 9100 on every host address (.1 to .254), 64 at a time within each subnet.
class PrinterDiscoveryService
{
public:
    static constexpr quint16 kPort = 9100;
    static constexpr int kBatchSize = 64;
    static constexpr int kHostsPerSubnet = 254;
    static constexpr std::chrono::milliseconds kTryTimeout{400};

    // Text forms of every address of every interface; throws when they cannot be listed.
    using AddressLister = std::function<QStringList()>;
    // Whether `address`:`port` accepts a connection within the time-out. Never throws.
    using Prober = std::function<QCoro::Task<bool>(QString address, quint16 port, std::chrono::milliseconds)>;

    // The machine's interfaces and real TCP connections.
    PrinterDiscoveryService();
    PrinterDiscoveryService(AddressLister lister, Prober prober);

    // 127.0.0.1 first (not counted), then every candidate in batches; `onProgress(tried,
    // total)` after each batch. Completes with the addresses that answered, in candidate
    // order. Fails only when the interfaces cannot be listed.
    QCoro::Task<QList<DiscoveredPrinter>> buscar(std::function<void(int, int)> onProgress = {});

    // The private /24 subnets ("192.168.1") of `addresses`, first seen first, no repeats.
    static QStringList _subredes(const QStringList &addresses);

    static QStringList systemAddresses();

private:
    AddressLister _lister;
    Prober _prober;
};
