/*
 * Builds the application inside the host's window in a fixed order. First it sets the names, icon,
 * font licence, toolkit translations and session-expiry hook. Then it puts a new root object
 * inside the scaled view, and only after that starts the updater. The order matters because the
 * root object's constructor is what sets Navigator::root(), which both the updater and
 * retornoSesionCaducada read.
 */
#include "main/entrada.h"

#include "main/actualizadorpc.h"
#include "main/escalaescritorio.h"
#include "main/licencias.h"
#include "main/rozezezodozerizu.h"
#include "main/rutas.h"
#include "services/authhttpclient.h"
#include "widgets/navigator.h"
#include "widgets/selectorarchivo.h"

#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QVBoxLayout>
#include <QWidget>

bool Entrada::iniciar(QWidget *ventana, const QStringList &argumentos)
{
    Q_UNUSED(argumentos);
    if (!ventana)
        return false;
    // These names are set before the root object is built, so any settings it reads resolve to the
    // path they define.
    QCoreApplication::setOrganizationName(kOrganizacion);
    QCoreApplication::setApplicationName(kAplicacion);

    ventana->setWindowIcon(QIcon(QStringLiteral(":/assets/icon/logo.png")));

    registrarLicenciaFuentes();
    SelectorArchivo::instalarTraduccionesQt();
    instalarRetornoSesionCaducada();

    // An existing QVBoxLayout is reused, and a new one is made only when the window has no layout
    // at all. A layout of any other kind leaves this null, and iniciar returns false without
    // building anything.
    auto *layout = qobject_cast<QVBoxLayout *>(ventana->layout());
    if (!layout && !ventana->layout()) {
        layout = new QVBoxLayout(ventana);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    if (!layout)
        return false;
    // The root is a window of its own inside the scaled view: toasts, sheets
    // and dialogs live in it and are drawn at 90 % with everything else.
    auto *root = new RozezezoDozerIzu;
    layout->addWidget(new EscalaEscritorioVista(root, ventana));

    // Navigator::root() is only non-null here because the RozezezoDozerIzu constructor above has
    // already registered its stack.
    ActualizadorPc::iniciar(Navigator::root());
    Rutas::instalarActualizador();
    return true;
}

void Entrada::registrarLicenciaFuentes()
{
    Licencias::registrar({QStringLiteral("Archivo"), QStringLiteral("ArchivoCondensed"),
                          QStringLiteral("ArchivoExtraCondensed")},
                         [] {
                             QFile file(QStringLiteral(":/assets/fonts/OFL.txt"));
                             return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                                                   : QString();
                         });
}

void Entrada::instalarRetornoSesionCaducada()
{
    AuthHttpClient::onSessionExpired = [] { retornoSesionCaducada(); };
}

void Entrada::retornoSesionCaducada()
{
    // Before the root object exists this finds no stack and does nothing. Otherwise replaceAll
    // leaves a freshly made login screen as the only one.
    if (Navigator *navigator = Navigator::root())
        navigator->replaceAll(Rutas::crearLogin());
}
