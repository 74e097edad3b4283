#pragma once

#include <QList>
#include <QString>

#include <optional>

class Database;
class QSqlRecord;

// A cash session as stored, with the names of its terminal and of who opened and closed it.
struct CashSessionRecord
{
    qint64 id = 0;
    QString status;
    std::optional<qint64> terminalId;
    std::optional<QString> terminalName;
    qint64 openedAt = 0;
    QString openedByName;
    double openingCash = 0;
    QString openingNotes;
    std::optional<qint64> closedAt;
    QString closedByName;
    QString closingNotes;
    std::optional<double> countedCash;
    std::optional<double> expectedCash;
    std::optional<double> cashDifference;
};

// What the tickets of one session add up to. Sums are rounded to cents.
struct CashSessionTotals
{
    struct ByMethod
    {
        QString paymentMethod;
        qint64 ticketCount = 0;
        double total = 0;
    };
    struct ByRate
    {
        double rate = 0;
        double taxableBase = 0;
        double taxAmount = 0;
        qint64 ticketCount = 0;
    };

    qint64 ticketCount = 0;
    double sales = 0;
    double base = 0;
    double tax = 0;
    // Paid with a method that puts money in the drawer.
    double cash = 0;
    std::optional<QString> firstTicket;
    std::optional<QString> lastTicket;
    // Largest first.
    QList<ByMethod> byMethod;
    // By rate.
    QList<ByRate> byRate;
};

// The queries of the cash sessions of a business. A session belongs to a terminal, or to
// the business's drawer without a terminal when `terminalId` is nothing.
class CashStore
{
public:
    explicit CashStore(Database &db) : _db(db) {}

    // Whether a method's takings go into the drawer ("Efectivo", "cash").
    static bool isCash(const QString &paymentMethod);

    bool terminalExists(qint64 businessId, qint64 terminalId);
    // Newest first, at most 200.
    QList<CashSessionRecord> sessions(qint64 businessId, std::optional<qint64> terminalId);
    std::optional<CashSessionRecord> openSession(qint64 businessId, std::optional<qint64> terminalId);
    std::optional<CashSessionRecord> session(qint64 id);
    CashSessionTotals totals(qint64 sessionId);
    // The cash counted when the drawer last closed.
    std::optional<double> lastCountedCash(qint64 businessId, std::optional<qint64> terminalId);

    // The new session's id, or nothing when that drawer is already open; checked and
    // written in one transaction.
    std::optional<qint64> open(qint64 businessId, std::optional<qint64> terminalId, qint64 userId,
                               double openingCash, const QString &notes, qint64 now);
    // Closes the open session of that drawer, storing what it should have held (float plus
    // cash tickets) and the difference from `countedCash`; its id, or nothing when none is
    // open.
    std::optional<qint64> close(qint64 businessId, std::optional<qint64> terminalId, qint64 userId,
                                double countedCash, const QString &notes, qint64 now);

private:
    static CashSessionRecord record(const QSqlRecord &row);

    Database &_db;
};
