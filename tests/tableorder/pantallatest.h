/*
 * Fixture object that a test class holds as a member and drives in a fixed order: iniciar once
 * before any case, then nuevaSesion before each case and terminar after it. The printers, the
 * server and the owner's token live for the whole run, while the window, its navigator and its
 * toast presenter are rebuilt per case. llamar attaches the stored token to every direct REST
 * call, and mesa and producto look ids up through llamar and idPorNombre.
 */
#pragma once

// What the table-order and cash-register screen tests share: a real duzorodo-server whose
// demo printers are two virtual printers on loopback ports, for each case a fresh session
// (UiSession) with the owner logged in on a chosen till terminal, and a window with a
// navigation stack and a toast presenter where screens are pushed.

#include "await.h"
#include "serverfixture.h"
#include "uisession.h"

#include "core/settings.h"
#include "escpos/virtualprinter.h"
#include "services/comanderaservice.h"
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
        QCoreApplication::setApplicationName(nombre);
        TestSession::usePrivatePreferences();
        applyAppTheme(*qApp);
        UiSession::withoutAnimations();
        cocina = std::make_unique<escpos::VirtualPrinter>();
        barra = std::make_unique<escpos::VirtualPrinter>();
        // Both printers must be listening before the server starts, since their ports go on its
        // command line.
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
        // An empty token makes iniciar fail without writing anything into `error`.
        token = server->tokenFor(DemoUsers::ownerUser, DemoUsers::ownerPassword);
        return !token.isEmpty();
    }

    // A new run logged in as the owner, on the terminal named `tpv` (none: no terminal).
    void nuevaSesion(const std::optional<QString> &tpv = QStringLiteral("TPV Barra"),
                     const QString &usuario = DemoUsers::ownerUser,
                     const QString &clave = DemoUsers::ownerPassword)
    {
        UiSession::fresh(server.get());
        cocina->clear();
        barra->clear();
        TestSession::logIn(usuario, clave);
        // Each terminal whose name matches is made current; if none matches, no terminal is set
        // and nothing reports it.
        if (tpv) {
            for (const TpvTerminal &terminal : await(TpvTerminalService::instance().list())) {
                if (terminal.name == *tpv)
                    await(TpvTerminalService::instance().setCurrentTerminal(terminal.id));
            }
        }
        // Cleared after login and terminal setup, so countRequests in a case sees only the
        // requests that case makes.
        server->clearRequestLog();

        ventana = std::make_unique<QWidget>();
        ventana->resize(1100, 820);
        auto *layout = new QVBoxLayout(ventana.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navegador = new Navigator(ventana.get());
        layout->addWidget(navegador);
        Navigator::setRoot(navegador);
        mensajero = new Mensajero(ventana.get());
        // A blank page under the first screen, so the screen under test can be popped like one
        // opened from another.
        navegador->push(new QWidget);
        ventana->show();
        // On timeout QVERIFY marks the running case failed and returns from nuevaSesion here.
        QVERIFY(QTest::qWaitForWindowExposed(ventana.get()));
    }

    void terminar()
    {
        // Answers a case queued but never used are dropped, so they can't answer an overlay in the
        // next case.
        Superposicion::olvidarRespuestas();
        // The navigator and toast presenter are children of the window and go with it; the raw
        // pointers are only reassigned by the next nuevaSesion.
        ventana.reset();
        Navigator::setRoot(nullptr);
        UiSession::flushDeletes();
    }

    // A null document sends an empty body; the reply status is dropped, so a failed call shows up
    // only as a null or odd document.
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
        // 0 means no element matched; when names repeat, the first match wins.
        return 0;
    }

    qint64 mesa(const QString &nombre)
    {
        return idPorNombre(llamar("GET", QStringLiteral("/api/tpv/tables")).array(), nombre);
    }

    qint64 producto(const QString &nombre)
    {
        // Only the first page of 100 products is searched, so a product past it gives 0.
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
};
