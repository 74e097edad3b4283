#pragma once

// Shared steps of the printer screen tests: the application's root object logged
// in as the demo bar's owner against a real duzorodo-server, printers registered
// through the back office, virtual printers on loopback ports, and what those
// printers decoded.

#include "../ui/uitest.h"

#include "await.h"
#include "main/rootgate.h"
#include "main/rozezezodozerizu.h"
#include "screens/homescreen.h"
#include "services/authservice.h"
#include "services/thermalprinterapiservice.h"
#include "widgets/navigator.h"

#include <escpos/virtualprinter.h>

#include <QCoreApplication>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace PantallasImpresoras {

// Local preferences (the kitchen-ticket layout) in a folder of the test's own.
inline void preferenciasEn(const QTemporaryDir &carpeta)
{
    QCoreApplication::setOrganizationName(QStringLiteral("comandera-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("printerscreens"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, carpeta.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, carpeta.path());
    QSettings().clear();
}

// A fresh session of the owner, with no printer registered.
inline void entrarSinImpresoras(ServerFixture &server)
{
    UiTest::prepararCaso(server);
    await(AuthService().login(DemoUsers::ownerUser, DemoUsers::ownerPassword));
    ThermalPrinterApiService api;
    for (const ThermalPrinter &impresora : await(api.list()))
        await(api.remove(impresora.id));
    server.clearRequestLog();
}

inline ThermalPrinter registrar(const QString &nombre, const QString &ip, int puerto, bool porDefecto = false,
                                QList<qint64> familias = {})
{
    ThermalPrinterPayload datos;
    datos.name = nombre;
    datos.ipAddress = ip;
    datos.port = puerto;
    datos.paperWidth = PrinterPaperWidth::mm80;
    datos.isDefault = porDefecto;
    datos.categoryIds = std::move(familias);
    return await(ThermalPrinterApiService().create(datos));
}

inline QList<ThermalPrinter> registradas()
{
    return await(ThermalPrinterApiService().list());
}

inline std::unique_ptr<escpos::VirtualPrinter> impresoraVirtual()
{
    auto impresora = std::make_unique<escpos::VirtualPrinter>();
    impresora->setPaperMm(80);
    if (!impresora->listen())
        return nullptr;
    return impresora;
}

// The printed lines of a document, as ComandaTicketPreview::lineasTexto gives
// them: empty lines left out, and full-width separators (48 on 80 mm paper)
// written as the preview's 32 characters.
inline QStringList lineasImpresas(const escpos::Document &documento)
{
    QStringList lineas;
    for (const escpos::Line &linea : documento.lines()) {
        if (linea.isEmpty())
            continue;
        QString texto = linea.plain();
        if (texto.size() == documento.columns() && texto.count(texto.at(0)) == texto.size())
            texto = QString(32, texto.at(0));
        if (!texto.isEmpty())
            lineas.append(texto);
    }
    return lineas;
}

// The root object of the application, logged in and showing home.
inline std::unique_ptr<RozezezoDozerIzu> abrirRaiz(QSize tamano = {1200, 900})
{
    auto raiz = std::make_unique<RozezezoDozerIzu>();
    raiz->resize(tamano);
    raiz->show();
    // The screens open over home; a root that never gets there fails at the case's first step.
    if (!QTest::qWaitFor([&] { return raiz->gate() && qobject_cast<HomeScreen *>(raiz->gate()->actual()); }))
        qWarning("La raíz no llegó a la pantalla de inicio");
    return raiz;
}

// Puts `pantalla` on top of the root stack (its result is not awaited).
template <typename T> T *abrir(RozezezoDozerIzu &raiz, T *pantalla)
{
    raiz.navigator()->push(pantalla);
    return pantalla;
}

} // namespace PantallasImpresoras
