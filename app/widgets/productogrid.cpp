/*
 * Shows the catalogue as a grid of tappable cards. ProductoModel holds the products, their cart
 * units and pictures decoded in the background, ProductoFiltro narrows rows by family and
 * lower-case search, and ProductoDelegate paints each card into a cached pixmap. ProductoGrid lays
 * the tiles out and turns taps and keys into `tocado` and `menos` signals. Painting drives picture
 * loading: a card that finds no picture makes the model emit `imagenPedida`, and bytes handed back
 * to setImagen are decoded on the thread pool and returned to the UI thread. The model's
 * `generacion` counter is part of every card's cache key and rejects decodes started before a
 * catalogue replacement.
 */
#include "widgets/productogrid.h"

#include "core/formats.h"
#include "models/pricing.h"
#include "theme/apptheme.h"
#include "widgets/accesible.h"
#include "widgets/iconoscaja.h"
#include "widgets/scrolltactil.h"

#include <QBuffer>
#include <QImageReader>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>

#include <cmath>

namespace {
// Side of a stepper's square in logical pixels. The card text also reserves this height above the
// bottom edge.
constexpr int kStepper = 34;

// Icons drawn from SVG once per colour and size: cards repaint on every keystroke.
QPixmap iconoCacheado(const QString &nombre, const QColor &color, int lado, qreal escala)
{
    // Never cleared. It gains one entry for each distinct name, colour, size and scale that is
    // drawn.
    static QHash<QString, QPixmap> cache;
    // A key such as `mas|#ffffffff|16|2`. The colour is written as HexArgb, so colours that differ
    // only in alpha (the 0.3-alpha crossed eye) get separate entries.
    const QString clave =
        QStringLiteral("%1|%2|%3|%4").arg(nombre, color.name(QColor::HexArgb)).arg(lado).arg(escala);
    auto it = cache.constFind(clave);
    if (it == cache.cend())
        it = cache.insert(clave, IconosCaja::pixmap(nombre, color, lado, escala));
    return *it;
}
} // namespace

QColor colorProducto(const Product &product)
{
    // The family colour is parsed from its stored text. A product without a category falls back to
    // the accent.
    return product.category ? AppColors::parse(product.category->color) : QColor(AppColors::accent);
}

ProductoModel::ProductoModel(QObject *parent) : QAbstractListModel(parent) {}

// Replaces the whole catalogue inside a model reset. Lower-case names are computed once here, so
// filtering while typing does not lower-case every name on each keystroke.
void ProductoModel::setProductos(const QList<Product> &productos)
{
    beginResetModel();
    _productos = productos;
    _minusculas.clear();
    _minusculas.reserve(productos.size());
    for (const Product &p : productos)
        _minusculas.append(p.name.toLower());
    // The new catalogue may request pictures again. `_imagenes` is not cleared, since it is keyed
    // by product id.
    _sinImagen.clear();
    _pedidas.clear();
    // Bumping the generation makes every cached card miss and discards decodes still in flight.
    ++_generacion;
    endResetModel();
}

// Unlike setProductos, this changes neither `_generacion` nor the picture bookkeeping, so cached
// cards and outstanding requests carry over.
void ProductoModel::anadirProductos(const QList<Product> &productos)
{
    if (productos.isEmpty())
        return;
    const int primera = static_cast<int>(_productos.size());
    // For example, 40 existing rows plus 20 new ones inserts rows 40..59.
    beginInsertRows({}, primera, primera + static_cast<int>(productos.size()) - 1);
    _productos.append(productos);
    for (const Product &p : productos)
        _minusculas.append(p.name.toLower());
    endInsertRows();
}

// Compares old and new counts in both directions: a changed value, a newly present id and a
// vanished id (back to 0) all count. For example, old {7:2, 9:1} and new {7:3} marks 7 (2→3) and 9
// (dropped).
void ProductoModel::setUnidades(const QHash<qint64, int> &unidades)
{
    QSet<qint64> cambiados;
    for (auto it = unidades.cbegin(); it != unidades.cend(); ++it) {
        // value() yields 0 for a missing id, so an id newly present with 0 units is not treated as
        // changed.
        if (_unidades.value(it.key()) != it.value())
            cambiados.insert(it.key());
    }
    for (auto it = _unidades.cbegin(); it != _unidades.cend(); ++it) {
        if (!unidades.contains(it.key()))
            cambiados.insert(it.key());
    }
    _unidades = unidades;
    if (cambiados.isEmpty())
        return;
    // Scans every row, so an id that appears in several rows signals each one. The delegate's
    // cache key contains the units, so the signalled cards are repainted instead of reused.
    for (int fila = 0; fila < _productos.size(); ++fila) {
        if (cambiados.contains(_productos.at(fila).id))
            emit dataChanged(index(fila), index(fila), {UnidadesRol});
    }
}

// This is const because the delegate calls it while painting, and `_pedidas` is mutable so the
// first miss can be recorded. The checks run in order: decoded pixmap, known absence, then a
// single request. An id stays requested until its decode arrives, so repaints in between emit
// nothing.
ProductoModel::Imagen ProductoModel::imagen(qint64 productId, QPixmap *pixmap) const
{
    if (const QPixmap *hecha = _imagenes.object(productId)) {
        if (pixmap)
            *pixmap = *hecha;
        return Imagen::cargada;
    }
    if (_sinImagen.contains(productId))
        return Imagen::sinImagen;
    if (!_pedidas.contains(productId)) {
        _pedidas.insert(productId);
        // const_cast is used only to emit, and the signal is declared const.
        emit const_cast<ProductoModel *>(this)->imagenPedida(productId);
    }
    return Imagen::pendiente;
}

void ProductoModel::setImagen(qint64 productId, const std::optional<QByteArray> &bytes)
{
    // A missing payload is handled at once as a failed decode, which marks the product as having
    // no picture.
    if (!bytes) {
        _imagenDecodificada(productId, _generacion, {});
        return;
    }
    // The worker holds a QPointer instead of `this`. The bytes, generation and target size are
    // captured by value, so the worker reads no model state after it starts.
    QPointer<ProductoModel> modelo(this);
    QThreadPool::globalInstance()->start([modelo = std::move(modelo), productId, generacion = _generacion,
                                          datos = *bytes, limite = _tamanoImagen] {
        QBuffer buffer;
        buffer.setData(datos);
        QImageReader lector(&buffer);
        // Decoded straight at the size it is drawn: a catalogue of photos stays small.
        const QSize original = lector.size();
        // This only downscales. A 2000×1500 original with a 300×240 limit is read at 300×225,
        // keeping its aspect, while a 200×150 original is left alone. With the size still unset
        // (an invalid QSize), the picture is decoded at full size.
        if (original.isValid() && limite.isValid() && !limite.isEmpty() &&
            (original.width() > limite.width() || original.height() > limite.height()))
            lector.setScaledSize(original.scaled(limite, Qt::KeepAspectRatio));
        const QImage imagen = lector.read();
        // The result is queued back to the GUI thread. The model's QPointer is checked there, and
        // the QPixmap is built only on that thread inside _imagenDecodificada.
        QMetaObject::invokeMethod(
            qApp,
            [modelo, productId, generacion, imagen] {
                if (modelo)
                    modelo->_imagenDecodificada(productId, generacion, imagen);
            },
            Qt::QueuedConnection);
    });
}

void ProductoModel::_imagenDecodificada(qint64 productId, quint64 generacion, const QImage &imagen)
{
    // A picture of a catalogue that has since been replaced is asked for again if needed.
    if (generacion != _generacion)
        return;
    // The id is taken off the requested set first and is added back only when the cache refuses
    // the pixmap.
    _pedidas.remove(productId);
    if (imagen.isNull()) {
        _sinImagen.insert(productId);
    } else {
        // Estimated cost in KiB at 4 bytes per pixel, with a minimum of 1. For example, 300×225
        // costs 263.
        const int kib = std::max<qsizetype>(1, qsizetype(imagen.width()) * imagen.height() * 4 / 1024);
        // One too large for the cache would be asked for on every paint: it stays pending.
        if (!_imagenes.insert(productId, new QPixmap(QPixmap::fromImage(imagen)), kib))
            _pedidas.insert(productId);
    }
    // Every row with this id is signalled. The card key includes the picture state and the
    // pixmap's cacheKey, so the stale card pixmap is not reused.
    for (int fila = 0; fila < _productos.size(); ++fila) {
        if (_productos.at(fila).id == productId)
            emit dataChanged(index(fila), index(fila), {Qt::DecorationRole});
    }
}

void ProductoModel::setIvaFijo(std::optional<double> ivaFijo)
{
    // Setting the same rate again does nothing. Any change alters every card's price, so the
    // generation is bumped and all rows are signalled.
    if (ivaFijo == _ivaFijo)
        return;
    _ivaFijo = ivaFijo;
    ++_generacion;
    if (!_productos.isEmpty())
        emit dataChanged(index(0), index(static_cast<int>(_productos.size()) - 1));
}

double ProductoModel::precioUnidad(const Product &product) const
{
    // With a fixed VAT rate, the amount comes from `price` and that rate through
    // Pricing::unitAmount. Otherwise the product's stored `pvp` is used.
    return _ivaFijo ? Pricing::unitAmount(product.price, *_ivaFijo) : product.pvp;
}

int ProductoModel::rowCount(const QModelIndex &parent) const
{
    // A flat list, so only the invisible root has rows.
    return parent.isValid() ? 0 : static_cast<int>(_productos.size());
}

QVariant ProductoModel::data(const QModelIndex &index, int role) const
{
    // An out-of-range row returns an empty QVariant instead of reaching at().
    if (!index.isValid() || index.row() >= _productos.size())
        return {};
    const Product &p = _productos.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return p.name;
    case Qt::AccessibleTextRole:
        return nombreAccesible(p);
    case NombreMinusculasRol:
        return _minusculas.at(index.row());
    case FamiliaRol:
        return p.category ? QVariant(p.category->id) : QVariant();
    case UnidadesRol:
        // Products not in the cart give 0.
        return _unidades.value(p.id);
    case ProductoRol:
        // Gives the source row number, not a Product value.
        return QVariant::fromValue(index.row());
    default:
        return {};
    }
}

QString ProductoModel::nombreAccesible(const Product &product) const
{
    // Uses the same precioUnidad the card paints. The cart phrase is appended only for a non-zero
    // count.
    QString nombre = product.name + QStringLiteral(", ") + Formats::money(precioUnidad(product));
    if (const int n = _unidades.value(product.id))
        nombre += QStringLiteral(", %1 en el carrito").arg(n);
    return nombre;
}

ProductoFiltro::ProductoFiltro(QObject *parent) : QSortFilterProxyModel(parent)
{
    // dataChanged from unit or picture updates does not re-run the filter. The setters call
    // invalidateFilter themselves, and with no sort column the rows keep the source order.
    setDynamicSortFilter(false);
}

void ProductoFiltro::setFamilia(std::optional<qint64> familiaId)
{
    if (familiaId == _familia)
        return;
    _familia = familiaId;
    invalidateFilter();
}

void ProductoFiltro::setBusqueda(const QString &texto)
{
    // The text is compared after lower-casing, so a change of case alone does not re-filter.
    const QString minusculas = texto.toLower();
    if (minusculas == _busqueda)
        return;
    _busqueda = minusculas;
    invalidateFilter();
}

bool ProductoFiltro::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    // Requires the source model to be a ProductoModel.
    const auto *modelo = static_cast<const ProductoModel *>(sourceModel());
    const Product &p = modelo->producto(sourceRow);
    // With a family chosen, products without any category are excluded as well.
    if (_familia && (!p.category || p.category->id != *_familia))
        return false;
    if (_busqueda.isEmpty())
        return true;
    // A plain substring match on the precomputed lower-case name: "ca" matches both "Caña" and
    // "Mocaccino".
    return modelo->nombreMinusculas(sourceRow).contains(_busqueda);
}

ProductoDelegate::ProductoDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QRect ProductoDelegate::zonaMas(const QRect &rect)
{
    // For a card at (0,0) of size 160×200, right() is 159 and bottom() is 199. That gives a 34×34
    // zone at (118,158), inset 7 px from the edges.
    return QRect(rect.right() - kStepper - 7, rect.bottom() - kStepper - 7, kStepper, kStepper);
}

QRect ProductoDelegate::zonaMenos(const QRect &rect)
{
    // Sits on the same row, a stepper width plus a 6 px gap to the left, so x = 78 in the example
    // above.
    return zonaMas(rect).translated(-(kStepper + 6), 0);
}

QSize ProductoDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // Every item gets the tile size computed by the grid, which fits the view's uniform item
    // sizes.
    return _tamano;
}

// Looks up a finished card pixmap by a key built from everything the card shows. Only on a miss
// does it paint one off-screen through _pintarTarjeta and store it. The focus ring is drawn on top
// each time and is never cached, so moving focus does not invalidate cards.
void ProductoDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Requires the view's model to be a proxy over a ProductoModel.
    const auto *filtro = static_cast<const QSortFilterProxyModel *>(index.model());
    const auto *modelo = qobject_cast<const ProductoModel *>(filtro->sourceModel());
    const Product &producto = modelo->producto(filtro->mapToSource(index).row());
    const qreal escala = p->device()->devicePixelRatioF();
    QPixmap imagen;
    const ProductoModel::Imagen estado =
        producto.hasImage ? modelo->imagen(producto.id, &imagen) : ProductoModel::Imagen::sinImagen;
    // The key holds id, generation, units, picture state with the pixmap's cacheKey (the %10
    // placeholder), size, compact flag, device scale and theme text colour. A change in any of
    // them produces a new card.
    const QString clave = QStringLiteral("%1|%2|%3|%4:%10|%5x%6|%7|%8|%9")
                              .arg(producto.id)
                              .arg(modelo->generacion())
                              .arg(modelo->unidades(producto.id))
                              .arg(static_cast<int>(estado))
                              .arg(option.rect.width())
                              .arg(option.rect.height())
                              .arg(_compacto)
                              .arg(escala)
                              .arg(appTheme().text.rgba())
                              .arg(imagen.cacheKey());
    const bool conFoco = option.state & QStyle::State_HasFocus;
    if (const QPixmap *hecha = _tarjetas.object(clave)) {
        p->drawPixmap(option.rect.topLeft(), *hecha);
        if (conFoco)
            Accesible::pintarAnilloFoco(*p, option.rect, AppRadius::tile);
        return;
    }
    // The backing pixmap is sized in device pixels and carries the scale, so painting in logical
    // coordinates stays sharp on high-DPI screens.
    QPixmap tarjeta(option.rect.size() * escala);
    tarjeta.setDevicePixelRatio(escala);
    tarjeta.fill(Qt::transparent);
    {
        // Scoped so this painter has ended before the pixmap is drawn and copied into the cache.
        QPainter lienzo(&tarjeta);
        _pintarTarjeta(&lienzo, QRect(QPoint(0, 0), option.rect.size()), *modelo, producto);
    }
    p->drawPixmap(option.rect.topLeft(), tarjeta);
    if (conFoco)
        Accesible::pintarAnilloFoco(*p, option.rect, AppRadius::tile);
    // The cost is measured on the device-pixel pixmap. A 160×200 card at scale 2 is 320×400 and
    // costs 500 KiB.
    const int kib = std::max<qsizetype>(1, tarjeta.width() * tarjeta.height() * 4 / 1024);
    // QCache takes ownership and deletes the copy if its cost exceeds the limit. In that case the
    // card is repainted next time.
    _tarjetas.insert(clave, new QPixmap(tarjeta), kib);
}

void ProductoDelegate::_pintarTarjeta(QPainter *p, const QRect &cardRect, const ProductoModel &modeloRef,
                                      const Product &producto) const
{
    const ProductoModel *modelo = &modeloRef;
    const int unidades = modelo->unidades(producto.id);
    const QColor color = colorProducto(producto);
    // The card is inset 1 px on each side inside its pixmap.
    const QRectF rect = QRectF(cardRect).adjusted(1, 1, -1, -1);

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QPainterPath forma;
    forma.addRoundedRect(rect, AppRadius::card, AppRadius::card);
    p->fillPath(forma, AppColors::surface);

    // Top area: the picture, or a gradient of the card colour with the initial.
    const qreal altoArriba = rect.height() * (_compacto ? 0.46 : 0.5);
    const QRectF arriba(rect.left(), rect.top(), rect.width(), altoArriba);
    p->save();
    // Clipping to the rounded shape makes the top corners of the picture or gradient follow the
    // card radius.
    p->setClipPath(forma);
    if (producto.hasImage) {
        QPixmap pixmap;
        // Asked again here rather than passed in from paint(). While the picture is pending this
        // does not emit again, since the id is already requested.
        const ProductoModel::Imagen estado = modelo->imagen(producto.id, &pixmap);
        if (estado == ProductoModel::Imagen::cargada) {
            p->fillRect(arriba, AppColors::surface);
            // Scaled in device pixels to fit the top area with its aspect kept. Any bands left
            // over show the surface colour.
            const QPixmap escalada = pixmap.scaled(arriba.size().toSize() * p->device()->devicePixelRatioF(),
                                                   Qt::KeepAspectRatio, Qt::SmoothTransformation);
            const QSizeF tam = QSizeF(escalada.size()) / p->device()->devicePixelRatioF();
            p->drawPixmap(QRectF(arriba.center() - QPointF(tam.width() / 2, tam.height() / 2), tam), escalada,
                          QRectF(escalada.rect()));
        } else {
            // Pending and missing pictures both get a faint accent fill. Only a known absence adds
            // the crossed-eye icon.
            p->fillRect(arriba, withAlpha(AppColors::accent, 0.12));
            if (estado == ProductoModel::Imagen::sinImagen) {
                const QColor icono = withAlpha(AppColors::accent, 0.3);
                const int lado = 32;
                p->drawPixmap(
                    QRectF(arriba.center().x() - lado / 2.0, arriba.center().y() - lado / 2.0, lado, lado)
                        .toRect(),
                    iconoCacheado(QStringLiteral("ojo-tachado"), icono, lado,
                                  p->device()->devicePixelRatioF()));
            }
        }
    } else {
        QLinearGradient degradado(arriba.topLeft(), arriba.bottomRight());
        QColor inicio = color;
        // The gradient starts at 85% of the colour's alpha, giving a light diagonal fade toward
        // the bottom-right.
        inicio.setAlphaF(color.alphaF() * 0.85);
        degradado.setColorAt(0, inicio);
        degradado.setColorAt(1, color);
        p->fillRect(arriba, degradado);
        const QString nombre = producto.name.trimmed();
        // An empty or whitespace-only name shows "?".
        const QString inicial = nombre.isEmpty() ? QStringLiteral("?") : nombre.left(1).toUpper();
        p->setPen(AppColors::onColor);
        p->setFont(AppFonts::font(_compacto ? 26 : 34, 800));
        p->drawText(arriba, Qt::AlignCenter, inicial);
    }
    p->restore();

    // Name and price.
    const int margen = _compacto ? AppSpacing::items : AppSpacing::rows;
    // The text area runs from 6 px under the top area down to the stepper row plus 10 px, inset by
    // the margin on both sides.
    const QRectF textos(rect.left() + margen, arriba.bottom() + 6, rect.width() - 2 * margen,
                        rect.bottom() - arriba.bottom() - 6 - kStepper - 10);
    const QFont fuenteNombre = AppFonts::font(_compacto ? 13 : 15, 700);
    p->setFont(fuenteNombre);
    p->setPen(appTheme().text);
    const QFontMetricsF medidas(fuenteNombre);
    // The name box holds at most two lines, and less on a short card.
    const qreal alto2 = std::min(textos.height(), medidas.lineSpacing() * 2);
    QString nombre = producto.name;
    // Elides against twice the width minus 10, a rough budget for two wrapped lines, and word wrap
    // then splits the result.
    if (medidas.horizontalAdvance(nombre) > textos.width() * 2 - 10)
        nombre = medidas.elidedText(nombre, Qt::ElideRight, textos.width() * 2 - 10);
    p->drawText(QRectF(textos.left(), textos.top(), textos.width(), alto2),
                Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, nombre);
    p->setFont(AppFonts::font(_compacto ? 13 : 15, 800));
    p->setPen(AppColors::accent);
    const QRect mas = zonaMas(cardRect);
    // The price is centred vertically on the stepper row, left of the buttons.
    p->drawText(QRectF(textos.left(), mas.top(), textos.width(), mas.height()),
                Qt::AlignLeft | Qt::AlignVCenter, Formats::money(modelo->precioUnidad(producto)));

    // Steppers.
    auto stepper = [&](const QRect &zona, const QString &icono, bool relleno) {
        // "+" is filled with the card colour and a contrasting icon, while "−" is a coloured ring
        // on the surface colour.
        p->setPen(relleno ? Qt::NoPen : QPen(color, 1.5));
        p->setBrush(relleno ? color : QColor(AppColors::surface));
        p->drawEllipse(QRectF(zona).adjusted(1, 1, -1, -1));
        const int lado = 16;
        // The +1 offsets QRect::center, which rounds toward the top-left on the 34 px zone.
        p->drawPixmap(QRect(zona.center().x() - lado / 2 + 1, zona.center().y() - lado / 2 + 1, lado, lado),
                      iconoCacheado(icono, relleno ? QColor(AppColors::onColor) : color, lado,
                                    p->device()->devicePixelRatioF()));
    };
    // "−" is drawn only when there are units, which matches the hit test in mouseReleaseEvent and
    // the accessible parts.
    if (unidades > 0)
        stepper(zonaMenos(cardRect), QStringLiteral("menos"), false);
    stepper(mas, QStringLiteral("mas"), true);

    // Border, and the units badge.
    p->setBrush(Qt::NoBrush);
    // A card in the cart gets a 2 px border in its colour and a "×N" badge at the top right, as
    // wide as its text plus 14 px.
    if (unidades > 0) {
        p->setPen(QPen(color, 2));
        p->drawRoundedRect(rect.adjusted(1, 1, -1, -1), AppRadius::card, AppRadius::card);
        const QString texto = QStringLiteral("×%1").arg(unidades);
        p->setFont(AppFonts::font(AppType::label, 800));
        const qreal ancho = QFontMetricsF(p->font()).horizontalAdvance(texto) + 14;
        const QRectF insignia(rect.right() - ancho - 6, rect.top() + 6, ancho, 24);
        p->setPen(Qt::NoPen);
        p->setBrush(color);
        p->drawRoundedRect(insignia, AppRadius::badge, AppRadius::badge);
        p->setPen(AppColors::onColor);
        p->drawText(insignia, Qt::AlignCenter, texto);
    } else {
        p->setPen(QPen(AppColors::border, 1));
        p->drawRoundedRect(rect, AppRadius::card, AppRadius::card);
    }
    p->restore();
}

namespace {
// The cards as the grid's accessible children, each named by what it shows and
// pressed to add one unit; a card's "−" (while it has units) and "+" are its parts.
class GridAccesible : public ContenedorAccesible
{
public:
    explicit GridAccesible(QWidget *grid) : ContenedorAccesible(grid, QAccessible::List) {}

    // Counts proxy rows, meaning only the cards that pass the filter.
    int elementos() const override
    {
        const QAbstractItemModel *m = grid()->model();
        return m ? m->rowCount() : 0;
    }
    int partes(int fila) const override
    {
        const auto producto = productoEn(fila);
        // Two parts ("−", "+") with units, one ("+") without, and none for a row out of range.
        return producto ? (unidades(*producto) > 0 ? 2 : 1) : 0;
    }
    // parte < 0 describes the card itself, and other values describe a stepper. Rects are moved
    // from viewport to widget coordinates by adding the viewport's position.
    std::optional<Elemento> elemento(int fila, int parte) const override
    {
        const auto producto = productoEn(fila);
        if (!producto)
            return std::nullopt;
        const QModelIndex indice = grid()->model()->index(fila, 0);
        const QRect tarjeta = grid()->visualRect(indice).translated(grid()->viewport()->pos());
        Elemento e;
        e.estado.focusable = true;
        // A card scrolled out of the viewport is reported as offscreen and invisible. A hidden
        // grid makes every card invisible.
        const bool vista = grid()->viewport()->geometry().intersects(tarjeta);
        e.estado.invisible = !vista || !grid()->isVisible();
        e.estado.offscreen = !vista;
        if (parte < 0) {
            e.nombre = indice.data(Qt::AccessibleTextRole).toString();
            e.rol = QAccessible::ListItem;
            e.rect = tarjeta;
            e.estado.focused = grid()->hasFocus() && grid()->currentIndex() == indice;
            return e;
        }
        // The last part is always "+". With two parts, part 0 is "−"; with one part, part 0 is
        // "+".
        const bool mas = parte == partes(fila) - 1;
        e.rol = QAccessible::Button;
        e.nombre =
            (mas ? QStringLiteral("Añadir una %1") : QStringLiteral("Quitar una %1")).arg(producto->name);
        const QRect zona = mas ? ProductoDelegate::zonaMas(tarjeta) : ProductoDelegate::zonaMenos(tarjeta);
        e.rect = zona;
        // Buttons are not focus targets. Keyboard focus stays on the card, whose + and − keys do
        // the same work.
        e.estado.focusable = false;
        return e;
    }
    void pulsar(int fila, int parte) override
    {
        auto *g = static_cast<ProductoGrid *>(widget());
        // Follows elemento's numbering: the part before last is "−", and both the card itself and
        // the last part add one unit.
        if (parte >= 0 && parte == partes(fila) - 2)
            g->quitarProducto(fila);
        else
            g->pulsarProducto(fila);
    }

private:
    const ProductoGrid *grid() const { return static_cast<const ProductoGrid *>(widget()); }
    // Returns a copy, or nothing for a bad row or a model that is not a proxy.
    std::optional<Product> productoEn(int fila) const
    {
        const auto *filtro = qobject_cast<const QSortFilterProxyModel *>(grid()->model());
        if (!filtro || fila < 0 || fila >= filtro->rowCount())
            return std::nullopt;
        const auto *modelo = static_cast<const ProductoModel *>(filtro->sourceModel());
        return modelo->producto(filtro->mapToSource(filtro->index(fila, 0)).row());
    }
    int unidades(const Product &producto) const
    {
        const auto *filtro = static_cast<const QSortFilterProxyModel *>(grid()->model());
        return static_cast<const ProductoModel *>(filtro->sourceModel())->unidades(producto.id);
    }
};
} // namespace

ProductoGrid::ProductoGrid(QWidget *parent) : QListView(parent), _delegate(new ProductoDelegate(this))
{
    Accesible::registrar("ProductoGrid",
                         [](QWidget *w) -> QAccessibleInterface * { return new GridAccesible(w); });
    setObjectName(QStringLiteral("gridProductos"));
    // Icon mode with static movement and Adjust resize flows the cards left to right, wrapping,
    // and relays them when the width changes.
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    // Taps only emit signals, so no item is ever selected.
    setSelectionMode(QAbstractItemView::NoSelection);
    // Tab reaches the cards; a tap does not take the focus from the search field.
    setFocusPolicy(Qt::TabFocus);
    setFrameShape(QFrame::NoFrame);
    setSpacing(0);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the vertical bar always shown, the viewport width, and so the tile size, does not
    // change when the catalogue grows past one screen.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setItemDelegate(_delegate);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
}

void ProductoGrid::setModelos(ProductoModel *modelo, ProductoFiltro *filtro)
{
    _modelo = modelo;
    _filtro = filtro;
    // Cached cards belong to the previous model's ids and generation, so they are dropped before
    // the new proxy is set.
    _delegate->olvidarTarjetas();
    setModel(filtro);
    _recalcular();
}

void ProductoGrid::setColumnas(int columnas)
{
    if (columnas == _columnas)
        return;
    _columnas = columnas;
    _recalcular();
}

void ProductoGrid::setAncho(bool ancho)
{
    if (ancho == _ancho)
        return;
    _ancho = ancho;
    _recalcular();
}

bool ProductoGrid::compacto() const
{
    // The compact layout (smaller fonts, 46% top area) applies in wide mode or with three or more
    // columns.
    return _ancho || _columnas >= 3;
}

// Splits the width into equal cells, each a tile plus kEspacio, and derives the height from the
// ratio. Wide mode uses as many columns as needed to keep cells at most 180. For example, wide at
// 700 gives ceil(700/180)=4 columns, cell 175 and tile 165×211. Narrow with 2 columns at 700 gives
// cell 350 and tile 340×395.
QSize ProductoGrid::calcularTamano(int ancho, bool pantallaAncha, int columnas)
{
    // A 60 px floor keeps the tile positive for a zero or tiny viewport.
    ancho = std::max(ancho, 2 * kEspacio + 40);
    int cols = columnas;
    double ratio = columnas > 2 ? 0.7 : 0.86;
    if (pantallaAncha) {
        cols = static_cast<int>(std::ceil(double(ancho) / (kAnchoMaximoAncho + kEspacio)));
        ratio = 0.78;
    }
    // Guards against zero or negative columns before dividing.
    cols = std::max(1, cols);
    const int celda = ancho / cols;
    const int tile = celda - kEspacio;
    return QSize(tile, static_cast<int>(tile / ratio));
}

// Sends the tile size to the delegate and the grid. It also asks the model to decode pictures at
// the top-area size in device pixels, using the painter's 0.46/0.5 split. For example, a 165×211
// compact tile at scale 2 gives 330×194.
void ProductoGrid::_recalcular()
{
    _tamano = calcularTamano(viewport()->width(), _ancho, _columnas);
    _delegate->setTamano(_tamano);
    _delegate->setCompacto(compacto());
    // Spacing is 0, so the gap comes from the grid cell being kEspacio larger than the tile.
    setGridSize(_tamano + QSize(kEspacio, kEspacio));
    if (_modelo) {
        const qreal alto = _tamano.height() * (compacto() ? 0.46 : 0.5);
        _modelo->setTamanoImagen((QSizeF(_tamano.width(), alto) * devicePixelRatioF()).toSize());
    }
    // Re-places the items for the new grid size before repainting.
    doItemsLayout();
    viewport()->update();
}

QRect ProductoGrid::rectProducto(qint64 productId) const
{
    if (!_filtro)
        return {};
    // A linear scan over the filtered rows, where the first match wins.
    for (int fila = 0; fila < _filtro->rowCount(); ++fila) {
        const QModelIndex i = _filtro->index(fila, 0);
        if (_modelo->producto(_filtro->mapToSource(i).row()).id == productId)
            return visualRect(i);
    }
    return {};
}

void ProductoGrid::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    const QSize nuevo = calcularTamano(viewport()->width(), _ancho, _columnas);
    // Only a change in tile size triggers a relay, so resizes that round to the same tile skip it.
    if (nuevo != _tamano)
        _recalcular();
}

void ProductoGrid::focusInEvent(QFocusEvent *event)
{
    // Focus arriving on the grid picks the first card, so Enter and +/− have a target at once.
    if (!currentIndex().isValid() && model() && model()->rowCount() > 0)
        setCurrentIndex(model()->index(0, 0));
    QListView::focusInEvent(event);
}

void ProductoGrid::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex actual = currentIndex();
    const bool pulsar = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                        event->key() == Qt::Key_Space || event->key() == Qt::Key_Plus;
    const bool quitar = event->key() == Qt::Key_Minus;
    // Enter, Space and + add a unit, and − removes one. Other keys, such as the arrows, fall
    // through to QListView navigation.
    if ((pulsar || quitar) && actual.isValid() && _filtro) {
        if (pulsar)
            pulsarProducto(actual.row());
        else
            quitarProducto(actual.row());
        // Consumed, so QListView does not also act on these keys.
        return;
    }
    QListView::keyPressEvent(event);
}

void ProductoGrid::pulsarProducto(int fila)
{
    // `fila` is a proxy row and is mapped to the source before the product is read.
    if (!_filtro || fila < 0 || fila >= _filtro->rowCount())
        return;
    emit tocado(_modelo->producto(_filtro->mapToSource(_filtro->index(fila, 0)).row()));
}

void ProductoGrid::quitarProducto(int fila)
{
    if (!_filtro || fila < 0 || fila >= _filtro->rowCount())
        return;
    const Product producto = _modelo->producto(_filtro->mapToSource(_filtro->index(fila, 0)).row());
    // Nothing is emitted for a product with no units.
    if (_modelo->unidades(producto.id) > 0)
        emit menos(producto);
}

void ProductoGrid::mousePressEvent(QMouseEvent *event)
{
    // The press position is kept for the release's travel check.
    _pulsadoEn = event->position().toPoint();
    QListView::mousePressEvent(event);
}

void ProductoGrid::mouseReleaseEvent(QMouseEvent *event)
{
    // The base handler runs first, so the early returns below never skip the view's own release
    // handling.
    QListView::mouseReleaseEvent(event);
    const QPoint pos = event->position().toPoint();
    // More than 12 px of Manhattan travel between press and release counts as a drag or scroll,
    // not a tap.
    if (event->button() != Qt::LeftButton || (pos - _pulsadoEn).manhattanLength() > 12 || !_filtro)
        return;
    const QModelIndex i = indexAt(pos);
    if (!i.isValid())
        return;
    const Product producto = _modelo->producto(_filtro->mapToSource(i).row());
    const QRect rect = visualRect(i);
    // The "−" zone only counts while it is drawn. Any other point on the card, including "+", adds
    // one.
    if (_modelo->unidades(producto.id) > 0 && ProductoDelegate::zonaMenos(rect).contains(pos)) {
        emit menos(producto);
        return;
    }
    emit tocado(producto);
}
