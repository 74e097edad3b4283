#pragma once

// Shared steps of the administration screen tests (spaces and tables, till terminals,
// waiters): a fresh duzorodo-server per case with the demo bar, a session of the owner,
// and a window with the navigation stack and the toasts the screens use.

#include "await.h"
#include "serverfixture.h"
#include "testsession.h"
#include "uisession.h"

#include "main/rutas.h"
#include "services/authservice.h"
#include "widgets/mensajero.h"
#include "widgets/navigator.h"

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace Gestion {

// One window as the root object has it: a navigation stack and a toast presenter.
class Ventana
{
public:
    Ventana()
    {
        // Editors and the table order screen open through the table of destinations.
        Rutas::instalar();
        _ventana.resize(1100, 800);
        auto *layout = new QVBoxLayout(&_ventana);
        layout->setContentsMargins(0, 0, 0, 0);
        _navigator = new Navigator(&_ventana);
        layout->addWidget(_navigator);
        _navigator->push(new QWidget);
        Navigator::setRoot(_navigator);
        _mensajero = new Mensajero(&_ventana);
        _ventana.show();
    }
    ~Ventana() { Navigator::setRoot(nullptr); }

    QWidget &ventana() { return _ventana; }
    Navigator *navigator() const { return _navigator; }
    Mensajero *mensajero() const { return _mensajero; }

    // Puts `pantalla` on top of the stack (its result is not awaited).
    template <typename T> T *abrir(T *pantalla)
    {
        _navigator->push(pantalla);
        return pantalla;
    }

private:
    QWidget _ventana;
    Navigator *_navigator;
    Mensajero *_mensajero;
};

// A server of the demo bar for a whole test class (cases name what they create so they
// never meet each other's records).
inline std::unique_ptr<ServerFixture> servidor()
{
    return std::make_unique<ServerFixture>();
}

// A fresh session of `usuario` against `server`, with no fault queued and an empty log.
inline void entrar(ServerFixture &server, const QString &usuario = DemoUsers::ownerUser,
                   const QString &contrasena = DemoUsers::ownerPassword)
{
    UiSession::fresh(&server);
    await(AuthService().login(usuario, contrasena));
    server.clearRequestLog();
}

// Answers the next call to `method path` with 200 and `body` (a JSON text).
inline void responder(ServerFixture &server, const QString &method, const QString &path,
                      const QByteArray &body, int status = 200)
{
    server.addFault(QJsonObject{{QStringLiteral("method"), method},
                                {QStringLiteral("path"), path},
                                {QStringLiteral("status"), status},
                                {QStringLiteral("body"), QString::fromUtf8(body)}});
}

} // namespace Gestion
