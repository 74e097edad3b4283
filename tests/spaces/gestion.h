#pragma once

// Shared steps of the administration screen tests (spaces and tables, till terminals,
// waiters): a fresh duzorodo-server per case with the demo bar, a session of the owner,
// and a window with the navigation stack and the toasts the screens use.

#include "await.h"
#include "serverfixture.h"
#include "testsession.h"
#include "uisession.h"
#include "ventanaprueba.h"

#include "main/rutas.h"
#include "services/authservice.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace Gestion {

// The window of these tests; editors and the table order screen open through the table of
// destinations, as in the application.
class Ventana : public VentanaPrueba
{
public:
    Ventana() : VentanaPrueba(QSize(1100, 800), Fondo::paginaEnBlanco) { Rutas::instalar(); }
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
