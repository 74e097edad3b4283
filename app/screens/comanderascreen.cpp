#include "screens/comanderascreen.h"

#include "core/errors.h"
#include "core/formats.h"
#include "flows/chargeflow.h"
#include "flows/roundflow.h"
#include "flows/tablesoverview.h"
#include "models/pricing.h"
#include "providers/authprovider.h"
#include "screens/cashregisterscreen.h"
#include "screens/comandadesignscreen.h"
#include "screens/printerslistscreen.h"
#include "screens/tableorderscreen.h"
#include "services/cashsessionservice.h"
#include "services/comandalayoutservice.h"
#include "services/comanderapreferencesservice.h"
#include "services/comanderaservice.h"
#include "services/tpvopenorderservice.h"
#include "services/tpvspacesservice.h"
#include "services/tpvterminalservice.h"
#include "theme/anchopc.h"
#include "theme/apptheme.h"
#include "widgets/accesible.h"
#include "widgets/barradestinos.h"
#include "widgets/barratitulo.h"
#include "widgets/boton.h"
#include "widgets/campotexto.h"
#include "widgets/carritopanel.h"
#include "widgets/chip.h"
#include "widgets/comandaticketpreview.h"
#include "widgets/etiqueta.h"
#include "widgets/iconos.h"
#include "widgets/iconoscaja.h"
#include "widgets/mensajero.h"
#include "widgets/menus.h"
#include "widgets/mesaspanel.h"
#include "widgets/movermesa.h"
#include "widgets/navigator.h"
#include "widgets/panelestado.h"
#include "widgets/preguntaimpresora.h"
#include "widgets/productogrid.h"
#include "widgets/scrolltactil.h"
#include "widgets/selectortpv.h"
#include "widgets/superposicion.h"
#include "widgets/tarjeta.h"
#include "widgets/vistaajustes.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {
const QColor kAcento = QColor::fromRgba(AppColors::accent);
const QColor kSecundario = QColor::fromRgba(AppColors::secondaryText);
const QColor kAmbar = QColor::fromRgba(AppColors::warning);
const QColor kVerde = QColor::fromRgba(AppColors::positive);
const QColor kRojo = QColor::fromRgba(AppColors::negative);
const QColor kFondoVistaPrevia = AppColors::previewBackground;
constexpr int kAnchoCarrito = 400;
constexpr std::chrono::seconds kComprobacionCaja{30};

QString entreComillas(const QString &texto)
{
    return QStringLiteral("\"") + texto + QStringLiteral("\"");
}

// The magnifier of the search field, drawn here as the theme has no such icon.
QIcon iconoLupa()
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kSecundario, 4.5, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QRectF(8, 8, 24, 24));
    p.drawLine(QPointF(29, 29), QPointF(40, 40));
    return QIcon(pixmap);
}

// The logged-in user, none without a session.
std::optional<AppUser> usuarioActual()
{
    const AuthProvider *auth = AuthProvider::instance();
    return auth ? auth->user() : std::nullopt;
}

// The parts of a note: split at every comma, trimmed, blanks dropped.
QStringList partesNota(const QString &texto)
{
    QStringList partes;
    for (const QString &parte : texto.split(QLatin1Char(','))) {
        const QString limpia = parte.trimmed();
        if (!limpia.isEmpty())
            partes.append(limpia);
    }
    return partes;
}

// A row of a sheet's list: the whole row is one tap target closing the sheet with `valor`.
Tarjeta *filaHoja(const QString &nombre, QWidget *parent, const QVariant &valor)
{
    auto *fila = new Tarjeta(parent);
    fila->setObjectName(nombre);
    fila->setPulsable(true);
    fila->setContentsMargins(AppSpacing::listRowPaddingH, AppSpacing::listRowPaddingV,
                             AppSpacing::listRowPaddingH, AppSpacing::listRowPaddingV);
    QObject::connect(fila, &Tarjeta::pulsada, fila, [fila, valor] { Superposicion::cerrarCon(fila, valor); });
    return fila;
}

QPlainTextEdit *campoMultilinea(const QString &nombre, const QString &hint, int lineas, QWidget *parent)
{
    auto *campo = new QPlainTextEdit(parent);
    campo->setObjectName(nombre);
    campo->setPlaceholderText(hint);
    campo->setTabChangesFocus(true);
    const int alto = campo->fontMetrics().lineSpacing() * lineas + 24;
    campo->setFixedHeight(alto);
    campo->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border: none; border-radius: %2px; "
                                        "padding: %3px %4px; }")
                             .arg(appTheme().textField.fill.name(QColor::HexArgb))
                             .arg(AppRadius::button)
                             .arg(AppSpacing::small)
                             .arg(AppSpacing::rows));
    // At most 200 characters, as the back office keeps them.
    QObject::connect(campo, &QPlainTextEdit::textChanged, campo, [campo] {
        const QString texto = campo->toPlainText();
        if (texto.size() > 200) {
            campo->setPlainText(texto.left(200));
            campo->moveCursor(QTextCursor::End);
        }
    });
    return campo;
}
} // namespace

ComanderaScreen::ComanderaScreen(QWidget *parent) : QWidget(parent), _rondas(std::make_shared<RoundFlow>())
{
    setObjectName(QStringLiteral("comanderaScreen"));
    _construir();

    QCoro::connect(_load(), this, [] {});
    QCoro::connect(_loadTablesOverview(), this, [] {});
    QCoro::connect(_loadPreferences(), this, [] {});
    QCoro::connect(_loadIva(), this, [] {});

    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState estado) {
        if (estado == Qt::ApplicationActive)
            QCoro::connect(_comprobarCaja(), this, [] {});
    });
    TpvTerminalService &tpv = TpvTerminalService::instance();
    connect(&tpv, &TpvTerminalService::currentTerminalIdChanged, this, &ComanderaScreen::_onTpvCambiado);
    connect(&tpv, &TpvTerminalService::terminalsChanged, this, &ComanderaScreen::_redibujarMarco);
    _refreshTimer.setInterval(kComprobacionCaja);
    connect(&_refreshTimer, &QTimer::timeout, this,
            [this] { QCoro::connect(_comprobarCaja(), this, [] {}); });
    _refreshTimer.start();
    _redibujar();
}

ComanderaScreen::~ComanderaScreen()
{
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

int ComanderaScreen::tabVisible() const
{
    return (_ancho && _tab == carrito) ? productos : _tab;
}

std::optional<double> ComanderaScreen::ivaFijo() const
{
    return ComanderaService::ivaFijoTicket();
}

std::optional<qint64> ComanderaScreen::selectedFamilyId() const
{
    return _filtro->familia();
}

QList<Product> ComanderaScreen::filteredProducts() const
{
    QList<Product> lista;
    for (int fila = 0; fila < _filtro->rowCount(); ++fila)
        lista.append(_modelo->producto(_filtro->mapToSource(_filtro->index(fila, 0)).row()));
    return lista;
}

QStringList ComanderaScreen::menuValores() const
{
    const TpvTerminalService &tpv = TpvTerminalService::instance();
    const std::optional<AppUser> usuario = usuarioActual();
    const bool propietario = usuario && usuario->isOwner;
    QStringList valores;
    if (tpv.activeTerminals().size() > 1)
        valores.append(QStringLiteral("tpv"));
    if (_cajaAbierta == true && _puedeGestionarCaja())
        valores.append(QStringLiteral("caja"));
    valores.append(QStringLiteral("vista"));
    if (propietario) {
        valores.append(QStringLiteral("diseno"));
        valores.append(QStringLiteral("impresoras"));
    }
    return valores;
}

// ---------------------------------------------------------------- building

void ComanderaScreen::_construir()
{
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);
    raiz->addWidget(_construirBarra());

    _cuerpo = new QWidget(this);
    auto *capas = new QStackedLayout(_cuerpo);
    capas->setStackingMode(QStackedLayout::StackAll);
    auto *contenido = new QWidget(_cuerpo);
    auto *col = new QVBoxLayout(contenido);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(_construirBarraMesa(contenido));
    _reintentar =
        new Boton(QStringLiteral("Reintentar impresión de la comanda"), Boton::Variante::accion, contenido);
    _reintentar->setObjectName(QStringLiteral("reintentarImpresion"));
    _reintentar->setVisible(false);
    connect(_reintentar, &QPushButton::clicked, this,
            [this] { QCoro::connect(_reintentarImpresion(), this, [] {}); });
    col->addWidget(_reintentar);

    _paginas = new QStackedWidget(contenido);
    _paginas->addWidget(_construirPaginaProductos(_paginas));
    _paginas->addWidget(_construirPaginaMesas(_paginas));
    _paginas->addWidget(_construirPaginaCarrito(_paginas));
    col->addWidget(_paginas, 1);

    capas->addWidget(contenido);
    _cajaCerrada = _construirCajaCerrada();
    _cajaCerrada->setParent(_cuerpo);
    capas->addWidget(_cajaCerrada);
    _cajaCerrada->hide();
    raiz->addWidget(_cuerpo, 1);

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
    _barra = new BarraTitulo(QStringLiteral("Comandera"), this);
    _accionCajon = _barra->agregarAccion(QStringLiteral("candado"), QStringLiteral("Abrir cajón"));
    _accionCajon->setObjectName(QStringLiteral("abrirCajon"));
    _accionCajon->setIcon(IconosCaja::icono(QStringLiteral("tpv"), AppColors::onColor));
    _accionActualizar = _barra->agregarAccion(QStringLiteral("refrescar"), QStringLiteral("Actualizar"));
    _accionActualizar->setObjectName(QStringLiteral("actualizar"));
    _accionMenu = _barra->agregarAccion(QStringLiteral("menu"), QStringLiteral("Más opciones"));
    _accionMenu->setObjectName(QStringLiteral("masOpciones"));
    _menu = new QMenu(this);
    _menu->setObjectName(QStringLiteral("menuComandera"));
    connect(_accionCajon, &QToolButton::clicked, this,
            [this] { QCoro::connect(_openCashDrawer(), this, [] {}); });
    connect(_accionActualizar, &QToolButton::clicked, this, &ComanderaScreen::_actualizarTodo);
    connect(_accionMenu, &QToolButton::clicked, this, [this] {
        static const QMap<QString, QString> kTextos = {
            {QStringLiteral("tpv"), QStringLiteral("Cambiar TPV")},
            {QStringLiteral("caja"), QStringLiteral("Cerrar caja")},
            {QStringLiteral("vista"), QStringLiteral("Vista")},
            {QStringLiteral("diseno"), QStringLiteral("Diseño")},
            {QStringLiteral("impresoras"), QStringLiteral("Impresoras")},
        };
        _menu->clear();
        for (const QString &valor : menuValores()) {
            QAction *accion = _menu->addAction(kTextos.value(valor));
            accion->setObjectName(QStringLiteral("menu_") + valor);
            connect(accion, &QAction::triggered, this,
                    [this, valor] { QCoro::connect(_menuElegido(valor), this, [] {}); });
        }
        Menus::abrirBajo(_menu, _accionMenu);
    });
    return _barra;
}

// The selected table's bar: its name, moving it, its bill and letting it go.
QWidget *ComanderaScreen::_construirBarraMesa(QWidget *padre)
{
    _barraMesa = new QWidget(padre);
    _barraMesa->setObjectName(QStringLiteral("barraMesa"));
    _barraMesa->setAttribute(Qt::WA_StyledBackground);
    _barraMesa->setStyleSheet(QStringLiteral("#barraMesa { background: %1; }").arg(AppColors::table.css()));
    auto *fila = new QHBoxLayout(_barraMesa);
    fila->setContentsMargins(AppSpacing::listRowPaddingH, AppSpacing::tight, AppSpacing::items,
                             AppSpacing::tight);
    auto *iconoMesa = new QLabel(_barraMesa);
    iconoMesa->setPixmap(Iconos::pixmap(QStringLiteral("mesa"), AppColors::onColor, 22, devicePixelRatioF()));
    fila->addWidget(iconoMesa);
    _nombreBarraMesa = etiqueta(QString(), AppFonts::font(17, 800), AppColors::onColor, _barraMesa);
    _nombreBarraMesa->setObjectName(QStringLiteral("nombreBarraMesa"));
    fila->addWidget(_nombreBarraMesa, 1);
    auto botonBarra = [this, fila](const QString &nombre, const QString &icono, const QString &tooltip) {
        auto *boton = new QToolButton(_barraMesa);
        boton->setObjectName(nombre);
        Accesible::nombrarIcono(boton, tooltip);
        Accesible::pulsarConEnter(boton);
        boton->setIcon(IconosCaja::icono(icono, AppColors::onColor));
        boton->setIconSize(QSize(22, 22));
        boton->setFixedSize(44, 44);
        boton->setCursor(Qt::PointingHandCursor);
        boton->setStyleSheet(
            QStringLiteral("QToolButton { border: none; border-radius: %1px; background: transparent; }"
                           "QToolButton:hover { background: %2; }")
                .arg(AppRadius::circle(44))
                .arg(AppColors::onDarkHover.css()));
        fila->addWidget(boton);
        return boton;
    };
    auto *moverBarra = botonBarra(QStringLiteral("moverBarraMesa"), QStringLiteral("mover-mesa"),
                                  QStringLiteral("Mover de mesa"));
    auto *verCuenta =
        botonBarra(QStringLiteral("verCuenta"), QStringLiteral("recibo"), QStringLiteral("Ver cuenta"));
    auto *soltar =
        botonBarra(QStringLiteral("soltarMesa"), QStringLiteral("cerrar"), QStringLiteral("Soltar mesa"));
    connect(moverBarra, &QToolButton::clicked, this, [this] {
        if (!_selectedTableId)
            return;
        const qint64 id = *_selectedTableId;
        const QString nombre = _selectedTableName.value_or(QStringLiteral("Mesa"));
        QCoro::connect(_moverMesa(id, nombre), this, [] {});
    });
    connect(verCuenta, &QToolButton::clicked, this,
            [this] { QCoro::connect(_openTableBill(), this, [] {}); });
    connect(soltar, &QToolButton::clicked, this, [this] {
        _selectedTableId.reset();
        _selectedTableName.reset();
        _tab = Tab::mesas;
        _redibujar();
    });
    return _barraMesa;
}

// Products, with the cart at its right on wide windows.
QWidget *ComanderaScreen::_construirPaginaProductos(QWidget *padre)
{
    _paginaProductos = new QWidget(padre);
    _productosLayout = new QHBoxLayout(_paginaProductos);
    _productosLayout->setContentsMargins(0, 0, 0, 0);
    _productosLayout->setSpacing(0);
    _productosLayout->addWidget(_construirProductos(), 1);
    _ladoCarrito = new QWidget(_paginaProductos);
    _ladoCarrito->setObjectName(QStringLiteral("ladoCarrito"));
    _ladoCarrito->setFixedWidth(kAnchoCarrito);
    _ladoCarrito->setAttribute(Qt::WA_StyledBackground);
    _ladoCarrito->setStyleSheet(QStringLiteral("#ladoCarrito { background: %1; border-left: 1px solid %2; }")
                                    .arg(AppColors::surface.css(), AppColors::border.css()));
    auto *lado = new QVBoxLayout(_ladoCarrito);
    lado->setContentsMargins(1, 0, 0, 0);
    _productosLayout->addWidget(_ladoCarrito);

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
    _mesasPanel = new MesasPanel([this]() -> QCoro::Task<void> { return _loadTablesOverview(); }, _mesasPila);
    connect(_mesasPanel, &MesasPanel::tocada, this, &ComanderaScreen::_onTableTap);
    connect(_mesasPanel, &MesasPanel::modificar, this, [this](qint64 id, const QString &nombre) {
        QCoro::connect(_modificarMesa(id, nombre), this, [] {});
    });
    connect(_mesasPanel, &MesasPanel::mover, this, [this](qint64 id, const QString &nombre) {
        QCoro::connect(_moverMesa(id, nombre), this, [] {});
    });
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

    connect(_carritoPanel, &CarritoPanel::sumar, this, [this](qint64 clave) {
        _cart.sumar(clave);
        _redibujar();
    });
    connect(_carritoPanel, &CarritoPanel::restar, this, [this](qint64 clave) {
        _cart.restar(clave);
        _redibujar();
    });
    connect(_carritoPanel, &CarritoPanel::quitar, this, [this](qint64 clave) {
        _cart.quitar(clave);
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
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("panelProductos"));
    auto *col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 0, 0, 0);
    _productosPila = new QStackedWidget(panel);
    _estadoProductos = new PanelEstado(_productosPila);
    _estadoProductos->setObjectName(QStringLiteral("estadoProductos"));
    connect(_estadoProductos, &PanelEstado::reintentar, this,
            [this] { QCoro::connect(_load(), this, [] {}); });
    _productosPila->addWidget(_estadoProductos);

    auto *contenido = new QWidget(_productosPila);
    auto *c = new QVBoxLayout(contenido);
    c->setContentsMargins(12, 12, 2, 0);
    c->setSpacing(AppSpacing::items);
    _buscar = new CampoTexto(QStringLiteral("Buscar artículo..."), QString(), contenido);
    _buscar->setEtiquetaArriba(false);
    _buscar->setObjectName(QStringLiteral("buscar"));
    _buscar->setContentsMargins(0, 0, 10, 0);
    _buscar->edit()->addAction(iconoLupa(), QLineEdit::LeadingPosition);
    _limpiar = _buscar->edit()->addAction(Iconos::icono(QStringLiteral("cerrar"), kSecundario),
                                          QLineEdit::TrailingPosition);
    _limpiar->setObjectName(QStringLiteral("limpiarBusqueda"));
    _limpiar->setToolTip(QStringLiteral("Borrar la búsqueda"));
    _limpiar->setVisible(false);
    connect(_limpiar, &QAction::triggered, this, [this] { _buscar->edit()->clear(); });
    connect(_buscar->edit(), &QLineEdit::textChanged, this, [this](const QString &texto) {
        _search = texto;
        _filtro->setBusqueda(texto);
        _limpiar->setVisible(!texto.isEmpty());
        _redibujarProductos();
    });
    c->addWidget(_buscar);

    _chipsCaja = new QWidget;
    auto *chips = new QHBoxLayout(_chipsCaja);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(AppSpacing::small);
    auto *scrollChips = new QScrollArea(contenido);
    scrollChips->setObjectName(QStringLiteral("chipsFamilias"));
    scrollChips->setWidget(_chipsCaja);
    scrollChips->setWidgetResizable(true);
    scrollChips->setFrameShape(QFrame::NoFrame);
    scrollChips->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollChips->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollChips->setFixedHeight(appTheme().touchTarget);
    scrollChips->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    ScrollTactil::aplicarFila(scrollChips);
    _chipsFila = scrollChips;
    c->addWidget(scrollChips);

    _gridPila = new QStackedWidget(contenido);
    _modelo = new ProductoModel(this);
    _filtro = new ProductoFiltro(this);
    _filtro->setSourceModel(_modelo);
    connect(
        _modelo, &ProductoModel::imagenPedida, this,
        [this](qint64 id) { QCoro::connect(_cargarImagen(id), this, [] {}); }, Qt::QueuedConnection);
    _grid = new ProductoGrid(_gridPila);
    _grid->setModelos(_modelo, _filtro);
    ScrollTactil::aplicar(_grid);
    connect(_grid, &ProductoGrid::tocado, this,
            [this](const Product &producto) { QCoro::connect(_tocarProducto(producto), this, [] {}); });
    connect(_grid, &ProductoGrid::menos, this, &ComanderaScreen::_removeOneFromCart);
    // Enter in the search adds the product when exactly one matches.
    connect(_buscar->edit(), &QLineEdit::returnPressed, this, [this] {
        if (_filtro->rowCount() == 1)
            _grid->pulsarProducto(0);
    });
    _gridPila->addWidget(_grid);
    auto *sinResultados =
        etiqueta(QStringLiteral("Sin resultados"), AppFonts::font(16, 600), kSecundario, _gridPila);
    sinResultados->setObjectName(QStringLiteral("sinResultados"));
    sinResultados->setAlignment(Qt::AlignCenter);
    _gridPila->addWidget(sinResultados);
    c->addWidget(_gridPila, 1);
    _productosPila->addWidget(contenido);
    col->addWidget(_productosPila);
    return panel;
}

QWidget *ComanderaScreen::_construirCajaCerrada()
{
    auto *fondo = new QWidget;
    fondo->setObjectName(QStringLiteral("cajaCerrada"));
    fondo->setAttribute(Qt::WA_StyledBackground);
    fondo->setStyleSheet(QStringLiteral("#cajaCerrada { background: %1; }").arg(AppColors::surface.css()));
    auto *col = new QVBoxLayout(fondo);
    col->setContentsMargins(AppSpacing::dialogPadding, AppSpacing::dialogPadding, AppSpacing::dialogPadding,
                            AppSpacing::dialogPadding);
    col->setSpacing(AppSpacing::sections);
    col->addStretch();
    auto *icono = new QLabel(fondo);
    icono->setPixmap(Iconos::pixmap(QStringLiteral("candado"), kRojo, 64, devicePixelRatioF()));
    icono->setAlignment(Qt::AlignCenter);
    col->addWidget(icono);
    _tituloCajaCerrada = etiqueta(QString(), AppFonts::font(22, 800), appTheme().text, fondo);
    _tituloCajaCerrada->setObjectName(QStringLiteral("tituloCajaCerrada"));
    _tituloCajaCerrada->setAlignment(Qt::AlignCenter);
    col->addWidget(_tituloCajaCerrada);
    auto *texto = etiqueta(QStringLiteral("Elige el TPV y abre su caja para poder vender y cobrar mesas."),
                           AppFonts::font(15), kSecundario, fondo);
    texto->setAlignment(Qt::AlignCenter);
    texto->setWordWrap(true);
    col->addWidget(texto);
    auto *abrir = new Boton(QStringLiteral("Abrir caja"), Boton::Variante::accion, fondo);
    abrir->setObjectName(QStringLiteral("abrirCaja"));
    abrir->setIcon(IconosCaja::icono(QStringLiteral("candado"), AppColors::onColor));
    col->addWidget(abrir, 0, Qt::AlignHCenter);
    _cambiarTpvBoton = new Boton(QStringLiteral("Cambiar de TPV"), Boton::Variante::texto, fondo);
    _cambiarTpvBoton->setObjectName(QStringLiteral("cambiarTpv"));
    col->addWidget(_cambiarTpvBoton, 0, Qt::AlignHCenter);
    auto *ya = new Boton(QStringLiteral("Ya la abrí en otro sitio"), Boton::Variante::texto, fondo);
    ya->setObjectName(QStringLiteral("yaAbierta"));
    ya->setIcon(Iconos::icono(QStringLiteral("refrescar"), QColor::fromRgba(AppColors::seed)));
    col->addWidget(ya, 0, Qt::AlignHCenter);
    col->addStretch();
    connect(abrir, &QPushButton::clicked, this, [this, abrir] {
        abrir->setEnabled(false);
        QPointer<Boton> boton(abrir);
        QCoro::connect(_abrirCaja(), this, [boton] {
            if (boton)
                boton->setEnabled(true);
        });
    });
    connect(_cambiarTpvBoton, &QPushButton::clicked, this,
            [this] { QCoro::connect(_cambiarTpv(), this, [] {}); });
    connect(ya, &QPushButton::clicked, this, [this] { QCoro::connect(_comprobarCaja(), this, [] {}); });
    return fondo;
}

void ComanderaScreen::_construirChips()
{
    for (Chip *chip : std::as_const(_chips))
        chip->deleteLater();
    _chips.clear();
    auto *layout = static_cast<QHBoxLayout *>(_chipsCaja->layout());
    while (QLayoutItem *item = layout->takeAt(0))
        delete item;
    auto *todo = new Chip(QStringLiteral("Todo"), kAcento, _chipsCaja);
    todo->setObjectName(QStringLiteral("chip_todo"));
    todo->setAlternable(false);
    connect(todo, &Chip::clicked, this, [this] {
        _filtro->setFamilia(std::nullopt);
        _redibujarProductos();
    });
    layout->addWidget(todo);
    _chips.append(todo);
    for (const ProductCategory &familia : std::as_const(_families)) {
        auto *chip = new Chip(familia.name, parseColor(familia.color), _chipsCaja);
        chip->setObjectName(QStringLiteral("chip_%1").arg(familia.id));
        chip->setAlternable(false);
        chip->setProperty("familia", familia.id);
        const qint64 id = familia.id;
        connect(chip, &Chip::clicked, this, [this, id] {
            _filtro->setFamilia(_filtro->familia() == id ? std::nullopt : std::optional<qint64>(id));
            _redibujarProductos();
        });
        layout->addWidget(chip);
        _chips.append(chip);
    }
    layout->addStretch();
}

// ---------------------------------------------------------------- drawing

void ComanderaScreen::_redibujar()
{
    _redibujarMarco();
    _redibujarProductos();
    _redibujarCarrito();
    _redibujarMesas();
}

void ComanderaScreen::_redibujarMarco()
{
    const TpvTerminalService &tpv = TpvTerminalService::instance();
    const std::optional<TpvTerminal> actual = tpv.currentTerminal();
    if (tpv.hasMultiple()) {
        const QString linea = actual ? actual->name : QStringLiteral("Elegir TPV");
        _barra->setTitulo(QStringLiteral("Comandera"), linea);
    } else {
        _barra->setTitulo(QStringLiteral("Comandera"));
    }
    _accionActualizar->setEnabled(!_loading);

    const int visible = tabVisible();
    _barraMesa->setVisible(_selectedTableId.has_value() && visible != carrito);
    _nombreBarraMesa->setText(_selectedTableName.value_or(QStringLiteral("Mesa")));
    _paginas->setCurrentIndex(visible);
    _destinos->setDestinoVisible(carrito, !_ancho);
    _destinos->setActual(visible);
    const int unidades = _cart.unidades();
    _destinos->setInsignia(carrito, _cart.vacio() ? QString() : QString::number(unidades));

    const bool cerrada = _cajaAbierta == false;
    if (cerrada) {
        const bool varios = tpv.activeTerminals().size() >= 2;
        _tituloCajaCerrada->setText(varios ? QStringLiteral("Caja cerrada · ") +
                                                 (actual ? actual->name : QString())
                                           : QStringLiteral("Caja cerrada"));
        _cambiarTpvBoton->setVisible(tpv.activeTerminals().size() > 1);
    }
    _cajaCerrada->setVisible(cerrada);
    if (cerrada)
        _cajaCerrada->raise();
}

void ComanderaScreen::_redibujarProductos()
{
    _grid->setAncho(_ancho);
    _grid->setColumnas(_prefs.gridColumns);
    if (_loading && !_productosParciales) {
        _estadoProductos->mostrarCargando();
        _productosPila->setCurrentIndex(0);
    } else if (_error) {
        _estadoProductos->mostrarError(*_error);
        _productosPila->setCurrentIndex(0);
    } else if (_products.isEmpty()) {
        _estadoProductos->mostrarVacio(
            QStringLiteral("casilla"),
            QStringLiteral("No hay artículos activos en el catálogo.\nCréalos desde "
                           "Duzorodo para poder usar la comandera."));
        _productosPila->setCurrentIndex(0);
    } else {
        _productosPila->setCurrentIndex(1);
    }
    _chipsFila->setVisible(!_families.isEmpty());
    const std::optional<qint64> familia = _filtro->familia();
    for (Chip *chip : std::as_const(_chips)) {
        const QVariant id = chip->property("familia");
        chip->setSeleccionado(id.isValid() ? familia == id.toLongLong() : !familia.has_value());
    }
    _gridPila->setCurrentIndex(_filtro->rowCount() == 0 ? 1 : 0);
}

void ComanderaScreen::_redibujarCarrito()
{
    QHash<qint64, int> unidades;
    for (const CarritoLinea &linea : _cart.lineas())
        unidades[linea.product.id] += linea.quantity;
    _modelo->setIvaFijo(ivaFijo());
    _modelo->setUnidades(unidades);
    _carritoPanel->mostrar(_cart, ivaFijo(), _selectedTableId, _selectedTableName, _sending);
}

void ComanderaScreen::_redibujarMesas()
{
    if (_tablesLoading) {
        _estadoMesas->mostrarCargando();
        _mesasPila->setCurrentIndex(0);
    } else if (_tablesError) {
        _estadoMesas->mostrarError(*_tablesError);
        _mesasPila->setCurrentIndex(0);
    } else if (_tables.isEmpty()) {
        _estadoMesas->mostrarVacio(
            QStringLiteral("mesa"),
            QStringLiteral("No tienes ninguna mesa creada.\nCréalas desde \"Espacios y mesas\"."));
        _mesasPila->setCurrentIndex(0);
    } else {
        _mesasPanel->mostrar(_tables, _spaces, _tableTotals, _selectedTableId, _ancho);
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
    if (ancho == _ancho && _carritoPanel->parentWidget() == destino)
        return;
    _ancho = ancho;
    destino->layout()->addWidget(_carritoPanel);
    _carritoPanel->show();
    _redibujar();
}

void ComanderaScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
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
    if (!_cart.vacio()) {
        const int unidades = _cart.unidades();
        const QString texto =
            unidades == 1 ? QStringLiteral("El carrito tiene 1 artículo sin enviar. ¿Salir y descartarlo?")
                          : QStringLiteral("El carrito tiene %1 artículos sin enviar. ¿Salir y descartarlos?")
                                .arg(unidades);
        const bool salir = co_await confirmar(this, QStringLiteral("Salir de la comandera"), texto,
                                              QStringLiteral("Salir"), true);
        if (!self || !salir)
            co_return;
    }
    if (Navigator *navegador = Navigator::of(this))
        navegador->close(this);
}

void ComanderaScreen::_elegirDestino(int indice)
{
    _tab = indice;
    if (indice == mesas)
        QCoro::connect(_loadTablesOverview(), this, [] {});
    _redibujar();
}

void ComanderaScreen::_aviso(const QString &texto, bool error)
{
    Mensajero::avisar(this, texto, error ? Mensajero::Tipo::error : Mensajero::Tipo::normal);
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
    const int generacion = ++_cargaGeneracion;
    _loading = true;
    _error.reset();
    _productosParciales = false;
    _redibujarProductos();
    _redibujarMarco();
    // Each page shows as soon as it is read; the later ones keep arriving behind it.
    auto alLlegar = [this, self, generacion](const QList<Product> &pagina) {
        if (!self || generacion != _cargaGeneracion || pagina.isEmpty())
            return;
        if (_productosParciales) {
            _products.append(pagina);
            _modelo->anadirProductos(pagina);
        } else {
            _productosParciales = true;
            _products = pagina;
            _modelo->setProductos(_products);
        }
        _ponerFamilias();
        _redibujarProductos();
    };
    try {
        const QList<Product> productos = co_await ComanderaService().getAllProducts(alLlegar);
        if (!self || generacion != _cargaGeneracion)
            co_return;
        if (!_productosParciales || productos.size() != _products.size()) {
            _products = productos;
            _modelo->setProductos(_products);
        }
        _ponerFamilias();
    } catch (const std::exception &error) {
        if (!self || generacion != _cargaGeneracion)
            co_return;
        _error = displayMessage(error);
        // What the pages before the failure gave is dropped with the load.
        if (_productosParciales) {
            _products.clear();
            _modelo->setProductos(_products);
            _ponerFamilias();
        }
    }
    _productosParciales = false;
    _loading = false;
    _redibujar();
    emit catalogoCargado();
}

void ComanderaScreen::_ponerFamilias()
{
    QMap<qint64, ProductCategory> porId;
    for (const Product &producto : std::as_const(_products)) {
        if (producto.category)
            porId.insert(producto.category->id, *producto.category);
    }
    QList<ProductCategory> familias = porId.values();
    std::stable_sort(familias.begin(), familias.end(),
                     [](const ProductCategory &a, const ProductCategory &b) { return a.name < b.name; });
    // The chips are rebuilt only when the families changed: pages of a catalogue mostly
    // bring the families already shown.
    if (familias == _families && !_chips.isEmpty())
        return;
    _families = familias;
    _construirChips();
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
    co_await ComanderaService().loadIvaFijoTicket();
    if (!self)
        co_return;
    _redibujarCarrito();
}

QCoro::Task<void> ComanderaScreen::_cargarImagen(qint64 productId)
{
    QPointer<QWidget> self(this);
    const std::optional<QByteArray> bytes = co_await ComanderaService().loadProductImage(productId);
    if (!self)
        co_return;
    _modelo->setImagen(productId, bytes);
}

QCoro::Task<void> ComanderaScreen::_tocarProducto(Product product)
{
    QPointer<QWidget> self(this);
    const std::optional<ProductCategory> &familia = product.category;
    if (!familia || !familia->allowCombination || !familia->combineWithCategoryId) {
        _addToCart(product);
        co_return;
    }
    QList<Product> candidatos;
    for (const Product &p : std::as_const(_products)) {
        if (p.category && p.category->id == *familia->combineWithCategoryId)
            candidatos.append(p);
    }
    if (candidatos.isEmpty()) {
        _addToCart(product);
        co_return;
    }

    const std::optional<double> iva = ivaFijo();
    auto *contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("hojaMezcla"));
    auto *col = new QVBoxLayout(contenido);
    col->setContentsMargins(AppSpacing::sheetPaddingCompact, 0, AppSpacing::sheetPaddingCompact,
                            AppSpacing::sheetPaddingCompact);
    col->setSpacing(AppSpacing::sections);
    auto *titulo =
        etiqueta(product.name + QStringLiteral(" con…"), AppFonts::font(20, 800), appTheme().text, contenido);
    titulo->setObjectName(QStringLiteral("tituloMezcla"));
    col->addWidget(titulo);
    auto *rejilla = new QGridLayout;
    rejilla->setSpacing(AppSpacing::rows);
    for (int i = 0; i < candidatos.size(); ++i) {
        const Product &candidato = candidatos.at(i);
        auto *tile = filaHoja(QStringLiteral("mezcla_%1").arg(candidato.id), contenido, candidato.id);
        tile->setMinimumHeight(62);
        const QColor color = colorProducto(candidato);
        QColor fondo = color;
        fondo.setAlphaF(0.08);
        tile->setFondo(fondo);
        tile->setBorde(color, 1);
        auto *t = new QVBoxLayout(tile);
        t->setContentsMargins(0, 0, 0, 0);
        t->setSpacing(0);
        auto *nombre = etiqueta(candidato.name, AppFonts::font(15, 800), appTheme().text, tile);
        t->addWidget(nombre);
        t->addWidget(
            etiqueta(QStringLiteral("+ ") + Formats::money(CarritoLinea{candidato, 1, {}, {}}.lineTotal(iva)),
                     AppFonts::font(13, 700), kAcento, tile));
        rejilla->addWidget(tile, i / 2, i % 2);
    }
    col->addLayout(rejilla);
    auto *solo = new Boton(QStringLiteral("Solo (sin mezclar) · ") +
                               Formats::money(CarritoLinea{product, 1, {}, {}}.lineTotal(iva)),
                           Boton::Variante::contorno, contenido);
    solo->setObjectName(QStringLiteral("mezclaSolo"));
    connect(solo, &QPushButton::clicked, contenido,
            [contenido] { Superposicion::cerrarCon(contenido, QStringLiteral("solo")); });
    col->addWidget(solo);

    OpcionesHoja opciones;
    opciones.alturaMaxima = 0.75;
    const QVariant valor = co_await mostrarHoja(this, contenido, opciones);
    if (!self || !valor.isValid())
        co_return;
    if (valor.typeId() == QMetaType::QString && valor.toString() == QStringLiteral("solo")) {
        _addToCart(product);
        co_return;
    }
    const qint64 id = valor.toLongLong();
    for (const Product &candidato : std::as_const(candidatos)) {
        if (candidato.id == id) {
            _addToCart(product, candidato);
            co_return;
        }
    }
}

void ComanderaScreen::_addToCart(const Product &product, const std::optional<Product> &mezcla)
{
    _cart.anadir(product, mezcla);
    _redibujarCarrito();
    _redibujarMarco();
}

void ComanderaScreen::_removeOneFromCart(const Product &product)
{
    _cart.quitarUnoDe(product.id);
    _redibujarCarrito();
    _redibujarMarco();
}

void ComanderaScreen::_clearCart()
{
    _cart.vaciar();
    _redibujarCarrito();
    _redibujarMarco();
}

QCoro::Task<void> ComanderaScreen::_editNote(qint64 clave)
{
    QPointer<QWidget> self(this);
    const CarritoLinea *linea = _cart.linea(clave);
    if (!linea)
        co_return;
    const QString nombre = linea->nombre();
    const QString nota = linea->note.value_or(QString());
    const QList<QString> rapidas =
        linea->product.category ? linea->product.category->quickNotes : QList<QString>();

    auto *contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("dialogoNota"));
    auto *col = new QVBoxLayout(contenido);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(AppSpacing::rows);
    auto *campo =
        campoMultilinea(QStringLiteral("campoNota"),
                        QStringLiteral("Ej. sin cebolla, para llevar, punto de sal..."), 3, contenido);
    QList<Chip *> chips;
    if (!rapidas.isEmpty()) {
        auto *fila = new QHBoxLayout;
        fila->setSpacing(AppSpacing::small);
        for (int i = 0; i < rapidas.size(); ++i) {
            auto *chip = new Chip(rapidas.at(i), kAcento, contenido);
            chip->setObjectName(QStringLiteral("notaRapida_%1").arg(i));
            chip->setAlternable(false);
            fila->addWidget(chip);
            chips.append(chip);
        }
        fila->addStretch();
        col->addLayout(fila);
    }
    col->addWidget(campo);
    auto sincronizar = [campo, chips] {
        const QStringList partes = partesNota(campo->toPlainText());
        for (Chip *chip : chips)
            chip->setSeleccionado(partes.contains(chip->text(), Qt::CaseInsensitive));
    };
    connect(campo, &QPlainTextEdit::textChanged, contenido, sincronizar);
    for (Chip *chip : std::as_const(chips)) {
        connect(chip, &Chip::clicked, contenido, [campo, chip] {
            const bool activar = !chip->seleccionado();
            QStringList partes = partesNota(campo->toPlainText());
            partes.removeIf([chip](const QString &parte) {
                return parte.compare(chip->text(), Qt::CaseInsensitive) == 0;
            });
            if (activar)
                partes.append(chip->text());
            campo->setPlainText(partes.join(QStringLiteral(", ")));
            campo->moveCursor(QTextCursor::End);
        });
    }
    campo->setPlainText(nota);
    sincronizar();
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    auto *cancelar = new Boton(QStringLiteral("Cancelar"), Boton::Variante::texto, contenido);
    cancelar->setObjectName(QStringLiteral("cancelarNota"));
    auto *guardar = new Boton(QStringLiteral("Guardar"), Boton::Variante::accion, contenido);
    guardar->setObjectName(QStringLiteral("guardarNota"));
    botones->addWidget(cancelar);
    botones->addWidget(guardar);
    col->addLayout(botones);
    connect(cancelar, &QPushButton::clicked, contenido, [contenido] { Superposicion::cerrarCon(contenido); });
    connect(guardar, &QPushButton::clicked, contenido,
            [contenido, campo] { Superposicion::cerrarCon(contenido, campo->toPlainText().trimmed()); });
    if (rapidas.isEmpty())
        QTimer::singleShot(0, campo, [campo] { campo->setFocus(); });

    OpcionesDialogo opciones;
    opciones.titulo = QStringLiteral("Nota para ") + entreComillas(nombre);
    const QVariant valor = co_await mostrarDialogo(this, contenido, opciones);
    if (!self || !valor.isValid())
        co_return;
    _cart.setNota(clave, valor.toString());
    _redibujarCarrito();
}

QCoro::Task<void> ComanderaScreen::_addManualProduct()
{
    QPointer<QWidget> self(this);
    auto *contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("dialogoManual"));
    auto *col = new QVBoxLayout(contenido);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(AppSpacing::rows);
    auto *nombre = new CampoTexto(QStringLiteral("Nombre del producto"), QString(), contenido);
    nombre->setObjectName(QStringLiteral("nombreManual"));
    col->addWidget(nombre);
    auto *filaBase = new QHBoxLayout;
    auto *prefijo = etiqueta(QStringLiteral("€ "), AppFonts::font(16, 700), appTheme().text, contenido);
    filaBase->addWidget(prefijo);
    auto *base = new CampoTexto(QStringLiteral("Base imponible (sin IVA)"), QString(), contenido);
    base->setObjectName(QStringLiteral("baseManual"));
    base->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    filaBase->addWidget(base, 1);
    col->addLayout(filaBase);
    col->addWidget(etiqueta(QStringLiteral("IVA"), AppFonts::font(14, 700), appTheme().text, contenido));
    auto iva = std::make_shared<int>(21);
    auto *filaIva = new QHBoxLayout;
    filaIva->setSpacing(AppSpacing::small);
    QList<Chip *> chipsIva;
    for (const int n : {0, 4, 10, 21}) {
        auto *chip = new Chip(QStringLiteral("%1 %").arg(n), kAcento, contenido);
        chip->setObjectName(QStringLiteral("iva_%1").arg(n));
        chip->setAlternable(false);
        chip->setSeleccionado(n == 21);
        chip->setProperty("iva", n);
        filaIva->addWidget(chip);
        chipsIva.append(chip);
    }
    for (Chip *chip : std::as_const(chipsIva)) {
        connect(chip, &Chip::clicked, contenido, [chip, chipsIva, iva] {
            *iva = chip->property("iva").toInt();
            for (Chip *otro : chipsIva)
                otro->setSeleccionado(otro == chip);
        });
    }
    filaIva->addStretch();
    col->addLayout(filaIva);
    auto *nota =
        campoMultilinea(QStringLiteral("notaManual"), QStringLiteral("Nota (opcional)"), 2, contenido);
    col->addWidget(nota);
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    auto *cancelar = new Boton(QStringLiteral("Cancelar"), Boton::Variante::texto, contenido);
    cancelar->setObjectName(QStringLiteral("cancelarManual"));
    auto *anadir = new Boton(QStringLiteral("Añadir al ticket"), Boton::Variante::accion, contenido);
    anadir->setObjectName(QStringLiteral("anadirManual"));
    anadir->setEnabled(false);
    botones->addWidget(cancelar);
    botones->addWidget(anadir);
    col->addLayout(botones);
    auto leerBase = [base]() -> std::optional<double> {
        const std::optional<double> valor = Formats::parseAmount(base->texto());
        if (!valor || !(*valor > 0))
            return std::nullopt;
        return valor;
    };
    auto validar = [nombre, anadir, leerBase] {
        anadir->setEnabled(!nombre->texto().trimmed().isEmpty() && leerBase().has_value());
    };
    connect(nombre->edit(), &QLineEdit::textChanged, contenido, validar);
    connect(base->edit(), &QLineEdit::textChanged, contenido, validar);
    connect(cancelar, &QPushButton::clicked, contenido, [contenido] { Superposicion::cerrarCon(contenido); });
    connect(anadir, &QPushButton::clicked, contenido, [contenido, nombre, nota, iva, leerBase] {
        const std::optional<double> valorBase = leerBase();
        if (!valorBase || nombre->texto().trimmed().isEmpty())
            return;
        QVariantMap resultado;
        resultado.insert(QStringLiteral("nombre"), nombre->texto().trimmed());
        resultado.insert(QStringLiteral("base"), *valorBase);
        resultado.insert(QStringLiteral("iva"), *iva);
        const QString textoNota = nota->toPlainText().trimmed();
        if (!textoNota.isEmpty())
            resultado.insert(QStringLiteral("nota"), textoNota);
        Superposicion::cerrarCon(contenido, resultado);
    });
    QTimer::singleShot(0, nombre->edit(), [edit = nombre->edit()] { edit->setFocus(); });

    OpcionesDialogo opciones;
    opciones.titulo = QStringLiteral("Producto manual");
    const QVariant valor = co_await mostrarDialogo(this, contenido, opciones);
    if (!self || !valor.isValid())
        co_return;
    const QVariantMap resultado = valor.toMap();
    const double precio = resultado.value(QStringLiteral("base")).toDouble();
    const double tasa = resultado.value(QStringLiteral("iva")).toDouble();
    --_manualCounter;
    Product producto;
    producto.id = _manualCounter;
    producto.name = resultado.value(QStringLiteral("nombre")).toString();
    producto.price = precio;
    producto.pvp = Pricing::unitAmount(precio, tasa);
    producto.taxRate = tasa;
    producto.active = true;
    producto.stock = 0;
    producto.typeService = true;
    producto.hasImage = false;
    CarritoLinea linea{producto, 1, std::nullopt, std::nullopt};
    if (resultado.contains(QStringLiteral("nota")))
        linea.note = resultado.value(QStringLiteral("nota")).toString();
    _cart.anadirLinea(linea);
    _redibujarCarrito();
    _redibujarMarco();
}

QCoro::Task<void> ComanderaScreen::_previewTicket()
{
    QPointer<QWidget> self(this);
    if (_cart.vacio())
        co_return;
    ComandaLayout diseno;
    try {
        diseno = co_await ComandaLayoutService().load();
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("[COMANDERA] layout load error: ") + displayMessage(error);
    }
    if (!self)
        co_return;
    auto *contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("hojaVistaPrevia"));
    auto *col = new QVBoxLayout(contenido);
    col->setContentsMargins(AppSpacing::sheetPaddingCompact, 0, AppSpacing::sheetPaddingCompact,
                            AppSpacing::sheetPaddingCompact);
    col->setSpacing(AppSpacing::sections);
    auto *titulo = etiqueta(QStringLiteral("Así saldrá la comanda"), AppFonts::font(20, 800),
                            AppColors::onColor, contenido);
    col->addWidget(titulo);
    auto *vista = new ComandaTicketPreview(contenido);
    vista->setObjectName(QStringLiteral("vistaPrevia"));
    vista->setDiseno(diseno);
    vista->setDetalles(_cart.detalles());
    vista->setZona(QStringLiteral("COCINA"));
    vista->setReferencia(_selectedTableId ? _selectedTableName.value_or(QString())
                                          : QStringLiteral("VENTA DIRECTA"));
    col->addWidget(vista, 0, Qt::AlignHCenter);
    const std::optional<AppUser> usuario = usuarioActual();
    if (usuario && usuario->isOwner) {
        auto *cambiar = new Boton(QStringLiteral("Cambiar diseño"), Boton::Variante::accion, contenido);
        cambiar->setObjectName(QStringLiteral("cambiarDiseno"));
        connect(cambiar, &QPushButton::clicked, contenido,
                [contenido] { Superposicion::cerrarCon(contenido, QStringLiteral("diseno")); });
        col->addWidget(cambiar);
    }
    OpcionesHoja opciones;
    opciones.alturaMaxima = 0.85;
    opciones.fondo = kFondoVistaPrevia;
    const QVariant valor = co_await mostrarHoja(this, contenido, opciones);
    if (!self || valor.toString() != QStringLiteral("diseno"))
        co_return;
    if (Navigator *navegador = Navigator::of(this))
        co_await navegador->push(new ComandaDesignScreen);
}

QCoro::Task<void> ComanderaScreen::_openCashDrawer()
{
    QPointer<QWidget> self(this);
    const PrintOutcome cajon = co_await ChargeFlow().openCashDrawer(preguntaImpresora(this));
    if (!self)
        co_return;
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
    const int generacion = ++_mesasGeneracion;
    _tablesLoading = true;
    _tablesError.reset();
    _redibujarMesas();
    try {
        const TablesOverview overview = co_await TablesOverview::load();
        if (!self || generacion != _mesasGeneracion)
            co_return;
        _spaces = overview.spaces;
        _tableTotals = overview.totals();
        _tables = overview.tables;
        _tablesLoading = false;
        if (_tables.isEmpty() && _tab == Tab::mesas && _cart.vacio())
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
    _selectedTableId = id;
    _selectedTableName = nombre;
    _tab = Tab::productos;
    _redibujar();
}

QCoro::Task<void> ComanderaScreen::_selectTable()
{
    QPointer<QWidget> self(this);
    QList<TpvTable> mesas;
    QList<TpvSpace> espacios;
    try {
        const TablesOverview overview = co_await TablesOverview::load();
        mesas = overview.tables;
        espacios = overview.spaces;
    } catch (const std::exception &error) {
        if (self)
            _aviso(displayMessage(error), true);
        co_return;
    }
    if (!self)
        co_return;
    if (mesas.isEmpty()) {
        Mensajero::avisar(this,
                          QStringLiteral("No tienes ninguna mesa creada. Créalas en \"Espacios y mesas\"."),
                          Mensajero::Tipo::normal, std::chrono::seconds(4));
        co_return;
    }

    auto *contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("hojaMesas"));
    auto *col = new QVBoxLayout(contenido);
    col->setContentsMargins(AppSpacing::sheetPaddingCompact, 0, AppSpacing::sheetPaddingCompact,
                            AppSpacing::sheetPaddingCompact);
    col->setSpacing(AppSpacing::items);
    col->addWidget(
        etiqueta(QStringLiteral("Elegir mesa"), AppFonts::font(20, 800), appTheme().text, contenido));
    if (_selectedTableId) {
        auto *quitar = filaHoja(QStringLiteral("quitarMesa"), contenido, qint64(-1));
        auto *f = new QHBoxLayout(quitar);
        f->setContentsMargins(0, 0, 0, 0);
        auto *icono = new QLabel(quitar);
        icono->setPixmap(IconosCaja::pixmap(QStringLiteral("menos"), kRojo, 22, devicePixelRatioF()));
        f->addWidget(icono);
        f->addWidget(
            etiqueta(QStringLiteral("Quitar mesa (venta directa)"), AppFonts::font(15, 700), kRojo, quitar),
            1);
        col->addWidget(quitar);
    }
    for (const TpvTable &mesa : std::as_const(mesas)) {
        auto *fila = filaHoja(QStringLiteral("elegirMesa_%1").arg(mesa.id), contenido, mesa.id);
        auto *f = new QHBoxLayout(fila);
        f->setContentsMargins(0, 0, 0, 0);
        const QColor color = mesa.isOccupied() ? kAmbar : kVerde;
        auto *icono = new QLabel(fila);
        icono->setPixmap(Iconos::pixmap(QStringLiteral("mesa"), color, 22, devicePixelRatioF()));
        f->addWidget(icono);
        auto *textos = new QVBoxLayout;
        textos->setSpacing(0);
        textos->addWidget(etiqueta(mesa.name, AppFonts::font(15, 800), appTheme().text, fila));
        QString espacio = mesa.spaceName;
        for (const TpvSpace &e : std::as_const(espacios)) {
            if (e.id == mesa.spaceId)
                espacio = e.name;
        }
        textos->addWidget(etiqueta(espacio, AppFonts::font(13), kSecundario, fila));
        f->addLayout(textos, 1);
        if (mesa.isOccupied())
            f->addWidget(etiqueta(QStringLiteral("Ocupada"), AppFonts::font(13, 700), kAmbar, fila));
        col->addWidget(fila);
    }
    OpcionesHoja opciones;
    opciones.alturaInicial = 0.6;
    opciones.alturaMaxima = 0.9;
    const QVariant valor = co_await mostrarHoja(this, contenido, opciones);
    if (!self || !valor.isValid())
        co_return;
    const qint64 id = valor.toLongLong();
    if (id < 0) {
        _selectedTableId.reset();
        _selectedTableName.reset();
    } else {
        for (const TpvTable &mesa : std::as_const(mesas)) {
            if (mesa.id == id) {
                _selectedTableId = mesa.id;
                _selectedTableName = mesa.name;
            }
        }
    }
    _redibujar();
}

QCoro::Task<void> ComanderaScreen::_moverMesa(qint64 id, QString nombre)
{
    QPointer<QWidget> self(this);
    const std::optional<TpvTable> destino = co_await moverMesa(this, nombre, id);
    if (!self || !destino)
        co_return;
    if (_selectedTableId == id) {
        _selectedTableId = destino->id;
        _selectedTableName = destino->name;
    }
    _redibujar();
    co_await _loadTablesOverview();
}

QCoro::Task<void> ComanderaScreen::_modificarMesa(qint64 id, QString nombre)
{
    QPointer<QWidget> self(this);
    Navigator *navegador = Navigator::of(this);
    if (!navegador)
        co_return;
    co_await navegador->push(new TableOrderScreen(id, nombre, true));
    if (!self)
        co_return;
    co_await _loadTablesOverview();
}

QCoro::Task<void> ComanderaScreen::_openTableBill()
{
    QPointer<QWidget> self(this);
    if (!_selectedTableId)
        co_return;
    Navigator *navegador = Navigator::of(this);
    if (!navegador)
        co_return;
    const QString nombre = _selectedTableName.value_or(QStringLiteral("Mesa"));
    const qint64 mesaId = *_selectedTableId;
    const QVariant resultado = co_await navegador->push(new TableOrderScreen(mesaId, nombre, false));
    if (!self || !resultado.isValid())
        co_return;
    const qint64 ticketId = resultado.toLongLong();
    _selectedTableId.reset();
    _selectedTableName.reset();
    _tab = Tab::mesas;
    // What the waiter had not sent yet was not charged either: it stays in the
    // cart, for another table or to be sent, and the notice says so.
    const int sinEnviar = _cart.unidades();
    const QString pendiente =
        sinEnviar == 0   ? QString()
        : sinEnviar == 1 ? QStringLiteral(" El carrito conserva 1 unidad sin enviar.")
                         : QStringLiteral(" El carrito conserva %1 unidades sin enviar.").arg(sinEnviar);
    QCoro::connect(_loadTablesOverview(), this, [] {});
    _redibujar();
    const std::optional<QString> motivo =
        (co_await ChargeFlow().printCustomerTicket(ticketId, preguntaImpresora(this))).reason();
    if (!self)
        co_return;
    if (!motivo)
        _aviso(entreComillas(nombre) + QStringLiteral(" cobrada. Ticket #%1 impreso.").arg(ticketId) +
               pendiente);
    else
        _aviso(entreComillas(nombre) +
               QStringLiteral(" cobrada (ticket #%1), pero no se pudo imprimir: ").arg(ticketId) + *motivo +
               pendiente);
}

QCoro::Task<void> ComanderaScreen::_enviar()
{
    QPointer<QWidget> self(this);
    if (_cart.vacio() || _sending)
        co_return;
    if (!_selectedTableId) {
        co_await _selectTable();
        if (!self || !_selectedTableId)
            co_return;
    }
    co_await _sendRoundToTable();
}

QCoro::Task<void> ComanderaScreen::_sendRoundToTable()
{
    QPointer<QWidget> self(this);
    if (_cart.vacio() || !_selectedTableId || _sending)
        co_return;
    _sending = true;
    _redibujarCarrito();
    const QString nombre = _selectedTableName.value_or(QString());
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
    // The flow is shared: a saved round's tickets print even if the screen closes meanwhile.
    const RoundResult ronda = co_await _rondas->send(*_selectedTableId, nombre, _cart.lineas(), guardada);
    if (!self)
        co_return;
    _reintentar->setVisible(_rondas->hasPending());
    if (ronda.saveError)
        _aviso(*ronda.saveError, true);
    else if (ronda.kitchenError)
        _aviso(QStringLiteral("Pedido guardado, pero no se pudo enviar a cocina: ") + *ronda.kitchenError,
               true);
    else if (ronda.print.problem)
        _aviso(QStringLiteral("Pedido guardado, pero no se pudo imprimir: ") + *ronda.print.problem);
    else
        _aviso(QStringLiteral("Ticket enviado a ") + entreComillas(nombre) + QStringLiteral("."));
    _sending = false;
    _redibujarCarrito();
    emit rondaTerminada();
}

QCoro::Task<void> ComanderaScreen::_reintentarImpresion()
{
    QPointer<QWidget> self(this);
    if (!_rondas->hasPending() || _rondas->retrying())
        co_return;
    _reintentar->setOcupado(true);
    const KitchenRetryResult reintento = co_await _rondas->retryPending();
    if (!self)
        co_return;
    _reintentar->setOcupado(false);
    _reintentar->setVisible(_rondas->hasPending());
    if (!reintento.reasons.isEmpty())
        _aviso(QStringLiteral("No se pudo imprimir la comanda: ") + reintento.reasons.join(QLatin1Char('\n')),
               true);
    else if (reintento.attempted == 1)
        _aviso(QStringLiteral("Comanda de ") + reintento.reference + QStringLiteral(" impresa."));
    else
        _aviso(QStringLiteral("Comandas pendientes impresas."));
    emit reimpresionTerminada();
}

// ---------------------------------------------------------------- frame

QCoro::Task<void> ComanderaScreen::_arrancar()
{
    QPointer<QWidget> self(this);
    try {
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
    const std::optional<qint64> anotado = TpvTerminalService::instance().currentTerminalId();
    std::optional<bool> abierta;
    try {
        const std::optional<CashSession> sesion = co_await CashSessionService().getOpenSession();
        abierta = sesion.has_value();
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("[COMANDERA] cash check: ") + displayMessage(error);
    }
    if (!self)
        co_return;
    if (TpvTerminalService::instance().currentTerminalId() != anotado) {
        emit cajaDescartada();
        co_return;
    }
    if (abierta)
        _cajaAbierta = abierta;
    else if (!_cajaAbierta)
        _cajaAbierta = true;
    _redibujarMarco();
    emit cajaComprobada();
}

void ComanderaScreen::_onTpvCambiado()
{
    _cajaAbierta.reset();
    _redibujarMarco();
    QCoro::connect(_comprobarCaja(), this, [] {});
}

bool ComanderaScreen::_puedeGestionarCaja() const
{
    const std::optional<AppUser> usuario = usuarioActual();
    return usuario && usuario->isOwner;
}

QCoro::Task<void> ComanderaScreen::_abrirCaja()
{
    QPointer<QWidget> self(this);
    if (TpvTerminalService::instance().activeTerminals().size() > 1 && _cajaAbierta != true) {
        const std::optional<TpvTerminal> elegido = co_await mostrarSelectorTpv(this);
        if (!self || !elegido)
            co_return;
        co_await _comprobarCaja();
        if (!self || _cajaAbierta == true)
            co_return;
    }
    Navigator *navegador = Navigator::of(this);
    if (!navegador)
        co_return;
    co_await navegador->push(new CashRegisterScreen);
    if (!self)
        co_return;
    co_await _comprobarCaja();
}

QCoro::Task<void> ComanderaScreen::_cambiarTpv()
{
    QPointer<QWidget> self(this);
    co_await mostrarSelectorTpv(this);
    if (self)
        _redibujarMarco();
}

QCoro::Task<void> ComanderaScreen::_menuElegido(QString valor)
{
    QPointer<QWidget> self(this);
    if (valor == QStringLiteral("tpv")) {
        co_await _cambiarTpv();
    } else if (valor == QStringLiteral("caja")) {
        co_await _abrirCaja();
    } else if (valor == QStringLiteral("vista")) {
        co_await _openViewSettings();
    } else if (Navigator *navegador = Navigator::of(this)) {
        if (valor == QStringLiteral("diseno"))
            co_await navegador->push(new ComandaDesignScreen);
        else if (valor == QStringLiteral("impresoras"))
            co_await navegador->push(new PrintersListScreen);
    }
}

QCoro::Task<void> ComanderaScreen::_openViewSettings()
{
    QPointer<QWidget> self(this);
    const std::optional<int> columnas = co_await mostrarAjustesVista(this, _prefs.gridColumns);
    if (!self || !columnas)
        co_return;
    _prefs = _prefs.copyWith(*columnas);
    _redibujarProductos();
    const ComanderaPreferences nuevas = _prefs;
    co_await ComanderaPreferencesService().save(nuevas);
}
