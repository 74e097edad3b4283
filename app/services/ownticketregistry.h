#pragma once

#include <QList>
#include <QSet>

// The tickets this device issued itself, so that the live notice of a ticket made here is
// not announced here. Process-wide; remembers the last 200 ids.
class OwnTicketRegistry
{
public:
    static constexpr int kCapacity = 200;

    static OwnTicketRegistry &instance();
    // Forgets every id (tests start each case from an empty registry).
    static void resetForTests();

    // Remembers a ticket created by this machine; past 200 ids the oldest is forgotten.
    void marcarPropio(qint64 ticketId);
    bool esPropio(qint64 ticketId) const;

private:
    OwnTicketRegistry() = default;

    QList<qint64> _order;
    QSet<qint64> _ids;
};
