/*
 * Manages cash-register sessions under /api/tpv/cash-sessions through an AuthHttpClient. Every
 * call first asks TpvTerminalService for the terminal id. Reads send it as a query parameter and
 * writes put it in the JSON body. Replies are checked with RecordReplies::requireStatus and parsed
 * from rawBody into CashSession or SuggestedOpeningCash.
 */
#include "services/cashsessionservice.h"

#include "core/errors.h"
#include "core/json.h"
#include "services/authhttpclient.h"
#include "services/recordreplies.h"
#include "services/tpvterminalservice.h"

namespace {

const QString kSessions = QStringLiteral("/api/tpv/cash-sessions");

} // namespace

// The default uses the shared client. The other constructor keeps a reference, so the given client
// must outlive the service.
CashSessionService::CashSessionService() : CashSessionService(AuthHttpClient::instance()) {}

CashSessionService::CashSessionService(AuthHttpClient &client) : _client(client) {}

// The terminal id is appended as the only query parameter. For example, terminal 7 gives
// "/api/tpv/cash-sessions?terminalId=7"; with no terminal the path is unchanged.
QString CashSessionService::readPath(const QString &path, std::optional<qint64> terminalId)
{
    return terminalId ? path + QStringLiteral("?terminalId=%1").arg(*terminalId) : path;
}

// openingCash is always sent, as null when not given, while terminalId is left out entirely when
// absent. For example, cash 50, empty notes and no terminal give only openingCash 50 and
// openingNotes "".
QByteArray CashSessionService::openBody(std::optional<double> openingCash, const QString &openingNotes,
                                        std::optional<qint64> terminalId)
{
    OrderedJsonObject body;
    if (openingCash)
        body.add(QStringLiteral("openingCash"), *openingCash);
    else
        body.addNull(QStringLiteral("openingCash"));
    body.add(QStringLiteral("openingNotes"), openingNotes);
    if (terminalId)
        body.add(QStringLiteral("terminalId"), QJsonValue(*terminalId));
    return body.toJson();
}

// Unlike the opening body, the counted cash is required and always sent as a number; terminalId is
// still omitted when absent.
QByteArray CashSessionService::closeBody(double countedCash, const QString &closingNotes,
                                         std::optional<qint64> terminalId)
{
    OrderedJsonObject body;
    body.add(QStringLiteral("countedCash"), countedCash);
    body.add(QStringLiteral("closingNotes"), closingNotes);
    if (terminalId)
        body.add(QStringLiteral("terminalId"), QJsonValue(*terminalId));
    return body.toJson();
}

QCoro::Task<QList<CashSession>> CashSessionService::listSessions()
{
    const auto terminalId = co_await TpvTerminalService::instance().terminalIdForRequests();
    const HttpResponse response =
        co_await _client.request(QStringLiteral("GET"), readPath(kSessions, terminalId));
    // The closings are the owner's: a till without that reach has none to show.
    if (response.statusCode == 403)
        co_return QList<CashSession>{};
    RecordReplies::requireStatus(response, {200}, QStringLiteral("No se pudo cargar el histórico de caja."));
    co_return RecordReplies::list<CashSession>(response.rawBody);
}

QCoro::Task<std::optional<CashSession>> CashSessionService::getOpenSession()
{
    const auto terminalId = co_await TpvTerminalService::instance().terminalIdForRequests();
    const HttpResponse response = co_await _client.request(
        QStringLiteral("GET"), readPath(kSessions + QStringLiteral("/open"), terminalId));
    // 204 means there is no open session and returns nullopt, before the 200 check would reject
    // it.
    if (response.statusCode == 204)
        co_return std::nullopt;
    RecordReplies::requireStatus(response, {200}, QStringLiteral("No se pudo consultar la caja."));
    co_return RecordReplies::one<CashSession>(response.rawBody);
}

QCoro::Task<SuggestedOpeningCash> CashSessionService::getSuggestedOpeningCash()
{
    const auto terminalId = co_await TpvTerminalService::instance().terminalIdForRequests();
    const HttpResponse response = co_await _client.request(
        QStringLiteral("GET"), readPath(kSessions + QStringLiteral("/suggested-opening-cash"), terminalId));
    RecordReplies::requireStatus(response, {200},
                                 QStringLiteral("No se pudo calcular el efectivo inicial sugerido."));
    co_return RecordReplies::one<SuggestedOpeningCash>(response.rawBody);
}

QCoro::Task<CashSession> CashSessionService::openSession(std::optional<double> openingCash,
                                                         QString openingNotes)
{
    const auto terminalId = co_await TpvTerminalService::instance().terminalIdForRequests();
    const HttpResponse response =
        co_await _client.request(QStringLiteral("POST"), kSessions + QStringLiteral("/open"),
                                 openBody(openingCash, openingNotes, terminalId));
    // Opening accepts both 200 and 201; closing accepts only 200.
    RecordReplies::requireStatus(response, {200, 201}, QStringLiteral("No se pudo abrir la caja."));
    co_return RecordReplies::one<CashSession>(response.rawBody);
}

QCoro::Task<CashSession> CashSessionService::closeSession(double countedCash, QString closingNotes)
{
    const auto terminalId = co_await TpvTerminalService::instance().terminalIdForRequests();
    const HttpResponse response =
        co_await _client.request(QStringLiteral("POST"), kSessions + QStringLiteral("/close"),
                                 closeBody(countedCash, closingNotes, terminalId));
    RecordReplies::requireStatus(response, {200}, QStringLiteral("No se pudo cerrar la caja."));
    co_return RecordReplies::one<CashSession>(response.rawBody);
}
