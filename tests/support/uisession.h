#pragma once

#include "testsession.h"

#include "widgets/superposicion.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

// The screen tests' side of a fresh session (link app_ui to use it).
namespace UiSession {

// TestSession::fresh, and no answer queued for a dialog or sheet.
inline std::shared_ptr<MemoryStore> fresh(ServerFixture *server)
{
    auto store = TestSession::fresh(server);
    Superposicion::olvidarRespuestas();
    return store;
}

// Widgets deleted later are gone before the next case starts.
inline void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Effects only change how things move; the cases check where they end.
inline void withoutAnimations()
{
    QApplication::setEffectEnabled(Qt::UI_General, false);
}

} // namespace UiSession
