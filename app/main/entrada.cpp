#include "main/entrada.h"

#include "main/actualizadorpc.h"
#include "main/licencias.h"
#include "main/rozezezodozerizu.h"
#include "main/rutas.h"
#include "services/authhttpclient.h"
#include "widgets/navigator.h"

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
    QCoreApplication::setOrganizationName(kOrganizacion);
    QCoreApplication::setApplicationName(kAplicacion);

    ventana->setWindowIcon(QIcon(QStringLiteral(":/assets/icon/logo.png")));

    registrarLicenciaFuentes();
    instalarRetornoSesionCaducada();

    auto *layout = qobject_cast<QVBoxLayout *>(ventana->layout());
    if (!layout && !ventana->layout()) {
        layout = new QVBoxLayout(ventana);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    if (!layout)
        return false;
    auto *root = new RozezezoDozerIzu(ventana);
    layout->addWidget(root);

    ActualizadorPc::iniciar(Navigator::root());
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
    if (Navigator *navigator = Navigator::root())
        navigator->replaceAll(Rutas::crearLogin());
}
