#pragma once

#include "models/comandalayout.h"

#include <QCoro/QCoroTask>
#include <QString>

// The kitchen-ticket layout of this machine, in the local preferences (QSettings) under
// "comandaLayout" as one JSON text. Nothing is kept between calls.
class ComandaLayoutService
{
public:
    static inline const QString kKey = QStringLiteral("comandaLayout");

    // The stored layout; the default one when nothing is stored or any part of what is
    // stored cannot be read (no partial layout is used). Never fails.
    QCoro::Task<ComandaLayout> load();
    // Stores the layout; completes once the preferences are written. A failing write is
    // not reported: the next load returns what the store holds.
    QCoro::Task<void> save(ComandaLayout layout);

    // The same reads and writes, for code that is not a coroutine.
    static ComandaLayout loadNow();
    static void saveNow(const ComandaLayout &layout);
};
