/*
 * Remembers ticket ids issued here in a set for lookups and a list for arrival order; both always
 * hold the same ids, and the list drops its oldest id past capacity.
 */
#include "services/ownticketregistry.h"

OwnTicketRegistry &OwnTicketRegistry::instance()
{
    static OwnTicketRegistry registry;
    return registry;
}

void OwnTicketRegistry::resetForTests()
{
    instance()._order.clear();
    instance()._ids.clear();
}

void OwnTicketRegistry::marcarPropio(qint64 ticketId)
{
    if (_ids.contains(ticketId))
        return;
    _ids.insert(ticketId);
    _order.append(ticketId);
    if (_order.size() > kCapacity)
        _ids.remove(_order.takeFirst());
}

bool OwnTicketRegistry::esPropio(qint64 ticketId) const
{
    return _ids.contains(ticketId);
}
