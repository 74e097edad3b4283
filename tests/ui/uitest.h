#pragma once

// Shared steps of the screen tests: every process-wide piece the screens use
// (protected store, settings, authenticated client, test answers) is put back
// to a known state and pointed at a real duzorodo-server.

#include "serverfixture.h"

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

// A fresh in-memory store, settings that point at `server`, a new
// authenticated client, and no queued faults, log entries or test answers.
inline std::shared_ptr<MemoryStore> prepararCaso(ServerFixture &server)
{
    auto store = std::make_shared<MemoryStore>();
    SecureStore::setShared(store);
    Settings settings;
    settings.backofficeBaseUrl = server.baseUrl();
    Settings::setCurrent(settings);
    AuthHttpClient::resetInstance();
    AuthHttpClient::onSessionExpired = nullptr;
    server.clearFaults();
    server.clearRequestLog();
    Superposicion::olvidarRespuestas();
    return store;
}

// Widgets deleted later are gone before the next case starts.
inline void vaciarBorrados()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Effects only change how things move; the cases check where they end.
inline void sinAnimaciones()
{
    QApplication::setEffectEnabled(Qt::UI_General, false);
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
