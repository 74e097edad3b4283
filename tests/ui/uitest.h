#pragma once

// Shared steps of the screen tests: every process-wide piece the screens use
// (protected store, settings, authenticated client, test answers) is put back
// to a known state and pointed at a real duzorodo-server.

#include "serverfixture.h"
#include "uisession.h"

#include "core/settings.h"
#include "services/authhttpclient.h"
#include "services/securestore.h"
#include "services/storageservice.h"
#include "widgets/superposicion.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <memory>

namespace UiTest {

// The shared fresh session (UiSession::fresh) against `server`.
inline std::shared_ptr<MemoryStore> prepararCaso(ServerFixture &server)
{
    return UiSession::fresh(&server);
}

inline void vaciarBorrados()
{
    UiSession::flushDeletes();
}

inline void sinAnimaciones()
{
    UiSession::withoutAnimations();
}

inline void recordar(MemoryStore &store, const QString &usuario, const QString &contrasena)
{
    // The memory store completes at once, so the tasks are done when they return.
    store.write(StorageService::kRememberedUsername, usuario);
    store.write(StorageService::kRememberedPassword, contrasena);
}

template <typename T> T *hallar(const QObject *raiz, const QString &nombre)
{
    return raiz->findChild<T *>(nombre);
}

} // namespace UiTest
