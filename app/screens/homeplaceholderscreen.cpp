#include "screens/homeplaceholderscreen.h"

#include "main/rutas.h"
#include "providers/authprovider.h"
#include "theme/anchopc.h"
#include "theme/apptheme.h"
#include "widgets/barratitulo.h"
#include "widgets/boton.h"
#include "widgets/iconos.h"
#include "widgets/navigator.h"
#include "widgets/scrolltactil.h"
#include "widgets/tarjeta.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

HomePlaceholderScreen::HomePlaceholderScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("homeScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new BarraTitulo(QStringLiteral("Vezozuvi Zodiv"), this));

    auto *card = new Tarjeta;
    auto *rows = new QVBoxLayout(card);
    rows->setContentsMargins(8, 8, 8, 8);
    rows->setSpacing(6);
    auto *greeting = new QLabel(QStringLiteral("Sesión iniciada como"), card);
    greeting->setProperty("rol", QStringLiteral("subtitulo"));
    rows->addWidget(greeting);
    _nombre = new QLabel(card);
    _nombre->setObjectName(QStringLiteral("nombreUsuario"));
    _nombre->setFont(AppFonts::font(26, 800, AppFonts::condensed));
    _nombre->setWordWrap(true);
    rows->addWidget(_nombre);
    _negocio = new QLabel(card);
    _negocio->setObjectName(QStringLiteral("nombreNegocio"));
    _negocio->setProperty("rol", QStringLiteral("secundario"));
    _negocio->setWordWrap(true);
    rows->addWidget(_negocio);
    rows->addSpacing(16);
    _salir = new Boton(QStringLiteral("Cerrar sesión"), Boton::Variante::contorno, card);
    _salir->setObjectName(QStringLiteral("cerrarSesion"));
    _salir->setIcon(Iconos::icono(QStringLiteral("salir"), appTheme().text));
    rows->addWidget(_salir, 0, Qt::AlignLeft);

    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(16, 24, 16, 24);
    bodyLayout->addWidget(new AnchoPc(card, AnchoPc::kInicio, body));
    bodyLayout->addStretch(1);
    layout->addWidget(ScrollTactil::crear(body, this), 1);

    connect(_salir, &QPushButton::clicked, this, [this] { _cerrarSesion(); });
    if (AuthProvider *auth = AuthProvider::instance())
        connect(auth, &AuthProvider::changed, this, &HomePlaceholderScreen::_mostrarUsuario);
    _mostrarUsuario();
}

void HomePlaceholderScreen::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), appTheme().background);
}

void HomePlaceholderScreen::_mostrarUsuario()
{
    const AuthProvider *auth = AuthProvider::instance();
    if (!auth || !auth->user())
        return;
    _nombre->setText(auth->user()->displayName());
    _negocio->setText(auth->user()->ticketHeaderName());
}

QCoro::Task<void> HomePlaceholderScreen::_cerrarSesion()
{
    QPointer<HomePlaceholderScreen> self(this);
    AuthProvider *auth = AuthProvider::instance();
    if (!auth)
        co_return;
    _salir->setCargando(true);
    co_await auth->logout();
    if (!self)
        co_return;
    _salir->setCargando(false);
    // Inside the root switch the login screen has already taken this place; as a
    // screen of its own, this one gives way to it.
    Navigator *navigator = Navigator::of(this);
    if (navigator && navigator->isRoute(this))
        navigator->replaceAll(Rutas::crearLogin());
}
