/*
 * Lists every product in the back office for management, with a search box and a row of family
 * chips that filter it. ArticulosModel holds the loaded products, ArticulosFiltro hides rows by
 * family and by text, and ArticuloDelegate paints each row and turns a click into a toggle, delete
 * or open request by where it lands. The screen loads products, tax types and families one after
 * the other, keeps the last two for the editor and the chips, then rebuilds the chips and the
 * model. Each row action runs as a coroutine keyed by product id, not by row, because the visible
 * rows shift with the filters.
 */
#include "screens/productsmanagementscreen.h"

#include "core/errors.h"
#include "core/formats.h"
#include "screens/destinos.h"
#include "services/productmanagementservice.h"
#include "theme/anchopc.h"
#include "theme/apptheme.h"
#include "widgets/boton.h"
#include "widgets/botonflotante.h"
#include "widgets/campotexto.h"
#include "widgets/carga.h"
#include "widgets/chip.h"
#include "widgets/etiqueta.h"
#include "widgets/mensajero.h"
#include "widgets/navigator.h"
#include "widgets/panelestado.h"
#include "widgets/scrolltactil.h"
#include "widgets/superposicion.h"
#include "widgets/trazos.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

namespace {

// Fixed row height returned by sizeHint; the list is told its items are uniform, so every row gets
// it.
constexpr int kAltoFila = 76;
constexpr int kIcono = 40;
// Track size of the drawn switch; editorEvent pads its hit area beyond this.
constexpr QSize kInterruptor{52, 32};

// Toast shown by _abrirEditor when no tax types are loaded, since the editor needs at least one.
const QString kSinIva = QStringLiteral("No hay tipos de IVA configurados en Duzorodo.");

const QByteArray kTrazoBuscar = R"(<circle cx="11" cy="11" r="7"/><path d="M20 20l-4-4"/>)";
const QByteArray kTrazoProducto = R"(<path d="M21 8l-9-5-9 5v8l9 5 9-5z"/><path d="M3 8l9 5 9-5M12 13v8"/>)";
const QByteArray kTrazoServicio =
    R"(<path d="M14.7 6.3a4 4 0 0 0-5.4 5.4L3 18l3 3 6.3-6.3a4 4 0 0 0 5.4-5.4l-2.5 2.5-2.4-.6-.6-2.4z"/>)";

} // namespace

// --- Model and filter ---------------------------------------------------------------

ArticulosModel::ArticulosModel(QObject *parent) : QAbstractListModel(parent) {}

// Replaces the whole list in one reset; the proxy refilters on it and the screen's modelReset
// handler then updates the "Sin resultados" label.
void ArticulosModel::setProductos(QList<Product> productos)
{
    beginResetModel();
    _productos = std::move(productos);
    endResetModel();
}

int ArticulosModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : static_cast<int>(_productos.size());
}

QVariant ArticulosModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _productos.size())
        return {};
    const Product &producto = _productos.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return producto.name;
    // The whole Product travels in this role, so the filter, the delegate and visibles() read id,
    // family and active state without another lookup.
    case ProductoRol:
        return QVariant::fromValue(producto);
    default:
        return {};
    }
}

ArticulosFiltro::ArticulosFiltro(QObject *parent) : QSortFilterProxyModel(parent) {}

void ArticulosFiltro::setBusqueda(const QString &texto)
{
    // Normalised once here so each filterAcceptsRow call only lower-cases the product side; "  Pan
    // " searches as "pan".
    _busqueda = texto.trimmed().toLower();
    // Reruns filterAcceptsRow for every source row.
    invalidateFilter();
}

void ArticulosFiltro::setFamilia(std::optional<qint64> familia)
{
    _familia = familia;
    invalidateFilter();
}

bool ArticulosFiltro::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    const auto producto = index.data(ArticulosModel::ProductoRol).value<Product>();
    // The family test comes first and is strict: with family 3 chosen, a product in family 5 or
    // with no family is hidden whatever the search says.
    if (_familia && (!producto.category || producto.category->id != *_familia))
        return false;
    if (_busqueda.isEmpty())
        return true;
    // Case-insensitive substring on the product name or its family name, so "beb" keeps "Agua"
    // when its family is "Bebidas".
    return producto.name.toLower().contains(_busqueda) ||
           (producto.category && producto.category->name.toLower().contains(_busqueda));
}

// --- Rows ---------------------------------------------------------------------------

QRect ArticuloDelegate::rectBorrar(const QRect &fila)
{
    // Same vertical inset paint() uses for the card, so hit boxes line up with what is drawn.
    const QRect tarjeta = fila.adjusted(0, AppSpacing::tight, 0, -AppSpacing::tight);
    // The +1 is needed because QRect::right() is left+width-1: for a row spanning x 0 to 399, the
    // delete box ends exactly at 399 minus the card padding.
    return QRect(tarjeta.right() - AppSpacing::compactCardPadding - kIcono + 1,
                 tarjeta.center().y() - kIcono / 2, kIcono, kIcono);
}

QRect ArticuloDelegate::rectInterruptor(const QRect &fila)
{
    const QRect borrar = rectBorrar(fila);
    // The switch sits left of the delete box, separated by AppSpacing::items and centred on the
    // same line.
    return QRect(borrar.left() - AppSpacing::items - kInterruptor.width(),
                 borrar.center().y() - kInterruptor.height() / 2, kInterruptor.width(),
                 kInterruptor.height());
}

QString ArticuloDelegate::lineaPrecio(const Product &producto)
{
    // The rate is rounded half away from zero, so a 10.5 rate reads "(IVA 11%)"; the family name,
    // when there is one, follows after a middle dot.
    QString linea = Formats::money(producto.pvp) + QStringLiteral(" (IVA ") +
                    QString::number(Formats::roundHalfAwayFromZero(producto.taxRate)) + QStringLiteral("%)");
    if (producto.category)
        linea += QStringLiteral(" · ") + producto.category->name;
    return linea;
}

QSize ArticuloDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Width comes from the view; only the height is fixed.
    return {option.rect.width(), kAltoFila};
}

void ArticuloDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const AppTheme &theme = appTheme();
    const auto producto = index.data(ArticulosModel::ProductoRol).value<Product>();
    // Saved and restored so pen, brush and font changes do not leak into the next row.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-px border on pixel centres so it stays sharp with
    // antialiasing.
    const QRectF tarjeta = QRectF(option.rect.adjusted(0, AppSpacing::tight, 0, -AppSpacing::tight))
                               .adjusted(0.5, 0.5, -0.5, -0.5);
    p->setPen(QPen(theme.card.border, 1));
    // The hover state only arrives because the constructor turns on mouse tracking for the list.
    p->setBrush(option.state & QStyle::State_MouseOver ? QColor(AppColors::quietFill) : theme.card.fill);
    p->drawRoundedRect(tarjeta, AppRadius::tile, AppRadius::tile);

    const int x0 = option.rect.left() + AppSpacing::compactCardPadding;
    const QRect cuadro(x0, option.rect.center().y() - kIcono / 2, kIcono, kIcono);
    QColor fondoIcono = theme.scheme.primary;
    fondoIcono.setAlphaF(0.12f);
    p->setPen(Qt::NoPen);
    p->setBrush(fondoIcono);
    p->drawRoundedRect(cuadro, AppRadius::button, AppRadius::button);
    // Service products get the tool icon, the others the box icon.
    Trazos::icono(producto.typeService ? kTrazoServicio : kTrazoProducto, theme.scheme.primary)
        .paint(p, cuadro.adjusted(9, 9, -9, -9));

    const QRect interruptor = rectInterruptor(option.rect);
    const int xTexto = cuadro.right() + AppSpacing::sections;
    // Text runs from the icon to the switch, so both lines are elided before they reach it.
    const int anchoTexto = interruptor.left() - AppSpacing::sections - xTexto;
    QFont nombre = AppFonts::font(AppType::titleSmall, 700);
    p->setFont(nombre);
    QColor colorNombre = theme.text;
    // Inactive products show a muted name; the switch below shows the same state.
    if (!producto.active)
        colorNombre = AppColors::muted;
    p->setPen(colorNombre);
    // The name fills the 22 px above the row's centre; the price line starts 2 px below it.
    const QRect rectNombre(xTexto, option.rect.center().y() - 22, anchoTexto, 22);
    p->drawText(rectNombre, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(nombre).elidedText(producto.name, Qt::ElideRight, anchoTexto));
    const QFont linea = AppFonts::font(theme.listRow.subtitleFontSize);
    p->setFont(linea);
    p->setPen(theme.listRow.subtitle);
    p->drawText(QRect(xTexto, option.rect.center().y() + 2, anchoTexto, 20), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(linea).elidedText(lineaPrecio(producto), Qt::ElideRight, anchoTexto));

    // The switch, drawn as the kit's switches are.
    const QRectF pista = interruptor;
    // Active: filled primary track with no outline. Inactive: outlined track inset 1 px so the
    // 2-px pen stays inside the track.
    p->setPen(producto.active ? Qt::NoPen : QPen(theme.scheme.outline, 2));
    p->setBrush(producto.active ? theme.scheme.primary : theme.scheme.surfaceContainerHighest);
    p->drawRoundedRect(producto.active ? pista : pista.adjusted(1, 1, -1, -1), pista.height() / 2,
                       pista.height() / 2);
    // Knob is 24 px on the right when active and 16 px on the left when inactive, its centre 16 px
    // from the track end.
    const qreal diametro = producto.active ? 24 : 16;
    const qreal cx = producto.active ? pista.right() - 16 : pista.left() + 16;
    p->setPen(Qt::NoPen);
    p->setBrush(producto.active ? theme.scheme.onPrimary : theme.scheme.outline);
    p->drawEllipse(QPointF(cx, pista.center().y()), diametro / 2, diametro / 2);

    Trazos::icono(Trazos::kBorrar, AppColors::negative)
        .paint(p, rectBorrar(option.rect).adjusted(8, 8, -8, -8));
    p->restore();
}

bool ArticuloDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    // Only a left-button release inside the row acts; returning false leaves every other event to
    // the view.
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *raton = static_cast<QMouseEvent *>(event);
    if (raton->button() != Qt::LeftButton || !option.rect.contains(raton->position().toPoint()))
        return false;
    // Signals carry the product id because the proxy row changes whenever the search or family
    // filter does.
    const qint64 id = index.data(ArticulosModel::ProductoRol).value<Product>().id;
    const QPoint punto = raton->position().toPoint();
    // The switch's target is widened 4 px sideways and 8 px vertically and is tested first, so
    // where the padded boxes meet the switch wins; anywhere else in the row opens the product.
    if (rectInterruptor(option.rect).adjusted(-4, -8, 4, 8).contains(punto))
        emit interruptorPulsado(id);
    else if (rectBorrar(option.rect).adjusted(-4, -4, 4, 4).contains(punto))
        emit borrarPulsado(id);
    else
        emit filaPulsada(id);
    // Consumes the release so the view does no further handling of it.
    return true;
}

// --- The screen -----------------------------------------------------------------------

ProductsManagementScreen::ProductsManagementScreen(QWidget *parent)
    : PantallaLista(QStringLiteral("Artículos"), parent)
{
    setObjectName(QStringLiteral("productsManagementScreen"));
    const AppTheme &theme = appTheme();

    // _contenido is one page of the body; _mostrar switches between it and the state panel.
    _contenido = new QWidget(_cuerpoVista);
    auto *centrado = new QHBoxLayout(_contenido);
    centrado->setContentsMargins(AppSpacing::groups, AppSpacing::groups, AppSpacing::groups, 0);
    auto *columna = new QWidget(_contenido);
    // The column grows up to AnchoPc::kGeneral; past that the empty stretches on both sides take
    // the extra width and keep it centred.
    columna->setMaximumWidth(AnchoPc::kGeneral);
    centrado->addStretch(0);
    centrado->addWidget(columna, 1);
    centrado->addStretch(0);
    auto *filas = new QVBoxLayout(columna);
    // Room at the bottom so the floating button never hides the last row's switch.
    filas->setContentsMargins(0, 0, 0, 88);
    filas->setSpacing(AppSpacing::sections);

    _buscar = new CampoTexto(QStringLiteral("Buscar artículo o familia..."), QString(), columna);
    _buscar->setEtiquetaArriba(false);
    _buscar->setObjectName(QStringLiteral("buscar"));
    _buscar->edit()->addAction(Trazos::icono(kTrazoBuscar, theme.listRow.subtitle),
                               QLineEdit::LeadingPosition);
    filas->addWidget(_buscar);

    // Chips live in a horizontally scrolling touch area one touch target high; _ponerChips hides
    // the whole row when there are no families.
    _chipsCaja = new QWidget;
    _chips = new QHBoxLayout(_chipsCaja);
    _chips->setContentsMargins(0, 0, 0, 0);
    _chips->setSpacing(AppSpacing::small);
    QScrollArea *chipsScroll = ScrollTactil::crear(_chipsCaja, columna);
    chipsScroll->setWidgetResizable(true);
    chipsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsScroll->setFixedHeight(theme.touchTarget);
    chipsScroll->setObjectName(QStringLiteral("filaFamilias"));
    filas->addWidget(chipsScroll);

    // Shown only when products exist but the filters hide them all; an empty catalogue gets the
    // empty-state panel from _mostrar instead.
    QLabel *sinResultados =
        etiqueta(QStringLiteral("Sin resultados"), AppFonts::font(AppType::bodyLarge, 500),
                 theme.listRow.subtitle, columna);
    sinResultados->setObjectName(QStringLiteral("sinResultados"));
    sinResultados->setAlignment(Qt::AlignCenter);
    sinResultados->hide();
    filas->addWidget(sinResultados);

    // The view only ever sees the proxy, so indices reaching the delegate are proxy indices.
    _modelo = new ArticulosModel(this);
    _filtro = new ArticulosFiltro(this);
    _filtro->setSourceModel(_modelo);
    _lista = new QListView(columna);
    _lista->setObjectName(QStringLiteral("listaArticulos"));
    _lista->setModel(_filtro);
    auto *delegado = new ArticuloDelegate(_lista);
    _lista->setItemDelegate(delegado);
    _lista->setFrameShape(QFrame::NoFrame);
    _lista->setMouseTracking(true);
    _lista->setUniformItemSizes(true);
    // No selection: clicks are handled entirely by the delegate's editorEvent.
    _lista->setSelectionMode(QAbstractItemView::NoSelection);
    _lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _lista->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _lista->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    ScrollTactil::aplicar(_lista);
    filas->addWidget(_lista, 1);
    _cuerpo->addWidget(_contenido);
    _tirarParaRefrescar(_lista);

    _anadir = _crearAnadir(QStringLiteral("Añadir artículo"), QStringLiteral("anadirArticulo"),
                           Trazos::icono(Trazos::kMas, theme.scheme.onPrimary));

    // Each action starts its coroutine through QCoro::connect with an empty continuation, so the
    // slot returns at once while the task runs on.
    connect(_anadir, &QPushButton::clicked, this,
            [this] { QCoro::connect(_abrirEditor(std::nullopt), this, [] {}); });
    // The search can empty or refill the visible list, so the label is recomputed on every
    // keystroke.
    connect(_buscar->edit(), &QLineEdit::textChanged, this, [this, sinResultados](const QString &texto) {
        _filtro->setBusqueda(texto);
        sinResultados->setVisible(!_modelo->productos().isEmpty() && _filtro->rowCount() == 0);
    });
    // The same rule runs after a reset, a relayout and a removal, since each can leave no visible
    // rows.
    connect(_filtro, &QAbstractItemModel::modelReset, this, [this, sinResultados] {
        sinResultados->setVisible(!_modelo->productos().isEmpty() && _filtro->rowCount() == 0);
    });
    connect(_filtro, &QAbstractItemModel::layoutChanged, this, [this, sinResultados] {
        sinResultados->setVisible(!_modelo->productos().isEmpty() && _filtro->rowCount() == 0);
    });
    connect(_filtro, &QAbstractItemModel::rowsRemoved, this, [this, sinResultados] {
        sinResultados->setVisible(!_modelo->productos().isEmpty() && _filtro->rowCount() == 0);
    });
    // An insertion always leaves at least one visible row, so the label can simply hide.
    connect(_filtro, &QAbstractItemModel::rowsInserted, this, [sinResultados] { sinResultados->hide(); });
    connect(delegado, &ArticuloDelegate::interruptorPulsado, this,
            [this](qint64 id) { QCoro::connect(_alternar(id), this, [] {}); });
    connect(delegado, &ArticuloDelegate::borrarPulsado, this,
            [this](qint64 id) { QCoro::connect(_eliminar(id), this, [] {}); });
    // A tap looks the full product up by id; if it is no longer in the model, nothing opens.
    connect(delegado, &ArticuloDelegate::filaPulsada, this, [this](qint64 id) {
        if (const auto producto = _producto(id))
            QCoro::connect(_abrirEditor(*producto), this, [] {});
    });

    _empezar();
}

// Ids in the order the list shows them, after both search and family filters.
QList<qint64> ProductsManagementScreen::visibles() const
{
    QList<qint64> ids;
    for (int row = 0; row < _filtro->rowCount(); ++row)
        ids.append(_filtro->index(row, 0).data(ArticulosModel::ProductoRol).value<Product>().id);
    return ids;
}

// Searches the unfiltered model, so a product is found even while the filters hide it.
std::optional<Product> ProductsManagementScreen::_producto(qint64 id) const
{
    for (const Product &producto : _modelo->productos()) {
        if (producto.id == id)
            return producto;
    }
    return std::nullopt;
}

namespace {
// Bundles the three loads so they reach the result callback together.
struct Catalogo
{
    QList<Product> productos;
    QList<TaxType> tipos;
    QList<ProductCategory> familias;
};
} // namespace

QCoro::Task<void> ProductsManagementScreen::_load()
{
    // _carga->cargar takes the loading coroutine and a callback that receives its Catalogo.
    return _carga->cargar<Catalogo>(
        []() -> QCoro::Task<Catalogo> {
            // One after the other, as the back office expects them.
            ProductManagementService servicio;
            Catalogo catalogo;
            catalogo.productos = co_await servicio.getAllProductsForManagement();
            catalogo.tipos = co_await servicio.getTaxTypes();
            catalogo.familias = co_await servicio.getCategories();
            co_return catalogo;
        },
        [this](Catalogo catalogo) {
            // Tax types and families are kept for the editor and for the chip row.
            _tiposIva = std::move(catalogo.tipos);
            _familias = std::move(catalogo.familias);
            // A family that went away no longer filters.
            if (_filtro->familia() &&
                std::none_of(_familias.begin(), _familias.end(),
                             [this](const ProductCategory &f) { return f.id == *_filtro->familia(); }))
                _filtro->setFamilia(std::nullopt);
            // Products are replaced after the family check, so the reset filters the new rows
            // against the cleaned filter.
            _modelo->setProductos(std::move(catalogo.productos));
            // Chips are rebuilt last so their selection reflects any filter just cleared.
            _ponerChips();
        });
}

void ProductsManagementScreen::_mostrar()
{
    // Until the tax types have loaded, adding would wrongly say there are none.
    _anadir->setEnabled(!_tiposIva.isEmpty() || (!_carga->cargando() && _carga->error().isEmpty()));
    // When the loader reports it is showing its own state, the body is left to it.
    if (_carga->mostrarEstado())
        return;
    // An empty catalogue shows the empty-state panel instead of an empty list.
    if (_modelo->productos().isEmpty()) {
        _estado->mostrarVacio(QStringLiteral("carrito"), QStringLiteral("No tienes ningún artículo creado."));
        _cuerpo->setCurrentWidget(_estado);
        return;
    }
    _cuerpo->setCurrentWidget(_contenido);
}

void ProductsManagementScreen::_ponerChips()
{
    // Destruction is deferred to the event loop through deleteLater.
    for (Chip *chip : std::as_const(_chipsFamilia))
        chip->deleteLater();
    _chipsFamilia.clear();
    // Removes every layout item, the trailing stretch included; deleting an item does not delete
    // its widget, which is why the chips are handled above.
    while (QLayoutItem *item = _chips->takeAt(0))
        delete item;
    if (auto *fila = findChild<QWidget *>(QStringLiteral("filaFamilias")))
        fila->setVisible(!_familias.isEmpty());
    if (_familias.isEmpty())
        return;
    auto *todas = new Chip(QStringLiteral("Todas"), appTheme().scheme.primary, _chipsCaja);
    todas->setObjectName(QStringLiteral("familia_todas"));
    todas->setAlternable(false);
    // "Todas" is selected when no family filters.
    todas->setSeleccionado(!_filtro->familia());
    connect(todas, &QAbstractButton::clicked, this, [this] { _elegirFamilia(std::nullopt); });
    _chips->addWidget(todas);
    _chipsFamilia.append(todas);
    for (const ProductCategory &familia : std::as_const(_familias)) {
        auto *chip = new Chip(familia.name, AppColors::parse(familia.color), _chipsCaja);
        chip->setObjectName(QStringLiteral("familia_%1").arg(familia.id));
        chip->setAlternable(false);
        // An optional compared with a qint64 is equal only when it is set and holds that id.
        chip->setSeleccionado(_filtro->familia() == familia.id);
        const qint64 id = familia.id;
        connect(chip, &QAbstractButton::clicked, this, [this, id] {
            // Tapping the chosen family again shows them all.
            _elegirFamilia(_filtro->familia() == id ? std::nullopt : std::optional<qint64>(id));
        });
        _chips->addWidget(chip);
        _chipsFamilia.append(chip);
    }
    _chips->addStretch(1);
}

void ProductsManagementScreen::_elegirFamilia(std::optional<qint64> familia)
{
    _filtro->setFamilia(familia);
    for (Chip *chip : std::as_const(_chipsFamilia)) {
        const QString nombre = chip->objectName();
        // Chips are matched by object name, so family 4 selects "familia_4" and no family selects
        // "familia_todas".
        chip->setSeleccionado(familia ? nombre == QStringLiteral("familia_%1").arg(*familia)
                                      : nombre == QStringLiteral("familia_todas"));
    }
}

QCoro::Task<void> ProductsManagementScreen::_abrirEditor(std::optional<Product> producto)
{
    // Without tax types the editor is not opened; a four-second toast says why.
    if (_tiposIva.isEmpty()) {
        Mensajero::avisar(this, kSinIva, Mensajero::Tipo::normal, std::chrono::seconds(4));
        co_return;
    }
    // The flag is shared so alCambiar, handed to the editor factory, and recargar see the same
    // value after this frame's locals are gone.
    auto cambiado = std::make_shared<bool>(false);
    const std::function<void()> alCambiar = [cambiado] { *cambiado = true; };
    // Reloads when the editor closed with true or reported a change, as when a product was created
    // but its picture then failed.
    const Aceptar recargar = [cambiado](const QVariant &guardado) { return guardado.toBool() || *cambiado; };
    co_await _abrir(Destinos::crearEditorArticulo(std::move(producto), _tiposIva, _familias, alCambiar),
                    recargar);
}

QCoro::Task<void> ProductsManagementScreen::_alternar(qint64 id)
{
    // Cambio wraps the back-office call; _cambiar decides when it runs.
    const Cambio cambio = [id]() -> QCoro::Task<void> {
        co_await ProductManagementService().toggleActive(id);
    };
    co_await _cambiar(cambio);
}

QCoro::Task<void> ProductsManagementScreen::_eliminar(qint64 id)
{
    // The product is looked up for its name in the confirmation; if it is gone, nothing is asked.
    const auto producto = _producto(id);
    if (!producto)
        co_return;
    const Cambio borrado = [id]() -> QCoro::Task<void> {
        co_await ProductManagementService().deleteProduct(id);
    };
    // Title, question with the product name in quotes, confirm-button label, and the delete to
    // run.
    co_await _borrar(QStringLiteral("Eliminar artículo"),
                     QStringLiteral("¿Seguro que quieres eliminar \"%1\"?").arg(producto->name),
                     QStringLiteral("Eliminar"), borrado);
}
