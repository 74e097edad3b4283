#pragma once

#include "flows/chargeflow.h"
#include "models/appuser.h"
#include "models/cashsession.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// The cash session of this device's till terminal: what is open and the closings so far,
// opening with a float, counting and closing, and printing a closing. Amounts arrive as a
// person typed them and go through the one amount parser; the back office does every sum.
class CashSessionFlow
{
public:
    static inline const QString kBadFloat =
        QStringLiteral("Introduce un importe de efectivo inicial válido.");
    static inline const QString kBadCount =
        QStringLiteral("Introduce un importe de efectivo contado válido.");

    struct State
    {
        std::optional<CashSession> open;
        // Closed sessions, newest first as the back office lists them.
        QList<CashSession> closings;
    };

    QCoro::Task<State> load();
    // The back office's proposal for the float; none when it could not be read.
    QCoro::Task<std::optional<SuggestedOpeningCash>> suggestedFloat();
    // An empty float opens without an amount; anything else must be money (ServiceError kBadFloat,
    // nothing sent).
    QCoro::Task<CashSession> open(QString typedFloat, QString notes);
    // The counted cash must be money (ServiceError kBadCount, nothing sent).
    QCoro::Task<CashSession> close(QString typedCount, QString notes);
    // The closing report on this till's printer ("Imprimir cierre con...").
    QCoro::Task<PrintOutcome> printClosing(CashSession session, AppUser user, PrinterAsk ask);

    // The cash the session should hold: what the back office expects, else the float;
    // none when the back office sent the session without its figures.
    static std::optional<double> expectedCash(const CashSession &session);
};
