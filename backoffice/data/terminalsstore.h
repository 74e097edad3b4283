#pragma once

#include <QList>
#include <QString>

#include <optional>

class Database;
class QSqlRecord;

// A till terminal with its series name, printers (in their order) and cash state.
struct TerminalRecord
{
    qint64 id = 0;
    QString name;
    std::optional<qint64> ticketSeriesId;
    std::optional<QString> ticketSeriesName;
    QList<qint64> printerIds;
    bool active = true;
    qint64 sortOrder = 0;
    bool hasOpenSession = false;
};

struct TerminalFields
{
    QString name;
    std::optional<qint64> seriesId;
    QList<qint64> printerIds;
    // None keeps the stored order (or puts a new terminal last).
    std::optional<qint64> sortOrder;
};

// The queries of the till terminals of a business, every one scoped by the business.
class TerminalsStore
{
public:
    explicit TerminalsStore(Database &db) : _db(db) {}

    QList<TerminalRecord> list(qint64 businessId);
    std::optional<TerminalRecord> find(qint64 businessId, qint64 id);

    bool printerExists(qint64 businessId, qint64 printerId);
    bool ticketSeriesExists(qint64 businessId, qint64 seriesId);
    // Names are unique per business without regard to case, among active and inactive
    // terminals alike: the tickets and closings of a deactivated one still carry its name.
    bool nameTaken(qint64 businessId, const QString &name, qint64 exceptId);
    // Whether the business's terminal is active; nothing when it has no such terminal.
    std::optional<bool> isActive(qint64 businessId, qint64 id);

    // Each in one transaction with the terminal's printers.
    qint64 create(qint64 businessId, const TerminalFields &fields);
    void update(qint64 businessId, qint64 id, const TerminalFields &fields);
    // Its sessions and tickets stay; it is only no longer offered. False, and nothing
    // changed, while its cash is open: an open cash must be counted and closed first.
    bool deactivate(qint64 businessId, qint64 id);

private:
    void store(qint64 businessId, qint64 id, const TerminalFields &fields);
    TerminalRecord record(const QSqlRecord &row);

    Database &_db;
};
