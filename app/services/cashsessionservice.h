#pragma once

#include "models/cashsession.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

class AuthHttpClient;

// Cash sessions of this device's current terminal. The back office does every sum. Reads
// carry the terminal as the query "terminalId", writes in the body; with no current
// terminal neither is sent. A status outside an operation's success set fails with the
// server's "message", else its "detail", else the operation's fallback text.
class CashSessionService
{
public:
    CashSessionService();
    explicit CashSessionService(AuthHttpClient &client);

    // GET /api/tpv/cash-sessions (200): open and closed sessions, in the order received.
    QCoro::Task<QList<CashSession>> listSessions();
    // GET /api/tpv/cash-sessions/open: the open session on 200, none on 204.
    QCoro::Task<std::optional<CashSession>> getOpenSession();
    // GET /api/tpv/cash-sessions/suggested-opening-cash (200).
    QCoro::Task<SuggestedOpeningCash> getSuggestedOpeningCash();
    // POST /api/tpv/cash-sessions/open (200, 201). `openingCash` none is sent as null.
    QCoro::Task<CashSession> openSession(std::optional<double> openingCash, QString openingNotes);
    // POST /api/tpv/cash-sessions/close (200): closes the terminal's open session.
    QCoro::Task<CashSession> closeSession(double countedCash, QString closingNotes);

    // A read path with the terminal query when there is a terminal.
    static QString readPath(const QString &path, std::optional<qint64> terminalId);
    static QByteArray openBody(std::optional<double> openingCash, const QString &openingNotes,
                               std::optional<qint64> terminalId);
    static QByteArray closeBody(double countedCash, const QString &closingNotes,
                                std::optional<qint64> terminalId);

private:
    AuthHttpClient &_client;
};
