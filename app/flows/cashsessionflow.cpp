/*
 * Drives this till's cash session through CashSessionService. load() gathers the open session and
 * the closed ones, and open() and close() check what the person typed before any request goes out.
 * printClosing() asks PrinterChoosing for a printer and reports every failure in a PrintOutcome
 * instead of throwing. Errors from the service in load(), open() and close() reach the caller.
 */
#include "flows/cashsessionflow.h"

#include "core/errors.h"
#include "core/formats.h"
#include "models/printerconfig.h"
#include "services/cashsessionservice.h"
#include "services/printerservice.h"

QCoro::Task<CashSessionFlow::State> CashSessionFlow::load()
{
    State state;
    // The two requests run one after the other; a failure of either ends load() with that
    // exception.
    state.open = co_await CashSessionService().getOpenSession();
    for (const CashSession &session : co_await CashSessionService().listSessions()) {
        // Open sessions in the list are dropped, so closings holds only closed ones, in the list's
        // order.
        if (!session.isOpen())
            state.closings.append(session);
    }
    co_return state;
}

QCoro::Task<std::optional<SuggestedOpeningCash>> CashSessionFlow::suggestedFloat()
{
    try {
        co_return co_await CashSessionService().getSuggestedOpeningCash();
    } catch (const std::exception &) {
        // Any failure reads as having no suggestion, so the caller can still open with a typed
        // float.
        co_return std::nullopt;
    }
}

QCoro::Task<CashSession> CashSessionFlow::open(QString typedFloat, QString notes)
{
    const std::optional<double> amount = Formats::parseAmount(typedFloat);
    // "" or "   " parses to nothing and opens without an amount; "abc" also parses to nothing but
    // is not blank, so it throws before any request.
    if (!amount && !typedFloat.trimmed().isEmpty())
        throw ServiceError(kBadFloat);
    co_return co_await CashSessionService().openSession(amount, notes.trimmed());
}

QCoro::Task<CashSession> CashSessionFlow::close(QString typedCount, QString notes)
{
    const std::optional<double> counted = Formats::parseAmount(typedCount);
    // Unlike open(), an empty count is refused too.
    if (!counted)
        throw ServiceError(kBadCount);
    co_return co_await CashSessionService().closeSession(*counted, notes.trimmed());
}

QCoro::Task<PrintOutcome> CashSessionFlow::printClosing(CashSession session, AppUser user, PrinterAsk ask)
{
    PrintOutcome outcome;
    try {
        const PrinterChoice choice =
            co_await PrinterChoosing::choose(QStringLiteral("Imprimir cierre con..."), ask);
        // No printer was used: the outcome carries why, with no error and printed left false.
        if (!choice.printer) {
            outcome.missing = choice.missing;
            co_return outcome;
        }
        co_await PrinterService().printCashSessionClosing(toPrinterConfig(*choice.printer), user, session);
        outcome.printed = true;
    } catch (const std::exception &error) {
        outcome.error = displayMessage(error);
    }
    co_return outcome;
}

std::optional<double> CashSessionFlow::expectedCash(const CashSession &session)
{
    if (!session.withFigures)
        return std::nullopt;
    // Example: figures present, no expected cash and a float of 100 gives 100.
    return session.expectedCash.value_or(session.openingCash);
}
