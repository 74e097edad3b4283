#pragma once

#include "models/category.h"
#include "models/product.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QWidget>

#include <optional>

class CampoTexto;
class Chip;
class PanelEstado;
class ProductoFiltro;
class ProductoGrid;
class ProductoModel;
class QAction;
class QStackedWidget;

// The catalogue side of the order-taking screen ("panelProductos"): its loading state
// ("estadoProductos"), the search ("buscar", cleared by "limpiarBusqueda"; Enter adds the one
// match), a chip per family ("chipsFamilias" with "chip_todo", "chip_<familyId>") and the grid
// ("gridProductos") or "sinResultados". It shows what it is given and tells which card was
// pressed.
class PanelCatalogo : public QWidget
{
    Q_OBJECT
public:
    explicit PanelCatalogo(QWidget *parent = nullptr);

    void setProductos(const QList<Product> &productos);
    // A later page of the catalogue being read.
    void anadirProductos(const QList<Product> &pagina);
    // The chips are made again only when the families changed.
    void setFamilias(const QList<ProductCategory> &familias);
    void setImagen(qint64 productId, const std::optional<QByteArray> &bytes);
    // Units in the cart per product, and the fixed ticket VAT the cards price at.
    void setUnidades(const QHash<qint64, int> &unidades, std::optional<double> ivaFijo);
    // Loading, an error, or the products (an empty catalogue says so).
    void mostrar(bool cargando, const std::optional<QString> &error, int columnas, bool ancho);

    // Products that pass the family filter and the search, in catalogue order.
    QList<Product> filtrados() const;
    std::optional<qint64> familia() const;
    ProductoGrid *grid() const { return _grid; }
    // The search field, the chips and the grid, in the order Tab visits them.
    QList<QWidget *> ordenTab() const;

signals:
    void tocado(const Product &producto);
    void menos(const Product &producto);
    void imagenPedida(qint64 productId);
    void reintentar();

private:
    void _construirChips();
    void _redibujarFiltro();

    QList<ProductCategory> _familias;
    bool _hayProductos = false;
    QStackedWidget *_pila = nullptr;
    PanelEstado *_estado = nullptr;
    CampoTexto *_buscar = nullptr;
    QAction *_limpiar = nullptr;
    QWidget *_chipsFila = nullptr;
    QWidget *_chipsCaja = nullptr;
    QList<Chip *> _chips;
    QStackedWidget *_gridPila = nullptr;
    ProductoModel *_modelo = nullptr;
    ProductoFiltro *_filtro = nullptr;
    ProductoGrid *_grid = nullptr;
};
