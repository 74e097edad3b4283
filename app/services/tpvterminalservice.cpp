/*
 * Keeps the process-wide terminal state: the list fetched from the back office, and the current
 * terminal id, which is stored in QSettings and read lazily when first needed. Requests call
 * AuthHttpClient::instance() on every call rather than holding a reference, so they follow the
 * client of the moment. ensureTerminal() ties the pieces together: it reads the stored id,
 * refreshes the list, then chooses or clears the current terminal through setCurrentTerminal().
 * The printer helpers pass the current terminal's printer ids to PrinterRouting.
 */
#include "services/tpvterminalservice.h"

#include "core/errors.h"
#include "core/json.h"
#include "models/printerrouting.h"
#include "services/authhttpclient.h"
#include "services/recordreplies.h"

#include <QJsonArray>
#include <QSettings>

#include <memory>
#include <vector>

namespace {

const QString kTerminals = QStringLiteral("/api/tpv/terminals");

std::unique_ptr<TpvTerminalService> &sharedService()
{
    // Created lazily by instance(), and emptied by resetForTests() so that the next instance()
    // builds a fresh one.
    static std::unique_ptr<TpvTerminalService> service;
    return service;
}

} // namespace

TpvTerminalService &TpvTerminalService::instance()
{
    auto &service = sharedService();
    if (!service)
        service.reset(new TpvTerminalService());
    return *service;
}

void TpvTerminalService::resetForTests()
{
    // A call of the old instance may still be under way (a screen that closes does not cancel
    // the terminal check it started): it ends on the old object, kept until exit, never on
    // freed memory.
    static std::vector<std::unique_ptr<TpvTerminalService>> retired;
    if (sharedService())
        retired.push_back(std::move(sharedService()));
}

QList<TpvTerminal> TpvTerminalService::activeTerminals() const
{
    QList<TpvTerminal> active;
    // Keeps the list order and drops inactive terminals.
    for (const TpvTerminal &terminal : _terminals) {
        if (terminal.active)
            active.append(terminal);
    }
    return active;
}

bool TpvTerminalService::hasMultiple() const
{
    return activeTerminals().size() > 1;
}

std::optional<TpvTerminal> TpvTerminalService::currentTerminal() const
{
    if (!_currentId)
        return std::nullopt;
    // Searches the whole list, inactive terminals included, so a terminal deactivated after being
    // chosen is still found.
    for (const TpvTerminal &terminal : _terminals) {
        if (terminal.id == *_currentId)
            return terminal;
    }
    return std::nullopt;
}

bool TpvTerminalService::tpvTieneImpresoras() const
{
    const auto terminal = currentTerminal();
    return terminal && !terminal->printerIds.isEmpty();
}

QList<ThermalPrinter> TpvTerminalService::impresorasDelTpv(const QList<ThermalPrinter> &printers) const
{
    const auto terminal = currentTerminal();
    // With no current terminal, an empty id list goes to PrinterRouting: the same case as a
    // terminal that lists no printers.
    return PrinterRouting(printers, terminal ? terminal->printerIds : QList<qint64>{}).usable();
}

std::optional<ThermalPrinter> TpvTerminalService::impresoraUnica(const QList<ThermalPrinter> &printers) const
{
    const auto terminal = currentTerminal();
    return PrinterRouting(printers, terminal ? terminal->printerIds : QList<qint64>{}).fallback();
}

QCoro::Task<QList<TpvTerminal>> TpvTerminalService::list()
{
    const HttpResponse response =
        co_await AuthHttpClient::instance().request(QStringLiteral("GET"), kTerminals);
    // Any status but 200 throws the fixed kListFailed text, not the server's message. The held
    // list and its signal are left untouched.
    if (response.statusCode != 200)
        throw ServiceError(kListFailed);
    _terminals = RecordReplies::list<TpvTerminal>(response.rawBody);
    emit terminalsChanged();
    // A copy: co_return moves from what it is given, and the held list must stay.
    co_return QList<TpvTerminal>(_terminals);
}

void TpvTerminalService::_loadFromPrefs()
{
    // QSettings reads synchronously, so the one read of the run is done by its first caller
    // before anyone else can ask.
    if (_loadedFromPrefs)
        return;
    // The flag is set before reading, so a store that fails to open is not retried this run and
    // the current id stays as it was.
    _loadedFromPrefs = true;
    const QSettings settings;
    if (settings.status() != QSettings::NoError)
        return;
    const QVariant stored = settings.value(kSettingsKey);
    // A missing key clears the current id, and so does a stored value that is not a number.
    if (!stored.isValid()) {
        _setCurrentId(std::nullopt);
        return;
    }
    bool ok = false;
    const qint64 id = stored.toLongLong(&ok);
    _setCurrentId(ok ? std::optional<qint64>(id) : std::nullopt);
}

void TpvTerminalService::_setCurrentId(std::optional<qint64> id)
{
    // Emits only on a real change, so repeated loads or sets of the same id signal nothing.
    if (_currentId == id)
        return;
    _currentId = id;
    emit currentTerminalIdChanged();
}

QCoro::Task<std::optional<qint64>> TpvTerminalService::terminalIdForRequests()
{
    _loadFromPrefs();
    co_return std::optional<qint64>(_currentId);
}

QCoro::Task<void> TpvTerminalService::setCurrentTerminal(std::optional<qint64> id)
{
    // A choice made before the stored one was read must not be overwritten by that read.
    _loadedFromPrefs = true;
    _setCurrentId(id);
    QSettings settings;
    // None removes the key, so the next run finds no stored value and starts without a terminal.
    if (id)
        settings.setValue(kSettingsKey, *id);
    else
        settings.remove(kSettingsKey);
    settings.sync();
    co_return;
}

QCoro::Task<std::optional<TpvTerminal>> TpvTerminalService::ensureTerminal()
{
    _loadFromPrefs();
    co_await list();
    const QList<TpvTerminal> active = activeTerminals();
    // Worked cases: active [4] sets and returns 4 whatever was stored. Active [4, 9] with 9 stored
    // returns 9 without writing. With 3 stored and terminal 3 inactive or missing, the choice is
    // cleared.
    if (active.size() == 1) {
        co_await setCurrentTerminal(active.first().id);
        co_return active.first();
    }
    if (_currentId) {
        for (const TpvTerminal &terminal : active) {
            if (terminal.id == *_currentId)
                co_return terminal;
        }
    }
    co_await setCurrentTerminal(std::nullopt);
    co_return std::nullopt;
}

QByteArray TpvTerminalService::saveBody(const QString &name, const QList<qint64> &printerIds,
                                        std::optional<qint64> sortOrder, std::optional<qint64> ticketSeriesId)
{
    // printerIds is always sent, as an empty array when no printer is given, while sortOrder is
    // left out when not given.
    QJsonArray ids;
    for (const qint64 id : printerIds)
        ids.append(id);
    OrderedJsonObject body;
    body.add(QStringLiteral("name"), name);
    if (ticketSeriesId)
        body.add(QStringLiteral("ticketSeriesId"), QJsonValue(*ticketSeriesId));
    else
        body.addNull(QStringLiteral("ticketSeriesId"));
    body.add(QStringLiteral("printerIds"), ids);
    if (sortOrder)
        body.add(QStringLiteral("sortOrder"), QJsonValue(*sortOrder));
    return body.toJson();
}

QCoro::Task<TpvTerminal> TpvTerminalService::save(std::optional<qint64> id, QString name,
                                                  QList<qint64> printerIds, std::optional<qint64> sortOrder,
                                                  std::optional<qint64> ticketSeriesId)
{
    const QByteArray body = saveBody(name, printerIds, sortOrder, ticketSeriesId);
    // An id selects an update by PUT on the item; without one, the terminal is created by POST on
    // the collection.
    const QString method = id ? QStringLiteral("PUT") : QStringLiteral("POST");
    const QString path = id ? kTerminals + QLatin1Char('/') + QString::number(*id) : kTerminals;
    const HttpResponse response = co_await AuthHttpClient::instance().request(method, path, body);
    RecordReplies::requireStatus(response, {200, 201}, QStringLiteral("No se pudo guardar el TPV."));
    co_return RecordReplies::one<TpvTerminal>(response.rawBody);
}

std::optional<QString> TpvTerminalService::deactivationRefusal(const TpvTerminal &terminal)
{
    // Only an open session refuses; every other terminal gives none, inactive ones included.
    if (!terminal.hasOpenSession)
        return std::nullopt;
    // The back office's words for the same refusal.
    return QStringLiteral("La caja de «%1» está abierta: ciérrala antes de desactivar el TPV.")
        .arg(terminal.name);
}

QCoro::Task<void> TpvTerminalService::deactivate(qint64 id)
{
    const HttpResponse response = co_await AuthHttpClient::instance().request(
        QStringLiteral("POST"), kTerminals + QStringLiteral("/%1/deactivate").arg(id));
    RecordReplies::requireStatus(response, {200}, QStringLiteral("No se pudo desactivar el TPV."));
}
