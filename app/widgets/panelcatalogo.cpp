/*
 * Shows the catalogue as a two-page stack: the state panel at index 0, and the search, family
 * chips and product grid at index 1. Products go into a ProductoModel, and a ProductoFiltro on top
 * of it applies the search text and the selected family; the grid and `filtrados` read through
 * that filter. `_redibujarFiltro` keeps the chip highlighting, the visibility of the chip row, and
 * the choice between the grid and "Sin resultados" in step with the filter. It runs after every
 * change to products, families, search or chip selection, and at the end of `mostrar`. Taps on
 * grid cards, image requests from the model and retries from the state panel are re-emitted as
 * this panel's own signals.
 */
#include "widgets/panelcatalogo.h"

#include "theme/apptheme.h"
#include "widgets/campotexto.h"
#include "widgets/chip.h"
#include "widgets/etiqueta.h"
#include "widgets/iconos.h"
#include "widgets/panelestado.h"
#include "widgets/productogrid.h"
#include "widgets/scrolltactil.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// One colour shared by the magnifier, the clear action icon and the "Sin resultados" text.
const QColor kSecundario = QColor::fromRgba(AppColors::secondaryText);

// The magnifier of the search field, drawn here as the theme has no such icon.
QIcon iconoLupa()
{
    // The icon is a 48×48 transparent pixmap: a 24-pixel circle at (8,8) and a round-capped handle
    // from (29,29) to (40,40), both drawn in the secondary text colour.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kSecundario, 4.5, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QRectF(8, 8, 24, 24));
    p.drawLine(QPointF(29, 29), QPointF(40, 40));
    return QIcon(pixmap);
}
} // namespace

PanelCatalogo::PanelCatalogo(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("panelProductos"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    _pila = new QStackedWidget(this);
    // The state panel is added first so it is index 0 and the content page is index 1; `mostrar`
    // switches pages by these indices.
    _estado = new PanelEstado(_pila);
    _estado->setObjectName(QStringLiteral("estadoProductos"));
    connect(_estado, &PanelEstado::reintentar, this, &PanelCatalogo::reintentar);
    _pila->addWidget(_estado);

    auto *contenido = new QWidget(_pila);
    auto *c = new QVBoxLayout(contenido);
    c->setContentsMargins(12, 12, 2, 0);
    c->setSpacing(AppSpacing::items);
    _buscar = new CampoTexto(QStringLiteral("Buscar artículo..."), QString(), contenido);
    _buscar->setEtiquetaArriba(false);
    _buscar->setObjectName(QStringLiteral("buscar"));
    _buscar->setContentsMargins(0, 0, 10, 0);
    _buscar->edit()->addAction(iconoLupa(), QLineEdit::LeadingPosition);
    // The trailing clear action starts hidden; the `textChanged` handler shows it only while the
    // field has text.
    _limpiar = _buscar->edit()->addAction(Iconos::icono(QStringLiteral("cerrar"), kSecundario),
                                          QLineEdit::TrailingPosition);
    _limpiar->setObjectName(QStringLiteral("limpiarBusqueda"));
    _limpiar->setToolTip(QStringLiteral("Borrar la búsqueda"));
    _limpiar->setVisible(false);
    // Clearing the field fires `textChanged` with an empty string, which resets the search filter
    // and hides this action again.
    connect(_limpiar, &QAction::triggered, this, [this] { _buscar->edit()->clear(); });
    connect(_buscar->edit(), &QLineEdit::textChanged, this, [this](const QString &texto) {
        _filtro->setBusqueda(texto);
        _limpiar->setVisible(!texto.isEmpty());
        _redibujarFiltro();
    });
    c->addWidget(_buscar);

    // The chip container gets no parent here; it is reparented when the scroll area adopts it a
    // few lines below.
    _chipsCaja = new QWidget;
    auto *chips = new QHBoxLayout(_chipsCaja);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(AppSpacing::small);
    auto *scrollChips = new QScrollArea(contenido);
    scrollChips->setObjectName(QStringLiteral("chipsFamilias"));
    scrollChips->setWidget(_chipsCaja);
    scrollChips->setWidgetResizable(true);
    scrollChips->setFrameShape(QFrame::NoFrame);
    scrollChips->setFocusPolicy(Qt::NoFocus);
    scrollChips->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollChips->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The chip row is exactly one touch target tall and has both scrollbars off, so it scrolls
    // only through the touch handling ScrollTactil adds.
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
    // Queued, so a request made while the model is busy updating reaches listeners later from the
    // event loop, not in the middle of that update.
    connect(_modelo, &ProductoModel::imagenPedida, this, &PanelCatalogo::imagenPedida, Qt::QueuedConnection);
    _grid = new ProductoGrid(_gridPila);
    _grid->setModelos(_modelo, _filtro);
    ScrollTactil::aplicar(_grid);
    connect(_grid, &ProductoGrid::tocado, this, &PanelCatalogo::tocado);
    connect(_grid, &ProductoGrid::menos, this, &PanelCatalogo::menos);
    // Enter acts only when exactly one product passes the filter. For example, if a search leaves
    // one row, that card is pressed as if tapped; with zero rows or two or more, nothing happens.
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
    _pila->addWidget(contenido);
    col->addWidget(_pila);
}

void PanelCatalogo::setProductos(const QList<Product> &productos)
{
    // `_hayProductos` tells an empty catalogue apart from a filter that matches nothing. Only the
    // first case shows the empty message in `mostrar`.
    _hayProductos = !productos.isEmpty();
    _modelo->setProductos(productos);
    _redibujarFiltro();
}

void PanelCatalogo::anadirProductos(const QList<Product> &pagina)
{
    // Once any page has brought products the flag stays true, so a later empty page does not turn
    // the catalogue into "empty".
    _hayProductos = _hayProductos || !pagina.isEmpty();
    _modelo->anadirProductos(pagina);
    _redibujarFiltro();
}

void PanelCatalogo::setFamilias(const QList<ProductCategory> &familias)
{
    if (familias == _familias && !_chips.isEmpty())
        return;
    _familias = familias;
    _construirChips();
    _redibujarFiltro();
}

void PanelCatalogo::setImagen(qint64 productId, const std::optional<QByteArray> &bytes)
{
    _modelo->setImagen(productId, bytes);
}

void PanelCatalogo::setUnidades(const QHash<qint64, int> &unidades, std::optional<double> ivaFijo)
{
    _modelo->setIvaFijo(ivaFijo);
    _modelo->setUnidades(unidades);
}

void PanelCatalogo::mostrar(bool cargando, const std::optional<QString> &error, int columnas, bool ancho)
{
    // The column count and width mode reach the grid even when a state page covers it, so the grid
    // is ready when the content page shows.
    _grid->setAncho(ancho);
    _grid->setColumnas(columnas);
    // Loading takes precedence over an error, an error over the empty catalogue, and only after
    // those is the content page (index 1) shown. For example, `cargando` true together with an
    // error still shows the spinner.
    if (cargando) {
        _estado->mostrarCargando();
        _pila->setCurrentIndex(0);
    } else if (error) {
        _estado->mostrarError(*error);
        _pila->setCurrentIndex(0);
    } else if (!_hayProductos) {
        _estado->mostrarVacio(QStringLiteral("casilla"),
                              QStringLiteral("No hay artículos activos en el catálogo.\nCréalos desde "
                                             "Duzorodo para poder usar la comandera."));
        _pila->setCurrentIndex(0);
    } else {
        _pila->setCurrentIndex(1);
    }
    // Runs after the page choice so the grid/"Sin resultados" page and the chips match the current
    // filter.
    _redibujarFiltro();
}

QList<Product> PanelCatalogo::filtrados() const
{
    QList<Product> lista;
    // Walks the filter's rows in their order and maps each one back to the source row, to fetch
    // the full Product from the model.
    for (int fila = 0; fila < _filtro->rowCount(); ++fila)
        lista.append(_modelo->producto(_filtro->mapToSource(_filtro->index(fila, 0)).row()));
    return lista;
}

std::optional<qint64> PanelCatalogo::familia() const
{
    return _filtro->familia();
}

QList<QWidget *> PanelCatalogo::ordenTab() const
{
    QList<QWidget *> orden{_buscar->edit()};
    for (Chip *chip : _chips)
        orden.append(chip);
    orden.append(_grid);
    return orden;
}

void PanelCatalogo::_construirChips()
{
    // Old chips are deleted later by the event loop. They are dropped from `_chips` and from the
    // layout right away, so the new set replaces them.
    for (Chip *chip : std::as_const(_chips))
        chip->deleteLater();
    _chips.clear();
    auto *layout = static_cast<QHBoxLayout *>(_chipsCaja->layout());
    // Removes every layout item, including the trailing stretch from the last build, so the new
    // chips do not line up after an old stretch.
    while (QLayoutItem *item = layout->takeAt(0))
        delete item;
    auto *todo = new Chip(QStringLiteral("Todo"), QColor::fromRgba(AppColors::accent), _chipsCaja);
    todo->setObjectName(QStringLiteral("chip_todo"));
    todo->setAlternable(false);
    connect(todo, &Chip::clicked, this, [this] {
        _filtro->setFamilia(std::nullopt);
        _redibujarFiltro();
    });
    layout->addWidget(todo);
    _chips.append(todo);
    for (const ProductCategory &familia : std::as_const(_familias)) {
        auto *chip = new Chip(familia.name, AppColors::parse(familia.color), _chipsCaja);
        chip->setObjectName(QStringLiteral("chip_%1").arg(familia.id));
        chip->setAlternable(false);
        chip->setProperty("familia", familia.id);
        const qint64 id = familia.id;
        connect(chip, &Chip::clicked, this, [this, id] {
            // Tapping the family that is already selected clears the filter. For example, with
            // family 7 selected, tapping chip 7 gives no family, while tapping chip 3 selects 3.
            _filtro->setFamilia(_filtro->familia() == id ? std::nullopt : std::optional<qint64>(id));
            _redibujarFiltro();
        });
        layout->addWidget(chip);
        _chips.append(chip);
    }
    layout->addStretch();
    // New chips join the focus chain at its end: Tab goes search, families, products.
    const QList<QWidget *> orden = ordenTab();
    // Links each widget to the next one in the list, so the whole chain is set again after each
    // rebuild.
    for (int i = 1; i < orden.size(); ++i)
        QWidget::setTabOrder(orden.at(i - 1), orden.at(i));
}

void PanelCatalogo::_redibujarFiltro()
{
    _chipsFila->setVisible(!_familias.isEmpty());
    const std::optional<qint64> familia = _filtro->familia();
    for (Chip *chip : std::as_const(_chips)) {
        const QVariant id = chip->property("familia");
        chip->setSeleccionado(id.isValid() ? familia == id.toLongLong() : !familia.has_value());
    }
    // When no product passes the search and family filter, page 1 ("Sin resultados") is shown;
    // otherwise page 0, the grid.
    _gridPila->setCurrentIndex(_filtro->rowCount() == 0 ? 1 : 0);
}
