#include "main/rozezezodozerizu.h"

#include "main/rootgate.h"
#include "main/rutas.h"
#include "providers/authprovider.h"
#include "services/avisosenvivo.h"
#include "theme/apptheme.h"
#include "widgets/iconoscaja.h"
#include "widgets/mensajero.h"
#include "widgets/navigator.h"

#include <QApplication>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

RozezezoDozerIzu::RozezezoDozerIzu(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("rozezezoDozerIzu"));
    setWindowTitle(kTitulo);
    // Only the toolkit's own words follow this (for example a calendar's); the
    // application's texts and formats name es_ES themselves.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        applyAppTheme(*app);

    _auth = new AuthProvider(this);
    AuthProvider::setInstance(_auth);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _navigator = new Navigator(this);
    layout->addWidget(_navigator);
    Navigator::setRoot(_navigator);

    _mensajero = new Mensajero(window());
    Mensajero::setGlobal(_mensajero);
    // The live notices raise their toasts here, wherever the user is.
    AvisosEnVivo::setMensajero([mensajero = QPointer<Mensajero>(_mensajero)](
                                   const QString &texto, std::chrono::milliseconds duracion) {
        if (!mensajero)
            return;
        mensajero->ocultar();
        const QPixmap recibo =
            IconosCaja::pixmap(QStringLiteral("recibo"), AppColors::onColor, 20, qGuiApp->devicePixelRatio());
        mensajero->mostrarNoticia(texto, recibo, duracion);
    });
    Rutas::instalar();

    _gate = new RootGate(_auth);
    _navigator->push(_gate);
    _auth->bootstrap();
}

RozezezoDozerIzu::~RozezezoDozerIzu()
{
    // The presenter lives on the window, which may outlive this object.
    if (_mensajero && _mensajero->parent() != this)
        delete _mensajero;
}

void RozezezoDozerIzu::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), appTheme().background);
}
