#pragma once

// What the table-order and cash-register screen tests share: a real duzorodo-server whose
// demo printers are two virtual printers on loopback ports, local preferences in a
// temporary folder, a logged-in owner on a chosen till terminal, and a window with a
// navigation stack and a toast presenter where screens are pushed.

#include "await.h"
#include "serverfixture.h"

#include "core/settings.h"
#include "escpos/virtualprinter.h"
#include "services/authhttpclient.h"
#include "services/authservice.h"
#include "services/comanderaservice.h"
#include "services/metodopagoservice.h"
#include "services/ownticketregistry.h"
#include "services/securestore.h"
#include "services/tpvterminalservice.h"
#include "theme/apptheme.h"
#include "widgets/mensajero.h"
#include "widgets/navigator.h"
#include "widgets/superposicion.h"

#include <QApplication>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <optional>

class PantallaTest
{
public:
    // Two virtual printers, then the server with the demo printers pointing at them.
    bool iniciar(const QString &nombre, QString *error)
    {
        QCoreApplication::setOrganizationName(QStringLiteral("comandera-tests"));
        QCoreApplication::setApplicationName(nombre);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _preferencias.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _preferencias.path());
        applyAppTheme(*qApp);
        QApplication::setEffectEnabled(Qt::UI_General, false);
        cocina = std::make_unique<escpos::VirtualPrinter>();
        barra = std::make_unique<escpos::VirtualPrinter>();
        if (!cocina->listen() || !barra->listen()) {
            *error = QStringLiteral("Las impresoras virtuales no escuchan");
            return false;
        }
        server = std::make_unique<ServerFixture>(
            QStringList{QStringLiteral("--demo-printer-kitchen-port"), QString::number(cocina->port()),
                        QStringLiteral("--demo-printer-bar-port"), QString::number(barra->port())});
        if (!server->isRunning()) {
            *error = server->startError();
            return false;
        }
        Settings settings;
        settings.backofficeBaseUrl = server->baseUrl();
        Settings::setCurrent(settings);
        token = server->tokenFor(DemoUsers::ownerUser, DemoUsers::ownerPassword);
        return !token.isEmpty();
    }

    // A new run logged in as the owner, on the terminal named `tpv` (none: no terminal).
    void nuevaSesion(const std::optional<QString> &tpv = QStringLiteral("TPV Barra"))
    {
        QSettings().clear();
        SecureStore::setShared(std::make_shared<MemoryStore>());
        AuthHttpClient::resetInstance();
        AuthHttpClient::onSessionExpired = nullptr;
        TpvTerminalService::resetForTests();
        ComanderaService::resetForTests();
        MetodoPagoService::resetForTests();
        OwnTicketRegistry::resetForTests();
        Superposicion::olvidarRespuestas();
        server->clearFaults();
        cocina->clear();
        barra->clear();
        await(AuthService().login(DemoUsers::ownerUser, DemoUsers::ownerPassword));
        if (tpv) {
            for (const TpvTerminal &terminal : await(TpvTerminalService::instance().list())) {
                if (terminal.name == *tpv)
                    await(TpvTerminalService::instance().setCurrentTerminal(terminal.id));
            }
        }
        server->clearRequestLog();

        ventana = std::make_unique<QWidget>();
        ventana->resize(1100, 820);
        auto *layout = new QVBoxLayout(ventana.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navegador = new Navigator(ventana.get());
        layout->addWidget(navegador);
        Navigator::setRoot(navegador);
        mensajero = new Mensajero(ventana.get());
        navegador->push(new QWidget);
        ventana->show();
        QVERIFY(QTest::qWaitForWindowExposed(ventana.get()));
    }

    void terminar()
    {
        Superposicion::olvidarRespuestas();
        ventana.reset();
        Navigator::setRoot(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QJsonDocument llamar(const QByteArray &metodo, const QString &ruta, const QJsonDocument &cuerpo = {})
    {
        const ServerFixture::Reply reply = server->call(
            metodo, ruta, cuerpo.isNull() ? QByteArray() : cuerpo.toJson(QJsonDocument::Compact), token);
        return QJsonDocument::fromJson(reply.body);
    }

    qint64 idPorNombre(const QJsonArray &lista, const QString &nombre,
                       const QString &clave = QStringLiteral("name"))
    {
        for (const QJsonValue &valor : lista) {
            if (valor.toObject().value(clave).toString() == nombre)
                return valor.toObject().value(QStringLiteral("id")).toInteger();
        }
        return 0;
    }

    qint64 mesa(const QString &nombre)
    {
        return idPorNombre(llamar("GET", QStringLiteral("/api/tpv/tables")).array(), nombre);
    }

    qint64 producto(const QString &nombre)
    {
        const QJsonObject pagina = llamar("GET", QStringLiteral("/api/products?page=0&size=100")).object();
        return idPorNombre(pagina.value(QStringLiteral("content")).toArray(), nombre);
    }

    std::unique_ptr<ServerFixture> server;
    std::unique_ptr<escpos::VirtualPrinter> cocina;
    std::unique_ptr<escpos::VirtualPrinter> barra;
    QByteArray token;
    std::unique_ptr<QWidget> ventana;
    Navigator *navegador = nullptr;
    Mensajero *mensajero = nullptr;

private:
    QTemporaryDir _preferencias;
};
