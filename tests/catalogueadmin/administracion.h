#pragma once

// Shared steps of the catalogue administration screen tests: a real duzorodo-server with
// the demo bar, the owner logged in, and a window of the test's own holding the
// navigation stack and the toasts, so the screens run as they do in the application.

#include "../ui/uitest.h"

#include "await.h"
#include "main/rutas.h"
#include "screens/comanderascreen.h"
#include "services/authservice.h"
#include "services/comanderaservice.h"
#include "services/tpvterminalservice.h"
#include "ventanaprueba.h"
#include "widgets/mensajero.h"
#include "widgets/navigator.h"
#include "widgets/productogrid.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace Administracion {

class Entorno
{
public:
    // Starts the server; false (with the reason in `error`) when it did not start.
    bool iniciar(const QString &nombre, QString *error)
    {
        UiTest::sinAnimaciones();
        QCoreApplication::setOrganizationName(QStringLiteral("comandera-tests"));
        QCoreApplication::setApplicationName(nombre);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _preferencias.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _preferencias.path());
        _server = std::make_unique<ServerFixture>();
        if (!_server->isRunning()) {
            *error = _server->startError();
            return false;
        }
        return true;
    }

    // A fresh session of the owner on this machine's first till, and an empty window.
    void entrar()
    {
        QSettings().clear();
        QSettings().setValue(TpvTerminalService::kSettingsKey, 1);
        TpvTerminalService::resetForTests();
        ComanderaService::resetForTests();
        UiTest::prepararCaso(*_server);
        await(AuthService().login(DemoUsers::ownerUser, DemoUsers::ownerPassword));
        _server->clearRequestLog();
        // The editors open through the table of destinations, as in the application.
        Rutas::instalar();
        _ventana = std::make_unique<VentanaPrueba>(QSize(1200, 900));
        navegador = _ventana->navigator();
        mensajero = _ventana->mensajero();
        Mensajero::setGlobal(mensajero);
    }

    void salir()
    {
        Mensajero::setGlobal(nullptr);
        _ventana.reset();
        UiTest::vaciarBorrados();
    }

    // Pushes `pantalla` (its result is not awaited).
    template <typename T> T *abrir(T *pantalla) { return _ventana->abrir(pantalla); }

    // The order-taking screen once its catalogue is in.
    ComanderaScreen *abrirComandera()
    {
        auto *comandera = new ComanderaScreen;
        QSignalSpy catalogo(comandera, &ComanderaScreen::catalogoCargado);
        abrir(comandera);
        if (!catalogo.count() && !catalogo.wait(10000))
            return nullptr;
        return comandera;
    }

    ServerFixture &server() { return *_server; }

    Navigator *navegador = nullptr;
    Mensajero *mensajero = nullptr;

private:
    QTemporaryDir _preferencias;
    std::unique_ptr<ServerFixture> _server;
    std::unique_ptr<VentanaPrueba> _ventana;
};

// Whether the order-taking screen offers the product in its grid.
inline bool enLaComandera(const ComanderaScreen &comandera, qint64 id)
{
    const QList<Product> ofrecidos = comandera.filteredProducts();
    return std::any_of(ofrecidos.begin(), ofrecidos.end(), [id](const Product &p) { return p.id == id; });
}

} // namespace Administracion
