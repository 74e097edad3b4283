#pragma once

#include "flows/roundflow.h"
#include "models/carrito.h"
#include "models/printerrouting.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class LocalStore;

// Who takes a round and where, as the outbox records it.
struct RoundTaker
{
    // The business the round belongs to, as the local store keys it.
    QString business;
    QString user;
    std::optional<qint64> terminalId;
};

// What taking a round while the back office is away gave.
struct QueuedRound
{
    // The round's id in the outbox; none when it could not be written there (nothing was
    // printed then, and the cart stays).
    std::optional<qint64> id;
    std::optional<QString> error;
    KitchenPrint print;
};

// A round taken while the back office is away: written to the outbox first, with a new
// idempotency key, its lines, who took it and when, and the printer each line goes to; then its
// kitchen tickets print at once through the same routing as any round, and each printer that
// printed is recorded at once, so the replay prints nothing twice. OutboxSender takes it to the
// back office later.
//
// A crash between a printer's answer and its record leaves that one ticket to print again on
// replay: the window is the one local write after the printer's answer.
class OfflineRound
{
public:
    static QCoro::Task<QueuedRound> take(LocalStore &store, RoundTaker taker, qint64 tableId,
                                         QString tableName, QList<CarritoLinea> lines,
                                         PrinterRouting routing);
};
