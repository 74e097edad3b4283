#pragma once

#include <QtGlobal>

// Who is calling: every authenticated handler sees only this caller's business.
struct RequestContext
{
    qint64 userId = 0;
    qint64 businessId = 0;
    bool isOwner = false;
};
