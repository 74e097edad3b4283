#pragma once

#include "models/category.h"
#include "models/product.h"
#include "models/taxtype.h"
#include "widgets/pantallalista.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QList>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>

class BotonFlotante;
class CampoTexto;
class Chip;
class QHBoxLayout;
class QListView;

// The products of the catalogue, active or not, in the order the back office sends them.
class ArticulosModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Rol { ProductoRol = Qt::UserRole + 1 };

    explicit ArticulosModel(QObject *parent = nullptr);

    void setProductos(QList<Product> productos);
    const QList<Product> &productos() const { return _productos; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<Product> _productos;
};

// A product passes when it belongs to the chosen family (if any) and, when the search is
// not blank, its name or its family's name contains it, letter case aside.
class ArticulosFiltro : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit ArticulosFiltro(QObject *parent = nullptr);

    void setBusqueda(const QString &texto);
    void setFamilia(std::optional<qint64> familia);
    std::optional<qint64> familia() const { return _familia; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString _busqueda;
    std::optional<qint64> _familia;
};

// Paints one product row: kind icon, name (dimmed when inactive), price line, switch and bin.
class ArticuloDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Where the switch and the bin of a row drawn in `fila` are.
    static QRect rectInterruptor(const QRect &fila);
    static QRect rectBorrar(const QRect &fila);
    // "1.234,50 € (IVA 21%) · Bebidas"
    static QString lineaPrecio(const Product &producto);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

signals:
    void interruptorPulsado(qint64 id);
    void borrarPulsado(qint64 id);
    void filaPulsada(qint64 id);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};

// "Artículos": every product of the catalogue with a search, family chips, a switch to
// turn each one on and off, deletion, and the editor for new and existing products.
// Content stays 860 wide on wide windows.
//
// Object names: action "refrescar"; floating "anadirArticulo"; "panelEstado" (loading,
// failure with "reintentar", or the empty texts); search "buscar"; chips "familia_todas"
// and "familia_<id>"; list "listaArticulos" (rows drawn by ArticuloDelegate).
class ProductsManagementScreen : public PantallaLista
{
    Q_OBJECT
public:
    explicit ProductsManagementScreen(QWidget *parent = nullptr);

    const QList<Product> &productos() const { return _modelo->productos(); }
    const QList<TaxType> &tiposIva() const { return _tiposIva; }
    const QList<ProductCategory> &familias() const { return _familias; }
    // Ids of the rows shown now, in order.
    QList<qint64> visibles() const;
    QListView *lista() const { return _lista; }

private:
    QCoro::Task<void> _load() override;
    void _mostrar() override;
    void _ponerChips();
    void _elegirFamilia(std::optional<qint64> familia);
    std::optional<Product> _producto(qint64 id) const;
    QCoro::Task<void> _abrirEditor(std::optional<Product> producto);
    QCoro::Task<void> _alternar(qint64 id);
    QCoro::Task<void> _eliminar(qint64 id);

    BotonFlotante *_anadir;
    QWidget *_contenido;
    CampoTexto *_buscar;
    QWidget *_chipsCaja;
    QHBoxLayout *_chips;
    QList<Chip *> _chipsFamilia;
    QListView *_lista;
    ArticulosModel *_modelo;
    ArticulosFiltro *_filtro;

    QList<TaxType> _tiposIva;
    QList<ProductCategory> _familias;
};
