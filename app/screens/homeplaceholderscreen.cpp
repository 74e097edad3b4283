/*
 * Builds a scrolling home page with three cards: the logged-in user with a log-out button, buttons
 * into the till areas, and the list of open tables. Each area button and each table button hands a
 * newly built screen to _abrir. _abrir pushes it on the enclosing Navigator and reloads the open
 * tables once that push completes. Every call of _cargarMesasAbiertas takes a new _generacionMesas
 * number, so only the latest call writes its result. The user labels follow AuthProvider::changed
 * through _mostrarUsuario.
 */
#include "screens/homeplaceholderscreen.h"

#include "core/errors.h"
#include "core/formats.h"
#include "main/rutas.h"
#include "providers/authprovider.h"
#include "screens/cashregisterscreen.h"
#include "screens/comandadesignscreen.h"
#include "screens/comanderascreen.h"
#include "screens/printerslistscreen.h"
#include "screens/tableorderscreen.h"
#include "services/tpvopenorderservice.h"
#include "theme/anchopc.h"
#include "theme/apptheme.h"
#include "widgets/barratitulo.h"
#include "widgets/boton.h"
#include "widgets/iconos.h"
#include "widgets/navigator.h"
#include "widgets/scrolltactil.h"
#include "widgets/tarjeta.h"

#include <QLabel>
#include <QPushButton>

#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>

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
    // Plain text, so a display name is shown literally and never read as rich text.
    _nombre->setTextFormat(Qt::PlainText);
    _nombre->setObjectName(QStringLiteral("nombreUsuario"));
    _nombre->setFont(AppFonts::font(26, 800, AppFonts::condensed));
    _nombre->setWordWrap(true);
    rows->addWidget(_nombre);
    _negocio = new QLabel(card);
    _negocio->setTextFormat(Qt::PlainText);
    _negocio->setObjectName(QStringLiteral("nombreNegocio"));
    _negocio->setProperty("rol", QStringLiteral("secundario"));
    _negocio->setWordWrap(true);
    rows->addWidget(_negocio);
    rows->addSpacing(16);
    _salir = new Boton(QStringLiteral("Cerrar sesión"), Boton::Variante::contorno, card);
    _salir->setObjectName(QStringLiteral("cerrarSesion"));
    _salir->setIcon(Iconos::icono(QStringLiteral("salir"), appTheme().text));
    rows->addWidget(_salir, 0, Qt::AlignLeft);

    // The areas of the till, until the full home screen takes this place.
    auto *areas = new Tarjeta;
    auto *areaRows = new QVBoxLayout(areas);
    areaRows->setContentsMargins(8, 8, 8, 8);
    areaRows->setSpacing(8);
    auto *areasTitle = new QLabel(QStringLiteral("Servicio"), areas);
    areasTitle->setFont(AppFonts::font(19, 800));
    areaRows->addWidget(areasTitle);
    // Each entry takes a factory, not a screen, so every click builds a fresh screen. _abrir then
    // either pushes that screen or deletes it.
    const auto addEntry = [this, areas, areaRows](const QString &text, const QString &name,
                                                  Boton::Variante variante,
                                                  std::function<QWidget *()> create) {
        auto *button = new Boton(text, variante, areas);
        button->setObjectName(name);
        areaRows->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, create] { _abrir(create()); });
    };
    addEntry(QStringLiteral("Abrir comandera"), QStringLiteral("abrirComandera"), Boton::Variante::accion,
             [] { return new ComanderaScreen; });
    addEntry(QStringLiteral("Caja"), QStringLiteral("abrirCaja"), Boton::Variante::contorno,
             [] { return new CashRegisterScreen; });
    addEntry(QStringLiteral("Impresoras"), QStringLiteral("abrirImpresoras"), Boton::Variante::contorno,
             [] { return new PrintersListScreen; });
    addEntry(QStringLiteral("Diseño de comanda"), QStringLiteral("abrirDiseno"), Boton::Variante::contorno,
             [] { return new ComandaDesignScreen; });

    auto *tables = new Tarjeta;
    auto *tableRows = new QVBoxLayout(tables);
    tableRows->setContentsMargins(8, 8, 8, 8);
    tableRows->setSpacing(8);
    auto *tablesTitle = new QLabel(QStringLiteral("Mesas abiertas"), tables);
    tablesTitle->setFont(AppFonts::font(19, 800));
    tableRows->addWidget(tablesTitle);
    _estadoMesas = new QLabel(tables);
    _estadoMesas->setTextFormat(Qt::PlainText);
    _estadoMesas->setProperty("rol", QStringLiteral("secundario"));
    _estadoMesas->setWordWrap(true);
    tableRows->addWidget(_estadoMesas);
    // Only the table buttons are direct widget children of _mesas. _cargarMesasAbiertas relies on
    // this when it finds and removes them before adding the new ones.
    _mesas = new QWidget(tables);
    _mesas->setObjectName(QStringLiteral("mesasAbiertas"));
    auto *tablesList = new QVBoxLayout(_mesas);
    tablesList->setContentsMargins(0, 0, 0, 0);
    tablesList->setSpacing(6);
    tableRows->addWidget(_mesas);
    auto *reload = new Boton(QStringLiteral("Actualizar"), Boton::Variante::texto, tables);
    reload->setObjectName(QStringLiteral("actualizarMesas"));
    tableRows->addWidget(reload, 0, Qt::AlignLeft);
    connect(reload, &QPushButton::clicked, this, [this] { _cargarMesasAbiertas(); });

    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(16, 24, 16, 24);
    bodyLayout->setSpacing(16);
    // Each card goes through AnchoPc so it keeps its width rule on wide windows. The final stretch
    // keeps the cards at the top when they are shorter than the window.
    bodyLayout->addWidget(new AnchoPc(card, AnchoPc::kInicio, body));
    bodyLayout->addWidget(new AnchoPc(areas, AnchoPc::kInicio, body));
    bodyLayout->addWidget(new AnchoPc(tables, AnchoPc::kInicio, body));
    bodyLayout->addStretch(1);
    layout->addWidget(ScrollTactil::crear(body, this), 1);

    connect(_salir, &QPushButton::clicked, this, [this] { _cerrarSesion(); });
    // Without an AuthProvider the labels are filled once here and never follow later session
    // changes.
    if (AuthProvider *auth = AuthProvider::instance())
        connect(auth, &AuthProvider::changed, this, &HomePlaceholderScreen::_mostrarUsuario);
    _mostrarUsuario();
    _cargarMesasAbiertas();
}

void HomePlaceholderScreen::paintEvent(QPaintEvent *)
{
    // A plain QWidget paints no background of its own, so the theme background is filled here on
    // every paint.
    QPainter(this).fillRect(rect(), appTheme().background);
}

void HomePlaceholderScreen::_mostrarUsuario()
{
    const AuthProvider *auth = AuthProvider::instance();
    // With no provider or no user, the labels keep whatever text they already show.
    if (!auth || !auth->user())
        return;
    _nombre->setText(auth->user()->displayName());
    _negocio->setText(auth->user()->ticketHeaderName());
}

QCoro::Task<void> HomePlaceholderScreen::_cerrarSesion()
{
    // The widget may be destroyed while logout is awaited, for example when the login screen
    // replaces it. The guard is checked before any member is touched afterwards.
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
    // The page is replaced only when it is itself a route of the navigator.
    if (navigator && navigator->isRoute(this))
        navigator->replaceAll(Rutas::crearLogin());
}

QCoro::Task<void> HomePlaceholderScreen::_abrir(QWidget *screen)
{
    QPointer<HomePlaceholderScreen> self(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        // No navigator can take the screen, so it is deleted here to avoid leaving it without an
        // owner.
        delete screen;
        co_return;
    }
    co_await navigator->push(screen);
    if (!self)
        co_return;
    co_await _cargarMesasAbiertas();
}

QCoro::Task<void> HomePlaceholderScreen::_cargarMesasAbiertas()
{
    QPointer<HomePlaceholderScreen> self(this);
    // The number is taken before any wait. Example: calls 3 and 4 overlap and 3 finishes last; it
    // then sees 4, returns, and leaves the labels alone. A call that stops at the auth check still
    // bumps the number, which also discards an older load in flight.
    const int generation = ++_generacionMesas;
    const AuthProvider *auth = AuthProvider::instance();
    if (!auth || auth->status() != AuthStatus::authenticated)
        co_return;
    _estadoMesas->setText(QStringLiteral("Cargando..."));
    QList<TpvOpenOrder> orders;
    std::optional<QString> failure;
    try {
        // A thrown error becomes the message shown in place of the list. The old buttons are still
        // removed below.
        orders = co_await TpvOpenOrderService().listOpenOrders();
    } catch (const std::exception &error) {
        failure = displayMessage(error);
    }
    if (!self || generation != _generacionMesas)
        co_return;

    // The old buttons are removed on every finished load, failure included. A failed reload
    // therefore shows only its message.
    const auto buttons = _mesas->findChildren<QPushButton *>(Qt::FindDirectChildrenOnly);
    for (QPushButton *button : buttons)
        button->deleteLater();
    if (failure) {
        _estadoMesas->setText(*failure);
        co_return;
    }
    // The status label shows only for an empty list. With one or more tables it is emptied and
    // hidden, and the buttons stand alone.
    _estadoMesas->setText(orders.isEmpty() ? QStringLiteral("No hay mesas abiertas.") : QString());
    _estadoMesas->setVisible(orders.isEmpty());
    for (const TpvOpenOrder &order : orders) {
        auto *button =
            new Boton(QStringLiteral("Mesa %1 · %2").arg(order.tableName, Formats::money(order.totalAmount)),
                      Boton::Variante::contorno, _mesas);
        button->setObjectName(QStringLiteral("mesaAbierta_%1").arg(order.tableId));
        _mesas->layout()->addWidget(button);
        // The id and name are copied out of order so the click lambda does not depend on the loop
        // variable.
        const qint64 tableId = order.tableId;
        const QString tableName = order.tableName;
        connect(button, &QPushButton::clicked, this,
                [this, tableId, tableName] { _abrir(new TableOrderScreen(tableId, tableName)); });
    }
}
