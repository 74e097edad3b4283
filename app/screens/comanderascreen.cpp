/*
 * Builds and drives an order-taking screen: a title bar, a table bar, a stack of three pages
 * (products, tables, cart) under a cover shown while the cash is closed, and a bottom destination
 * bar. Shared state lives in `_order` (cart, selected table, table overview, cash state, pending
 * rounds) and in a few load flags. Every action changes that state and then calls one of the
 * `_redibujar*` methods, which read it all and push it to the widgets. Asynchronous work runs as
 * QCoro coroutines started with `QCoro::connect`; each holds a `QPointer` to the screen and stops
 * after an await once the screen is gone. Catalogue and table loads also carry a generation
 * number, so only the latest load writes its result.
 */
#include "screens/comanderascreen.h"

#include "core/errors.h"
#include "core/formats.h"
#include "flows/chargeflow.h"
#include "flows/userrights.h"
#include "screens/destinos.h"
#include "services/comandalayoutservice.h"
#include "services/comanderapreferencesservice.h"
#include "services/comanderaservice.h"
#include "services/tpvterminalservice.h"
#include "theme/anchopc.h"
#include "theme/apptheme.h"
#include "widgets/barracomandera.h"
#include "widgets/barradestinos.h"
#include "widgets/barramesa.h"
#include "widgets/boton.h"
#include "widgets/carritopanel.h"
#include "widgets/dialogomanual.h"
#include "widgets/dialogonota.h"
#include "widgets/hojamesas.h"
#include "widgets/hojamezcla.h"
#include "widgets/hojavistaprevia.h"
#include "widgets/mensajero.h"
#include "widgets/mesaspanel.h"
#include "widgets/movermesa.h"
#include "widgets/navigator.h"
#include "widgets/panelcajacerrada.h"
#include "widgets/panelcatalogo.h"
#include "widgets/panelestado.h"
#include "widgets/preguntaimpresora.h"
#include "widgets/selectortpv.h"
#include "widgets/superposicion.h"
#include "widgets/vistaajustes.h"

#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <chrono>

namespace {
// Fixed pixel width of the cart column at the right of the products page on wide windows.
constexpr int kAnchoCarrito = 400;
// Period of `_refreshTimer`; each tick reads the cash state again.
constexpr std::chrono::seconds kComprobacionCaja{30};
} // namespace

ComanderaScreen::ComanderaScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("comanderaScreen"));
    _construir();

    // The four loads start at once and run side by side. `this` is the context, so their empty
    // continuations are dropped if the screen goes first.
    QCoro::connect(_load(), this, [] {});
    QCoro::connect(_loadTablesOverview(), this, [] {});
    QCoro::connect(_loadPreferences(), this, [] {});
    QCoro::connect(_loadIva(), this, [] {});

    // Each time the application becomes active again, the cash state is read anew.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState estado) {
        if (estado == Qt::ApplicationActive)
            QCoro::connect(_comprobarCaja(), this, [] {});
    });
    TpvTerminalService &tpv = TpvTerminalService::instance();
    // A new current terminal forgets the known cash state and reads it again. A change in the
    // terminal list only redraws the title and the cover.
    connect(&tpv, &TpvTerminalService::currentTerminalIdChanged, this, &ComanderaScreen::_onTpvCambiado);
    connect(&tpv, &TpvTerminalService::terminalsChanged, this, &ComanderaScreen::_redibujarMarco);
    _refreshTimer.setInterval(kComprobacionCaja);
    connect(&_refreshTimer, &QTimer::timeout, this,
            [this] { QCoro::connect(_comprobarCaja(), this, [] {}); });
    _refreshTimer.start();
    // Draws the empty and loading state before any load has answered.
    _redibujar();
}

ComanderaScreen::~ComanderaScreen()
{
    // Stopped first so no new cash check starts while the screen is being torn down.
    _refreshTimer.stop();
    // A sheet or dialog of this screen as a window of its own is one of its children. Dying
    // with it, it would give its answer while QWidget deletes the children, when the
    // awaiting coroutine's guard of this screen is still set and it would go on over a
    // half-destroyed screen. It goes later instead, when the guard reads null.
    for (Superposicion *capa : findChildren<Superposicion *>(Qt::FindDirectChildrenOnly)) {
        capa->hide();
        capa->setParent(nullptr);
        capa->deleteLater();
    }
}

QColor ComanderaScreen::parseColor(const QString &texto)
{
    return AppColors::parse(texto);
}

ProductoGrid *ComanderaScreen::grid() const
{
    return _catalogo->grid();
}

int ComanderaScreen::tabVisible() const
{
    // On wide windows the cart sits beside the products, so a selected cart tab shows the products
    // page. For example, `_ancho` true with `_tab == carrito` gives `productos`.
    return (_ancho && _tab == carrito) ? productos : _tab;
}

std::optional<double> ComanderaScreen::ivaFijo() const
{
    return ComanderaService::ivaFijoTicket();
}

std::optional<qint64> ComanderaScreen::selectedFamilyId() const
{
    return _catalogo->familia();
}

QList<Product> ComanderaScreen::filteredProducts() const
{
    return _catalogo->filtrados();
}

QStringList ComanderaScreen::menuValores() const
{
    // Worked out each time the menu opens, so it follows the current user's rights and the current
    // count of active terminals.
    return _order.menu(UserRights::current(), TpvTerminalService::instance().activeTerminals().size());
}

// ---------------------------------------------------------------- building

void ComanderaScreen::_construir()
{
    // Root column: title bar at the top, the body taking all spare height, and the destination bar
    // at the bottom.
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    raiz->addWidget(_construirBarra());

    _cuerpo = new QWidget(this);
    auto *capas = new QStackedLayout(_cuerpo);
    // `StackAll` lays out the content and the closed-cash cover in the same area at once.
    // Visibility alone decides which one is seen, and the cover can sit above the content.
    capas->setStackingMode(QStackedLayout::StackAll);
    auto *contenido = new QWidget(_cuerpo);
    auto *col = new QVBoxLayout(contenido);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(_construirBarraMesa(contenido));
    // Stays hidden until a sent round leaves kitchen prints pending. `_sendRoundToTable` and
    // `_reintentarImpresion` set its visibility.
    _reintentar =
        new Boton(QStringLiteral("Reintentar impresión de la comanda"), Boton::Variante::accion, contenido);
    _reintentar->setObjectName(QStringLiteral("reintentarImpresion"));
    _reintentar->setVisible(false);
    connect(_reintentar, &QPushButton::clicked, this,
            [this] { QCoro::connect(_reintentarImpresion(), this, [] {}); });
    col->addWidget(_reintentar);

    // Tab values are used directly as indices of this stack, so pages must be added in the order
    // products, tables, cart.
    _paginas = new QStackedWidget(contenido);
    _paginas->addWidget(_construirPaginaProductos(_paginas));
    _paginas->addWidget(_construirPaginaMesas(_paginas));
    _paginas->addWidget(_construirPaginaCarrito(_paginas));
    col->addWidget(_paginas, 1);

    capas->addWidget(contenido);
    _contenido = contenido;
    // The panel is created without a parent and is placed under the body here, as the second layer
    // of the stack.
    _construirCajaCerrada();
    _cajaCerrada->setParent(_cuerpo);
    capas->addWidget(_cajaCerrada);
    _cajaCerrada->hide();
    raiz->addWidget(_cuerpo, 1);

    // Destinations are added in the same products, tables, cart order, so an index chosen here is
    // stored straight into `_tab`.
    _destinos = new BarraDestinos(this);
    _destinos->setObjectName(QStringLiteral("destinos"));
    _destinos->agregar(QStringLiteral("inicio"), QStringLiteral("Productos"));
    _destinos->agregar(QStringLiteral("mesa"), QStringLiteral("Mesas"));
    _destinos->agregar(QStringLiteral("carrito"), QStringLiteral("Carrito"));
    connect(_destinos, &BarraDestinos::elegido, this, &ComanderaScreen::_elegirDestino);
    raiz->addWidget(_destinos);
}

// The title bar: the drawer, refresh and the menu of further options.
BarraTitulo *ComanderaScreen::_construirBarra()
{
    _barra = new BarraComandera(this);
    connect(_barra, &BarraComandera::abrirCajon, this,
            [this] { QCoro::connect(_openCashDrawer(), this, [] {}); });
    connect(_barra, &BarraComandera::actualizar, this, &ComanderaScreen::_actualizarTodo);
    // The menu's values are computed at the moment it is asked for, not when the bar is built.
    connect(_barra, &BarraComandera::menuPedido, this, [this] { _barra->abrirMenu(menuValores()); });
    connect(_barra, &BarraComandera::elegido, this,
            [this](const QString &valor) { QCoro::connect(_menuElegido(valor), this, [] {}); });
    return _barra;
}

// The selected table's bar: its name, moving it, its bill and letting it go.
QWidget *ComanderaScreen::_construirBarraMesa(QWidget *padre)
{
    _barraMesa = new BarraMesa(padre);
    connect(_barraMesa, &BarraMesa::mover, this, [this] {
        // Moving needs a selected table. An unnamed table is passed as "Mesa".
        if (const std::optional<qint64> id = _order.tableId())
            QCoro::connect(_moverMesa(*id, _order.tableName().value_or(QStringLiteral("Mesa"))), this, [] {});
    });
    connect(_barraMesa, &BarraMesa::verCuenta, this,
            [this] { QCoro::connect(_openTableBill(), this, [] {}); });
    connect(_barraMesa, &BarraMesa::soltar, this, [this] {
        // Letting the table go returns to the tables tab.
        _order.releaseTable();
        _tab = Tab::mesas;
        _redibujar();
    });
    return _barraMesa;
}

// Products, with the cart at its right on wide windows.
QWidget *ComanderaScreen::_construirPaginaProductos(QWidget *padre)
{
    _paginaProductos = new QWidget(padre);
    auto *fila = new QHBoxLayout(_paginaProductos);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(0);
    fila->addWidget(_construirProductos(), 1);
    _ladoCarrito = new QWidget(_paginaProductos);
    _ladoCarrito->setObjectName(QStringLiteral("ladoCarrito"));
    _ladoCarrito->setFixedWidth(kAnchoCarrito);
    _ladoCarrito->setAttribute(Qt::WA_StyledBackground);
    _ladoCarrito->setStyleSheet(QStringLiteral("#ladoCarrito { background: %1; border-left: 1px solid %2; }")
                                    .arg(AppColors::surface.css(), AppColors::border.css()));
    auto *lado = new QVBoxLayout(_ladoCarrito);
    // The 1-pixel left margin leaves the stylesheet's 1px left border visible beside the cart
    // panel.
    lado->setContentsMargins(1, 0, 0, 0);
    fila->addWidget(_ladoCarrito);

    return _paginaProductos;
}

// The tables of the premises, or their loading state.
QWidget *ComanderaScreen::_construirPaginaMesas(QWidget *padre)
{
    auto *paginaMesas = new QWidget(padre);
    paginaMesas->setObjectName(QStringLiteral("panelMesas"));
    auto *colMesas = new QVBoxLayout(paginaMesas);
    colMesas->setContentsMargins(0, 0, 0, 0);
    _mesasPila = new QStackedWidget(paginaMesas);
    _estadoMesas = new PanelEstado(_mesasPila);
    _estadoMesas->setObjectName(QStringLiteral("estadoMesas"));
    connect(_estadoMesas, &PanelEstado::reintentar, this,
            [this] { QCoro::connect(_loadTablesOverview(), this, [] {}); });
    // The panel gets a function that returns the reload task, so it can start the same overview
    // load that `_redibujarMesas` reflects.
    _mesasPanel = new MesasPanel([this]() -> QCoro::Task<void> { return _loadTablesOverview(); }, _mesasPila);
    connect(_mesasPanel, &MesasPanel::tocada, this, &ComanderaScreen::_onTableTap);
    connect(_mesasPanel, &MesasPanel::modificar, this, [this](qint64 id, const QString &nombre) {
        QCoro::connect(_modificarMesa(id, nombre), this, [] {});
    });
    connect(_mesasPanel, &MesasPanel::mover, this, [this](qint64 id, const QString &nombre) {
        QCoro::connect(_moverMesa(id, nombre), this, [] {});
    });
    // Index 0 is the state panel (loading, error, empty) and index 1 the table list.
    // `_redibujarMesas` depends on this order.
    _mesasPila->addWidget(_estadoMesas);
    _mesasPila->addWidget(_mesasPanel);
    colMesas->addWidget(_mesasPila);

    return paginaMesas;
}

// The cart on narrow windows, and what its panel asks for.
QWidget *ComanderaScreen::_construirPaginaCarrito(QWidget *padre)
{
    _paginaCarrito = new QWidget(padre);
    _paginaCarrito->setObjectName(QStringLiteral("paginaCarrito"));
    auto *colCarrito = new QVBoxLayout(_paginaCarrito);
    colCarrito->setContentsMargins(0, 0, 0, 0);
    _carritoPanel = new CarritoPanel(_paginaCarrito);
    colCarrito->addWidget(_carritoPanel);

    // Each line change is addressed by the line's key and followed by a full redraw, so the badge
    // and catalogue counts follow it too.
    connect(_carritoPanel, &CarritoPanel::sumar, this, [this](qint64 clave) {
        _order.increase(clave);
        _redibujar();
    });
    connect(_carritoPanel, &CarritoPanel::restar, this, [this](qint64 clave) {
        _order.decrease(clave);
        _redibujar();
    });
    connect(_carritoPanel, &CarritoPanel::quitar, this, [this](qint64 clave) {
        _order.removeLine(clave);
        _redibujar();
    });
    connect(_carritoPanel, &CarritoPanel::editarNota, this,
            [this](qint64 clave) { QCoro::connect(_editNote(clave), this, [] {}); });
    connect(_carritoPanel, &CarritoPanel::enviar, this, [this] { QCoro::connect(_enviar(), this, [] {}); });
    connect(_carritoPanel, &CarritoPanel::accion, this, [this](CarritoPanel::Accion accion) {
        switch (accion) {
        case CarritoPanel::Accion::manual:
            QCoro::connect(_addManualProduct(), this, [] {});
            break;
        case CarritoPanel::Accion::verTicket:
            QCoro::connect(_previewTicket(), this, [] {});
            break;
        case CarritoPanel::Accion::mesa:
            QCoro::connect(_selectTable(), this, [] {});
            break;
        case CarritoPanel::Accion::cajon:
            QCoro::connect(_openCashDrawer(), this, [] {});
            break;
        }
    });

    return _paginaCarrito;
}

QWidget *ComanderaScreen::_construirProductos()
{
    // Created without a parent; the products page's row layout takes it over.
    _catalogo = new PanelCatalogo;
    connect(_catalogo, &PanelCatalogo::reintentar, this, [this] { QCoro::connect(_load(), this, [] {}); });
    connect(_catalogo, &PanelCatalogo::imagenPedida, this,
            [this](qint64 id) { QCoro::connect(_loadImage(id), this, [] {}); });
    connect(_catalogo, &PanelCatalogo::tocado, this,
            [this](const Product &producto) { QCoro::connect(_tocarProducto(producto), this, [] {}); });
    connect(_catalogo, &PanelCatalogo::menos, this, &ComanderaScreen::_removeOneFromCart);
    return _catalogo;
}

QWidget *ComanderaScreen::_construirCajaCerrada()
{
    _cajaCerrada = new PanelCajaCerrada;
    connect(_cajaCerrada, &PanelCajaCerrada::abrirCaja, this, [this] {
        // The panel shows its busy state until `_abrirCaja` ends. The `QPointer` lets the
        // continuation clear that state only if the panel still exists.
        _cajaCerrada->setAbriendo(true);
        QPointer<PanelCajaCerrada> panel(_cajaCerrada);
        QCoro::connect(_abrirCaja(), this, [panel] {
            if (panel)
                panel->setAbriendo(false);
        });
    });
    connect(_cajaCerrada, &PanelCajaCerrada::cambiarTpv, this,
            [this] { QCoro::connect(_cambiarTpv(), this, [] {}); });
    // The panel reports the cash as already open; the answer is checked by reading the state again
    // rather than trusted.
    connect(_cajaCerrada, &PanelCajaCerrada::yaAbierta, this,
            [this] { QCoro::connect(_comprobarCaja(), this, [] {}); });
    return _cajaCerrada;
}

// ---------------------------------------------------------------- drawing

void ComanderaScreen::_redibujar()
{
    // Frame first, then catalogue, cart and tables; each part reads `_order` on its own, so the
    // order only affects drawing.
    _redibujarMarco();
    _redibujarProductos();
    _redibujarCarrito();
    _redibujarMesas();
}

void ComanderaScreen::_redibujarMarco()
{
    const TpvTerminalService &tpv = TpvTerminalService::instance();
    const std::optional<TpvTerminal> actual = tpv.currentTerminal();
    // A second title line with the current terminal appears only when there are several terminals;
    // with none chosen it invites the user to pick one.
    if (tpv.hasMultiple()) {
        const QString linea = actual ? actual->name : QStringLiteral("Elegir TPV");
        _barra->setTitulo(QStringLiteral("Comandera"), linea);
    } else {
        _barra->setTitulo(QStringLiteral("Comandera"));
    }
    // Refresh is disabled while the catalogue is loading.
    _barra->setActualizarHabilitado(!_loading);

    const int visible = tabVisible();
    // The table bar is hidden on the cart page, which receives the table itself through
    // `CarritoPanel::mostrar`.
    _barraMesa->setVisible(_order.tableId().has_value() && visible != carrito);
    _barraMesa->setNombre(_order.tableName().value_or(QStringLiteral("Mesa")));
    _paginas->setCurrentIndex(visible);
    _destinos->setDestinoVisible(carrito, !_ancho);
    _destinos->setActual(visible);
    const Carrito &cart = _order.cart();
    // An empty string clears the badge when the cart is empty; otherwise it shows `unidades()`.
    _destinos->setInsignia(carrito, cart.vacio() ? QString() : QString::number(cart.unidades()));

    const bool cerrada = _order.cashClosed();
    if (cerrada) {
        // With two or more active terminals, the cover adds the current terminal's name, and that
        // fact is passed on to the panel.
        const bool varios = tpv.activeTerminals().size() >= 2;
        _cajaCerrada->mostrar(varios ? QStringLiteral("Caja cerrada · ") + (actual ? actual->name : QString())
                                     : QStringLiteral("Caja cerrada"),
                              varios);
    }
    // What the cover hides leaves the focus chain and the accessibility tree with it.
    _contenido->setVisible(!cerrada);
    _cajaCerrada->setVisible(cerrada);
    // Raised so it stays above the content layer in the `StackAll` stack.
    if (cerrada)
        _cajaCerrada->raise();
}

void ComanderaScreen::_redibujarProductos()
{
    // The catalogue shows as loading only until a first page arrives. After that, the partial
    // products stay visible while the rest load.
    _catalogo->mostrar(_loading && !_productosParciales, _error, _prefs.gridColumns, _ancho);
}

void ComanderaScreen::_redibujarCarrito()
{
    // `+=` adds up every line of the same product id: two lines of product 7 with quantities 2 and
    // 1 give 3 for product 7.
    QHash<qint64, int> unidades;
    for (const CarritoLinea &linea : _order.cart().lineas())
        unidades[linea.product.id] += linea.quantity;
    _catalogo->setUnidades(unidades, ivaFijo());
    _carritoPanel->mostrar(_order.cart(), ivaFijo(), _order.tableId(), _order.tableName(), _sending);
}

void ComanderaScreen::_redibujarMesas()
{
    // Priority is loading, then error, then empty, then the list. A reload therefore hides the
    // list until it answers.
    if (_tablesLoading) {
        _estadoMesas->mostrarCargando();
        _mesasPila->setCurrentIndex(0);
    } else if (_tablesError) {
        _estadoMesas->mostrarError(*_tablesError);
        _mesasPila->setCurrentIndex(0);
    } else if (tables().isEmpty()) {
        _estadoMesas->mostrarVacio(
            QStringLiteral("mesa"),
            QStringLiteral("No tienes ninguna mesa creada.\nCréalas desde \"Espacios y mesas\"."));
        _mesasPila->setCurrentIndex(0);
    } else {
        _mesasPanel->mostrar(tables(), _order.overview().spaces, _tableTotals, _order.tableId(), _ancho);
        _mesasPila->setCurrentIndex(1);
    }
}

void ComanderaScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool ancho = esPantallaAncha(width());
    // The side column goes with the width every time: a window narrow from the start
    // never changes width class, yet its column must not stand empty beside the products.
    _ladoCarrito->setVisible(ancho);
    QWidget *destino = ancho ? _ladoCarrito : _paginaCarrito;
    // Nothing to do when the width class is unchanged and the cart panel already sits in the right
    // place. A window narrow from the start stops here, since the panel was built inside the cart
    // page.
    if (ancho == _ancho && _carritoPanel->parentWidget() == destino)
        return;
    _ancho = ancho;
    // Adding the panel to the other layout reparents it, which takes it out of its former place.
    destino->layout()->addWidget(_carritoPanel);
    // A widget given a new parent is hidden by Qt, so it is shown again.
    _carritoPanel->show();
    _redibujar();
}

void ComanderaScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show sets the back handler and starts the terminal and cash checks.
    if (_arrancada)
        return;
    _arrancada = true;
    if (Navigator *navegador = Navigator::of(this))
        navegador->setBackHandler(this, [this] { QCoro::connect(_salir(), this, [] {}); });
    // After the first drawing: the terminal, then its cash.
    QTimer::singleShot(0, this, [this] { QCoro::connect(_arrancar(), this, [] {}); });
}

// The cart is this screen's own: it goes with the screen, so leaving with lines in it asks.
QCoro::Task<void> ComanderaScreen::_salir()
{
    QPointer<QWidget> self(this);
    // An empty cart leaves without asking. The text uses the singular for exactly one unit.
    if (!_order.cart().vacio()) {
        const int unidades = _order.cart().unidades();
        const QString texto =
            unidades == 1 ? QStringLiteral("El carrito tiene 1 artículo sin enviar. ¿Salir y descartarlo?")
                          : QStringLiteral("El carrito tiene %1 artículos sin enviar. ¿Salir y descartarlos?")
                                .arg(unidades);
        const bool salir = co_await confirmar(this, QStringLiteral("Salir de la comandera"), texto,
                                              QStringLiteral("Salir"), true);
        // `self` is checked because the screen may have been destroyed while the dialog was open.
        if (!self || !salir)
            co_return;
    }
    if (Navigator *navegador = Navigator::of(this))
        navegador->close(this);
}

void ComanderaScreen::_elegirDestino(int indice)
{
    _tab = indice;
    // Choosing the tables tab always reloads the overview.
    if (indice == mesas)
        QCoro::connect(_loadTablesOverview(), this, [] {});
    _redibujar();
}

void ComanderaScreen::_aviso(const QString &texto, bool error)
{
    Mensajero::avisar(this, texto, error ? Mensajero::Tipo::error : Mensajero::Tipo::normal);
}

void ComanderaScreen::_aviso(const Notice &aviso)
{
    _aviso(aviso.text, aviso.error);
}

void ComanderaScreen::_actualizarTodo()
{
    QCoro::connect(_load(), this, [] {});
    QCoro::connect(_loadTablesOverview(), this, [] {});
    QCoro::connect(_comprobarCaja(), this, [] {});
}

// ---------------------------------------------------------------- catalogue and cart

QCoro::Task<void> ComanderaScreen::_load()
{
    QPointer<QWidget> self(this);
    // Each load takes a new generation. Pages and results of an older load see a different number
    // and are dropped. For example, refreshing during load 3 starts load 4, and later pages of 3
    // are ignored.
    const int generacion = ++_cargaGeneracion;
    _loading = true;
    _error.reset();
    _productosParciales = false;
    _redibujarProductos();
    _redibujarMarco();
    // Each page shows as soon as it is read; the later ones keep arriving behind it.
    auto alLlegar = [this, self, generacion](const QList<Product> &pagina) {
        // Empty pages change nothing.
        if (!self || generacion != _cargaGeneracion || pagina.isEmpty())
            return;
        // The first page replaces the previous catalogue; later pages are appended to it, both in
        // `_products` and in the panel.
        if (_productosParciales) {
            _products.append(pagina);
            _catalogo->anadirProductos(pagina);
        } else {
            _productosParciales = true;
            _products = pagina;
            _catalogo->setProductos(_products);
        }
        _ponerFamilias();
        _redibujarProductos();
    };
    try {
        const QList<Product> productos = co_await ComanderaService().getAllProducts(alLlegar);
        if (!self || generacion != _cargaGeneracion)
            co_return;
        // The final list replaces what the pages built only when no page arrived or the count
        // differs. For example, pages of 50 and 20 followed by a result of 70 keep the grid as it
        // is.
        if (!_productosParciales || productos.size() != _products.size()) {
            _products = productos;
            _catalogo->setProductos(_products);
        }
        _ponerFamilias();
    } catch (const std::exception &error) {
        if (!self || generacion != _cargaGeneracion)
            co_return;
        _error = displayMessage(error);
        // What the pages before the failure gave is dropped with the load.
        if (_productosParciales) {
            _products.clear();
            _catalogo->setProductos(_products);
            _ponerFamilias();
        }
    }
    // Cleared on both success and error. A load that was superseded or outlived the screen
    // returned above and touches none of this.
    _productosParciales = false;
    _loading = false;
    _redibujar();
    // Emitted after a failure too. It is not emitted when the load was superseded or the screen is
    // gone.
    emit catalogoCargado();
}

void ComanderaScreen::_ponerFamilias()
{
    // Families are derived again from the whole product list each time it grows or is replaced.
    _families = OrderTaking::familiesOf(_products);
    _catalogo->setFamilias(_families);
}

QCoro::Task<void> ComanderaScreen::_loadPreferences()
{
    QPointer<QWidget> self(this);
    const ComanderaPreferences prefs = co_await ComanderaPreferencesService().load();
    if (!self)
        co_return;
    _prefs = prefs;
    _redibujarProductos();
    emit preferenciasCargadas();
}

QCoro::Task<void> ComanderaScreen::_loadIva()
{
    QPointer<QWidget> self(this);
    // `ivaFijo()` reads the value this load fills, so only the cart and catalogue prices need
    // redrawing afterwards.
    co_await ComanderaService().loadIvaFijoTicket();
    if (!self)
        co_return;
    _redibujarCarrito();
}

QCoro::Task<void> ComanderaScreen::_loadImage(qint64 productId)
{
    QPointer<QWidget> self(this);
    const std::optional<QByteArray> bytes = co_await ComanderaService().loadProductImage(productId);
    if (!self)
        co_return;
    _catalogo->setImagen(productId, bytes);
}

QCoro::Task<void> ComanderaScreen::_tocarProducto(Product product)
{
    QPointer<QWidget> self(this);
    // A product with no mix candidates goes straight into the cart. Otherwise the dialog decides,
    // and cancelling it adds nothing.
    const QList<Product> candidatos = OrderTaking::mixCandidates(product, _products);
    if (candidatos.isEmpty()) {
        _addToCart(product);
        co_return;
    }
    const std::optional<EleccionMezcla> eleccion =
        co_await elegirMezcla(this, product, candidatos, ivaFijo());
    if (self && eleccion)
        _addToCart(product, eleccion->mezcla);
}

void ComanderaScreen::_addToCart(const Product &product, const std::optional<Product> &mezcla)
{
    _order.add(product, mezcla);
    _redibujarCarrito();
    _redibujarMarco();
}

void ComanderaScreen::_removeOneFromCart(const Product &product)
{
    _order.removeOneOf(product.id);
    _redibujarCarrito();
    _redibujarMarco();
}

void ComanderaScreen::_clearCart()
{
    _order.clearCart();
    _redibujarCarrito();
    _redibujarMarco();
}

QCoro::Task<void> ComanderaScreen::_editNote(qint64 clave)
{
    QPointer<QWidget> self(this);
    const CarritoLinea *linea = _order.cart().linea(clave);
    if (!linea)
        co_return;
    // Quick notes come from the product's category when it has one; otherwise the list is empty.
    const QStringList rapidas = linea->product.category ? linea->product.category->quickNotes : QStringList();
    const std::optional<QString> nota =
        co_await editarNota(this, linea->nombre(), linea->note.value_or(QString()), rapidas);
    if (!self || !nota)
        co_return;
    _order.setNote(clave, *nota);
    _redibujarCarrito();
}

QCoro::Task<void> ComanderaScreen::_addManualProduct()
{
    QPointer<QWidget> self(this);
    const std::optional<ManualProductInput> producto = co_await pedirProductoManual(this);
    // When `addManual` rejects the input, the cart is left as it was and nothing is redrawn.
    if (!self || !producto || !_order.addManual(*producto))
        co_return;
    _redibujarCarrito();
    _redibujarMarco();
}

QCoro::Task<void> ComanderaScreen::_previewTicket()
{
    QPointer<QWidget> self(this);
    // An empty cart has nothing to preview.
    if (_order.cart().vacio())
        co_return;
    ComandaLayout diseno;
    try {
        // A failed load is only logged, and the preview uses a default-constructed layout.
        diseno = co_await ComandaLayoutService().load();
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("[COMANDERA] layout load error: ") + displayMessage(error);
    }
    if (!self)
        co_return;
    // A selected table is referenced by its name; otherwise the ticket is marked as a direct sale.
    const QString referencia =
        _order.tableId() ? _order.tableName().value_or(QString()) : QStringLiteral("VENTA DIRECTA");
    const bool cambiar = co_await mostrarVistaPrevia(this, diseno, _order.cart().detalles(), referencia,
                                                     UserRights::current().designTickets);
    // A true answer opens the comanda design screen. The user's `designTickets` right was passed
    // to the preview.
    if (self && cambiar)
        co_await _abrirPantalla(Destinos::crear(Destino::disenoComanda));
}

QCoro::Task<void> ComanderaScreen::_openCashDrawer()
{
    QPointer<QWidget> self(this);
    const PrintOutcome cajon = co_await ChargeFlow().openCashDrawer(preguntaImpresora(this));
    if (!self)
        co_return;
    // An error is shown as an error notice; having no saved printers gets a 4-second normal
    // notice; any other outcome stays silent.
    if (cajon.error)
        _aviso(*cajon.error, true);
    else if (cajon.missing == PrinterChoice::Missing::noPrinters)
        Mensajero::avisar(this, QStringLiteral("No tienes ninguna impresora guardada."),
                          Mensajero::Tipo::normal, std::chrono::seconds(4));
}

// ---------------------------------------------------------------- tables and rounds

QCoro::Task<void> ComanderaScreen::_loadTablesOverview()
{
    QPointer<QWidget> self(this);
    // Same generation scheme as `_load`, with its own counter, so catalogue and table loads do not
    // cancel each other.
    const int generacion = ++_mesasGeneracion;
    _tablesLoading = true;
    _tablesError.reset();
    _redibujarMesas();
    try {
        TablesOverview overview = co_await TablesOverview::load();
        if (!self || generacion != _mesasGeneracion)
            co_return;
        _order.setOverview(std::move(overview));
        _tableTotals = _order.overview().totals();
        _tablesLoading = false;
        // With no tables and an empty cart, a tables tab falls back to products.
        if (tables().isEmpty() && _tab == Tab::mesas && _order.cart().vacio())
            _tab = Tab::productos;
    } catch (const std::exception &error) {
        if (!self || generacion != _mesasGeneracion)
            co_return;
        _tablesError = displayMessage(error);
        _tablesLoading = false;
    }
    _redibujar();
    emit mesasCargadas();
}

void ComanderaScreen::_onTableTap(qint64 id, const QString &nombre)
{
    // Tapping a table selects it and returns to the products to take the order.
    _order.selectTable(id, nombre);
    _tab = Tab::productos;
    _redibujar();
}

QCoro::Task<void> ComanderaScreen::_selectTable()
{
    QPointer<QWidget> self(this);
    // Loads a fresh overview just for the dialog; it is not stored in `_order`.
    TablesOverview overview;
    try {
        overview = co_await TablesOverview::load();
    } catch (const std::exception &error) {
        if (self)
            _aviso(displayMessage(error), true);
        co_return;
    }
    if (!self)
        co_return;
    if (overview.tables.isEmpty()) {
        Mensajero::avisar(this,
                          QStringLiteral("No tienes ninguna mesa creada. Créalas en \"Espacios y mesas\"."),
                          Mensajero::Tipo::normal, std::chrono::seconds(4));
        co_return;
    }
    const std::optional<EleccionMesa> eleccion =
        co_await elegirMesa(this, overview.tables, overview.spaces, _order.tableId().has_value());
    if (!self || !eleccion)
        co_return;
    // A choice without an id releases the table. An id that is missing from the overview leaves
    // the selection as it was, though the screen is still redrawn.
    if (!eleccion->tableId)
        _order.releaseTable();
    else if (const std::optional<TpvTable> mesa = overview.table(*eleccion->tableId))
        _order.selectTable(mesa->id, mesa->name);
    _redibujar();
}

QCoro::Task<void> ComanderaScreen::_moverMesa(qint64 id, QString nombre)
{
    QPointer<QWidget> self(this);
    const std::optional<TpvTable> destino = co_await moverMesa(this, nombre, id);
    if (!self || !destino)
        co_return;
    // Updates the local selection first, then waits for the overview to reload.
    _order.tableMoved(id, *destino);
    _redibujar();
    co_await _loadTablesOverview();
}

QCoro::Task<void> ComanderaScreen::_modificarMesa(qint64 id, QString nombre)
{
    QPointer<QWidget> self(this);
    co_await _abrirPantalla(Destinos::crearMesaEditar(id, nombre));
    if (!self)
        co_return;
    co_await _loadTablesOverview();
}

QCoro::Task<void> ComanderaScreen::_openTableBill()
{
    QPointer<QWidget> self(this);
    if (!_order.tableId())
        co_return;
    const QString nombre = _order.tableName().value_or(QStringLiteral("Mesa"));
    // An invalid result means the bill screen closed without a charge. A valid one carries the
    // ticket id.
    const QVariant resultado = co_await _abrirPantalla(Destinos::crearMesa(*_order.tableId(), nombre));
    if (!self || !resultado.isValid())
        co_return;
    const qint64 ticketId = resultado.toLongLong();
    _order.releaseTable();
    _tab = Tab::mesas;
    // What the waiter had not sent yet was not charged either: it stays in the
    // cart, for another table or to be sent, and the notice says so.
    const int sinEnviar = _order.cart().unidades();
    // The tables reload without waiting, while the customer ticket prints.
    QCoro::connect(_loadTablesOverview(), this, [] {});
    _redibujar();
    const std::optional<QString> motivo =
        (co_await ChargeFlow().printCustomerTicket(ticketId, preguntaImpresora(this))).reason();
    if (!self)
        co_return;
    _aviso(OrderTaking::chargeNotice(nombre, ticketId, motivo, sinEnviar));
}

QCoro::Task<void> ComanderaScreen::_enviar()
{
    QPointer<QWidget> self(this);
    // A second tap while a round is sending does nothing. Without a table, the user picks one
    // first, and cancelling that stops the send.
    if (_order.cart().vacio() || _sending)
        co_return;
    if (!_order.tableId()) {
        co_await _selectTable();
        if (!self || !_order.tableId())
            co_return;
    }
    co_await _sendRoundToTable();
}

QCoro::Task<void> ComanderaScreen::_sendRoundToTable()
{
    QPointer<QWidget> self(this);
    if (_order.cart().vacio() || !_order.tableId() || _sending)
        co_return;
    // `_sending` blocks both entry points until the round ends and is passed to the cart panel
    // while drawing.
    _sending = true;
    _redibujarCarrito();
    const QString nombre = _order.tableName().value_or(QString());
    // Saved: the cart empties whatever happens next, so the round cannot be sent twice; what is
    // left to do is retried on its own.
    const auto guardada = [this, self] {
        if (!self)
            return;
        _clearCart();
        _tab = Tab::mesas;
        QCoro::connect(_loadTablesOverview(), this, [] {});
        _redibujar();
    };
    // `guardada` runs only if the screen still exists, since it may run after awaits inside
    // `sendRound`.
    const RoundResult ronda = co_await _order.sendRound(guardada);
    if (!self)
        co_return;
    // The retry button shows whenever the rounds still hold pending prints.
    _reintentar->setVisible(_order.rounds().hasPending());
    _aviso(OrderTaking::roundNotice(ronda, nombre));
    // Cleared only while the screen exists; a destroyed screen returned above.
    _sending = false;
    _redibujarCarrito();
    emit rondaTerminada();
}

QCoro::Task<void> ComanderaScreen::_reintentarImpresion()
{
    QPointer<QWidget> self(this);
    // Nothing to retry, or a retry already running, stops here. The button shows as busy until the
    // retry answers.
    if (!_order.rounds().hasPending() || _order.rounds().retrying())
        co_return;
    _reintentar->setOcupado(true);
    const KitchenRetryResult reintento = co_await _order.rounds().retryPending();
    if (!self)
        co_return;
    _reintentar->setOcupado(false);
    _reintentar->setVisible(_order.rounds().hasPending());
    _aviso(OrderTaking::retryNotice(reintento));
    emit reimpresionTerminada();
}

// ---------------------------------------------------------------- frame

QCoro::Task<void> ComanderaScreen::_arrancar()
{
    QPointer<QWidget> self(this);
    try {
        // Failing to ensure a terminal is only logged; the cash is still checked afterwards.
        co_await asegurarTpv(this);
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("[COMANDERA] asegurarTpv: ") + displayMessage(error);
    }
    if (!self)
        co_return;
    _redibujarMarco();
    emit tpvAsegurado();
    co_await _comprobarCaja();
}

QCoro::Task<void> ComanderaScreen::_comprobarCaja()
{
    QPointer<QWidget> self(this);
    // The terminal id is read before the await and handed to `cashAnswered` together with the
    // answer. When that call returns false, the answer is discarded without redrawing.
    const std::optional<qint64> anotado = TpvTerminalService::instance().currentTerminalId();
    const std::optional<bool> abierta = co_await OrderTaking::readCashOpen();
    if (!self)
        co_return;
    if (!_order.cashAnswered(anotado, abierta)) {
        emit cajaDescartada();
        co_return;
    }
    _redibujarMarco();
    emit cajaComprobada();
}

void ComanderaScreen::_onTpvCambiado()
{
    // The old cash state is forgotten before redrawing, so the cover does not show the previous
    // terminal's state.
    _order.forgetCash();
    _redibujarMarco();
    QCoro::connect(_comprobarCaja(), this, [] {});
}

QCoro::Task<void> ComanderaScreen::_abrirCaja()
{
    QPointer<QWidget> self(this);
    // With more than one active terminal and cash not known to be open (`!= true` covers both
    // false and unknown), a terminal is picked first. If that terminal's cash turns out open, the
    // cash screen is not opened.
    if (TpvTerminalService::instance().activeTerminals().size() > 1 && _order.cashOpen() != true) {
        const std::optional<TpvTerminal> elegido = co_await mostrarSelectorTpv(this);
        if (!self || !elegido)
            co_return;
        co_await _comprobarCaja();
        if (!self || _order.cashOpen() == true)
            co_return;
    }
    // The cash is read again once the cash screen closes, whatever it did.
    co_await _abrirPantalla(Destinos::crear(Destino::caja));
    if (!self)
        co_return;
    co_await _comprobarCaja();
}

QCoro::Task<void> ComanderaScreen::_cambiarTpv()
{
    QPointer<QWidget> self(this);
    // The chosen terminal is not used here; a change reaches the screen through the service's
    // signal.
    co_await mostrarSelectorTpv(this);
    if (self)
        _redibujarMarco();
}

QCoro::Task<void> ComanderaScreen::_menuElegido(QString valor)
{
    QPointer<QWidget> self(this);
    // Values are compared with the `OrderTaking` menu constants; any other value does nothing.
    if (valor == OrderTaking::kMenuTerminal) {
        co_await _cambiarTpv();
    } else if (valor == OrderTaking::kMenuCloseCash) {
        co_await _abrirCaja();
    } else if (valor == OrderTaking::kMenuView) {
        co_await _openViewSettings();
    } else if (valor == OrderTaking::kMenuDesign) {
        co_await _abrirPantalla(Destinos::crear(Destino::disenoComanda));
    } else if (valor == OrderTaking::kMenuPrinters) {
        co_await _abrirPantalla(Destinos::crear(Destino::impresoras));
    }
}

QCoro::Task<QVariant> ComanderaScreen::_abrirPantalla(QWidget *pantalla)
{
    Navigator *navegador = Navigator::of(this);
    // With no screen or no navigator, the given widget is deleted (a no-op for null) and a notice
    // shown. The invalid `QVariant` returned reads as "no result" to callers such as
    // `_openTableBill`.
    if (!pantalla || !navegador) {
        delete pantalla;
        Mensajero::avisar(this, QStringLiteral("Disponible próximamente"));
        co_return QVariant();
    }
    // Resolves with whatever the pushed screen gives back when it leaves.
    const QVariant resultado = co_await navegador->push(pantalla);
    co_return resultado;
}

QCoro::Task<void> ComanderaScreen::_openViewSettings()
{
    QPointer<QWidget> self(this);
    // Cancelling keeps the current columns. A new count is applied and drawn first, and saved only
    // afterwards.
    const std::optional<int> columnas = co_await mostrarAjustesVista(this, _prefs.gridColumns);
    if (!self || !columnas)
        co_return;
    _prefs = _prefs.copyWith(*columnas);
    _redibujarProductos();
    const ComanderaPreferences nuevas = _prefs;
    co_await ComanderaPreferencesService().save(nuevas);
}
