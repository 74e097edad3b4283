/*
 * Finds printers by turning this machine's addresses into private /24 subnets and trying port 9100
 * on each host. Localhost is tried first; then each subnet is tried in batches whose tries run
 * together and are awaited in candidate order, so results keep that order. The address lister and
 * prober are injected, defaulting to the system interfaces and PrinterTransport::accepts.
 */
#include "services/printerdiscoveryservice.h"

#include "printing/printertransport.h"

#include <QDebug>
#include <QHostAddress>
#include <QNetworkInterface>

#include <vector>

namespace {

const QString kLocalHost = QStringLiteral("127.0.0.1");

bool isPrivate(const QStringList &parts)
{
    if (parts.at(0) == QLatin1String("192") && parts.at(1) == QLatin1String("168"))
        return true;
    if (parts.at(0) == QLatin1String("10"))
        return true;
    if (parts.at(0) == QLatin1String("172")) {
        const int second = parts.at(1).toInt(); // 0 when it is not a number
        return second >= 16 && second <= 31;
    }
    return false;
}

} // namespace

PrinterDiscoveryService::PrinterDiscoveryService()
    : PrinterDiscoveryService(&PrinterDiscoveryService::systemAddresses, &PrinterTransport::accepts)
{
}

PrinterDiscoveryService::PrinterDiscoveryService(AddressLister lister, Prober prober)
    : _lister(std::move(lister)), _prober(std::move(prober))
{
}

QStringList PrinterDiscoveryService::systemAddresses()
{
    QStringList addresses;
    for (const QHostAddress &address : QNetworkInterface::allAddresses())
        addresses.append(address.toString());
    return addresses;
}

QStringList PrinterDiscoveryService::_subredes(const QStringList &addresses)
{
    QStringList subnets;
    for (const QString &address : addresses) {
        const QStringList parts = address.split(QLatin1Char('.'));
        // Non-IPv4 text such as "fe80::1" splits into one part and is skipped; the size check also
        // guarantees isPrivate has the parts it reads.
        if (parts.size() != 4 || !isPrivate(parts))
            continue;
        const QString subnet = parts.mid(0, 3).join(QLatin1Char('.'));
        if (!subnets.contains(subnet))
            subnets.append(subnet);
    }
    return subnets;
}

QCoro::Task<QList<DiscoveredPrinter>>
PrinterDiscoveryService::buscar(std::function<void(int, int)> onProgress)
{
    const QStringList subnets = _subredes(_lister());
    // Localhost is outside this count: two subnets give 2 × 254 = 508, whether or not localhost
    // answers.
    const int total = static_cast<int>(subnets.size()) * kHostsPerSubnet;
    qDebug().noquote() << QStringLiteral("[DISCOVERY] Buscando impresoras en %1 direcciones").arg(total);

    QList<DiscoveredPrinter> found;
    if (co_await _prober(kLocalHost, kPort, kTryTimeout))
        found.append(DiscoveredPrinter{kLocalHost, kPort});

    // Batches never straddle two subnets: each subnet is 64 + 64 + 64 + 62 tries.
    int tried = 0;
    for (const QString &subnet : subnets) {
        for (int first = 1; first <= kHostsPerSubnet; first += kBatchSize) {
            // Hosts 1 to 254 go in steps of 64: the last batch starts at 193 and holds 254 - 193 +
            // 1 = 62.
            const int count = std::min(kBatchSize, kHostsPerSubnet - first + 1);
            QStringList batch;
            for (int host = first; host < first + count; ++host)
                batch.append(subnet + QLatin1Char('.') + QString::number(host));
            // Tasks start when called, so the whole batch is in flight before the first await.
            std::vector<QCoro::Task<bool>> tries;
            tries.reserve(static_cast<size_t>(count));
            for (const QString &address : batch)
                tries.push_back(_prober(address, kPort, kTryTimeout));
            for (int i = 0; i < count; ++i) {
                bool answered = false;
                try {
                    // Tries are awaited in batch order, so a slow early host delays the reporting
                    // of later ones but not their probing.
                    answered = co_await std::move(tries[static_cast<size_t>(i)]);
                } catch (const std::exception &) {
                    answered = false; // a try that breaks is a device that did not answer
                }
                if (answered)
                    found.append(DiscoveredPrinter{batch.at(i), kPort});
            }
            tried += count;
            // Progress reaches the total exactly after the last batch of the last subnet.
            if (onProgress)
                onProgress(tried, total);
        }
    }
    qDebug().noquote() << QStringLiteral("[DISCOVERY] %1 encontradas").arg(found.size());
    co_return found;
}
