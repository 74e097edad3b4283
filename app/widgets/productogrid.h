#pragma once

#include "models/product.h"

#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QList>
#include <QListView>
#include <QPixmap>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>

#include <optional>

// The colour of a product's card: its family's, or the accent orange without family.
QColor colorProducto(const Product &product);

// The catalogue as a list model: one row per active product, in catalogue order,
// with the units of each product in the cart and the pictures loaded so far.
class ProductoModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Rol { ProductoRol = Qt::UserRole + 1, NombreMinusculasRol, FamiliaRol, UnidadesRol };
    enum class Imagen { pendiente, sinImagen, cargada };

    explicit ProductoModel(QObject *parent = nullptr);

    void setProductos(const QList<Product> &productos);
    // Appends rows at the end (a catalogue arriving page by page): the rows already shown,
    // their pictures and the scroll position stay as they are.
    void anadirProductos(const QList<Product> &productos);
    const QList<Product> &productos() const { return _productos; }
    const Product &producto(int fila) const { return _productos.at(fila); }
    // Units in the cart by product id; only the rows whose count changed are redrawn.
    void setUnidades(const QHash<qint64, int> &unidades);
    int unidades(qint64 productId) const { return _unidades.value(productId); }
    // What a card with a picture shows now; the first request of a picture asks for it
    // through `imagenPedida`.
    Imagen imagen(qint64 productId, QPixmap *pixmap = nullptr) const;
    // Pictures are decoded off the UI thread, at most at `setTamanoImagen` device pixels,
    // and reach the cards when ready.
    void setImagen(qint64 productId, const std::optional<QByteArray> &bytes);
    void setTamanoImagen(QSize dispositivo) { _tamanoImagen = dispositivo; }
    // How much the decoded pictures may take, in KiB (32 MiB unless told).
    void setLimiteImagenes(int kib) { _imagenes.setMaxCost(kib); }
    // Price of one unit as the cards show it.
    void setIvaFijo(std::optional<double> ivaFijo);
    double precioUnidad(const Product &product) const;
    // What a card says to assistive technology: "Caña, 2,20 €, 2 en el carrito".
    QString nombreAccesible(const Product &product) const;

    const QString &nombreMinusculas(int fila) const { return _minusculas.at(fila); }
    // Changes whenever what a card shows may change other than its units or picture.
    quint64 generacion() const { return _generacion; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

signals:
    void imagenPedida(qint64 productId) const;

private:
    QList<Product> _productos;
    QList<QString> _minusculas;
    QHash<qint64, int> _unidades;
    // Decoded pictures at card size, bounded (cost in KiB): one that was dropped is asked
    // for again when a card shows it, and comes back from the byte cache.
    QCache<qint64, QPixmap> _imagenes{32 * 1024};
    QSet<qint64> _sinImagen;
    // Asked for and not yet arrived.
    mutable QSet<qint64> _pedidas;
    std::optional<double> _ivaFijo;
    QSize _tamanoImagen;
    quint64 _generacion = 0;

    void _imagenDecodificada(qint64 productId, quint64 generacion, const QImage &imagen);
};

// The filter of the product grid: a family (none: all) and a search text, matched
// against the names in lower case. Keeps the catalogue order.
class ProductoFiltro : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit ProductoFiltro(QObject *parent = nullptr);

    void setFamilia(std::optional<qint64> familiaId);
    std::optional<qint64> familia() const { return _familia; }
    void setBusqueda(const QString &texto);
    QString busqueda() const { return _busqueda; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    std::optional<qint64> _familia;
    QString _busqueda;
};

// Paints a product card: picture or initial, name, price, units badge, the minus
// stepper while units are above 0 and the plus stepper. Each card is drawn once into
// a pixmap and reused while nothing it shows changes: typing in the search repaints
// the same cards over and over.
class ProductoDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ProductoDelegate(QObject *parent = nullptr);

    void setTamano(QSize tamano) { _tamano = tamano; }
    void setCompacto(bool compacto) { _compacto = compacto; }
    bool compacto() const { return _compacto; }
    void olvidarTarjetas() { _tarjetas.clear(); }

    // Where the steppers of a card in `rect` are.
    static QRect zonaMas(const QRect &rect);
    static QRect zonaMenos(const QRect &rect);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void _pintarTarjeta(QPainter *p, const QRect &rect, const ProductoModel &modelo,
                        const Product &producto) const;

    QSize _tamano{160, 200};
    bool _compacto = false;
    // Cost in KiB; a few screens of cards.
    mutable QCache<QString, QPixmap> _tarjetas{24 * 1024};
};

// The product grid over a filtered catalogue. On a wide window tiles are at most 170
// wide (ratio 0.78); otherwise `columnas` columns (ratio 0.7 above 2 columns, else
// 0.86). Spacing 10. Object name "gridProductos".
class ProductoGrid : public QListView
{
    Q_OBJECT
public:
    static constexpr int kEspacio = 10;
    static constexpr int kAnchoMaximoAncho = 170;

    explicit ProductoGrid(QWidget *parent = nullptr);

    void setModelos(ProductoModel *modelo, ProductoFiltro *filtro);
    void setColumnas(int columnas);
    void setAncho(bool ancho);
    bool compacto() const;
    QSize tamanoTarjeta() const { return _tamano; }

    // The card of a product on screen (in viewport coordinates); empty when filtered out.
    QRect rectProducto(qint64 productId) const;

    // Tile size for a width: columns and the tile's size.
    static QSize calcularTamano(int ancho, bool pantallaAncha, int columnas);

    // A press on the card in row `fila` of the filtered grid: one more unit; the
    // card's "−": one less (when it has units). Enter, Space and "+" / "−" on the
    // focused card do the same.
    void pulsarProducto(int fila);
    void quitarProducto(int fila);

signals:
    void tocado(const Product &product);
    void menos(const Product &product);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _recalcular();

    ProductoModel *_modelo = nullptr;
    ProductoFiltro *_filtro = nullptr;
    ProductoDelegate *_delegate;
    int _columnas = 2;
    bool _ancho = false;
    QSize _tamano;
    QPoint _pulsadoEn;
};
