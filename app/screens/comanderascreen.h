#pragma once

#include "flows/ordertaking.h"
#include "models/carrito.h"
#include "models/category.h"
#include "models/comanderapreferences.h"
#include "models/product.h"
#include "models/thermalprinter.h"
#include "models/tpvspace.h"
#include "models/tpvtable.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <optional>

class BarraDestinos;
class BarraComandera;
class BarraTitulo;
class BarraMesa;
class Boton;
class CarritoPanel;
class MesasPanel;
class PanelCajaCerrada;
class PanelCatalogo;
class PanelEstado;
class ProductoGrid;
class QLabel;
class QStackedWidget;

// The order-taking screen: the catalogue filtered by family and search, the cart with
// mixes, notes and manual products, the tables of the premises, and sending the cart as
// a round to a table with its kitchen tickets routed by family to this terminal's
// printers. It watches the cash session of the current terminal and covers its body
// with the closed-cash panel while it is closed. Pushed on a Navigator; it closes with
// no value.
//
// Object names: "barraTitulo" with the actions "abrirCajon", "actualizar", "masOpciones"
// (menu "menuComandera", actions "menu_tpv", "menu_caja", "menu_vista", "menu_diseno",
// "menu_impresoras"); "destinos"; "barraMesa" ("nombreBarraMesa", "moverBarraMesa",
// "verCuenta", "soltarMesa"); "reintentarImpresion" (shown while a saved round's kitchen
// ticket is still to print); "panelProductos" with "estadoProductos", "buscar",
// "limpiarBusqueda", "chipsFamilias" ("chip_todo", "chip_<familyId>"), "gridProductos",
// "sinResultados"; "panelMesas" ("estadoMesas", "listaMesas"); "carritoPanel";
// "cajaCerrada" ("tituloCajaCerrada", "abrirCaja", "cambiarTpv", "yaAbierta").
// Sheets and dialogs: "hojaMezcla" ("mezcla_<id>", "mezclaSolo"), "hojaMesas"
// ("quitarMesa", "elegirMesa_<id>"), "dialogoNota" ("campoNota", "notaRapida_<i>",
// "guardarNota", "cancelarNota"), "dialogoManual" ("nombreManual", "baseManual",
// "iva_<n>", "notaManual", "anadirManual", "cancelarManual"), "hojaVistaPrevia"
// ("vistaPrevia", "cambiarDiseno").
class ComanderaScreen : public QWidget
{
    Q_OBJECT
public:
    enum Tab { productos = 0, mesas = 1, carrito = 2 };

    explicit ComanderaScreen(QWidget *parent = nullptr);
    ~ComanderaScreen() override;

    // State, for the frame's tests.
    int tab() const { return _tab; }
    int tabVisible() const;
    const Carrito &cart() const { return _order.cart(); }
    std::optional<double> ivaFijo() const;
    std::optional<qint64> selectedTableId() const { return _order.tableId(); }
    std::optional<QString> selectedTableName() const { return _order.tableName(); }
    bool sending() const { return _sending; }
    bool loading() const { return _loading; }
    bool tablesLoading() const { return _tablesLoading; }
    std::optional<bool> cajaAbierta() const { return _order.cashOpen(); }
    const QList<Product> &products() const { return _products; }
    const QList<ProductCategory> &families() const { return _families; }
    const QList<TpvTable> &tables() const { return _order.overview().tables; }
    const QHash<qint64, double> &tableTotals() const { return _tableTotals; }
    const ComanderaPreferences &prefs() const { return _prefs; }
    std::optional<qint64> selectedFamilyId() const;
    // Products that pass the family filter and the search, in catalogue order.
    QList<Product> filteredProducts() const;
    ProductoGrid *grid() const;
    QStringList menuValores() const;

    // Colours of families and spaces: "#rrggbb", teal when unreadable.
    static QColor parseColor(const QString &texto);

signals:
    void catalogoCargado();
    void mesasCargadas();
    void rondaTerminada();
    // A print-only retry of a saved round's kitchen ticket ended.
    void reimpresionTerminada();
    void cajaComprobada();
    // A cash check answered after the current terminal changed; its answer was dropped.
    void cajaDescartada();
    void preferenciasCargadas();
    void tpvAsegurado();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Products and cart.
    QCoro::Task<void> _load();
    // The families of the products held, and their chips when they changed.
    void _ponerFamilias();
    QCoro::Task<void> _loadPreferences();
    QCoro::Task<void> _loadIva();
    QCoro::Task<void> _tocarProducto(Product product);
    void _addToCart(const Product &product, const std::optional<Product> &mezcla = std::nullopt);
    void _removeOneFromCart(const Product &product);
    QCoro::Task<void> _editNote(qint64 clave);
    QCoro::Task<void> _addManualProduct();
    void _clearCart();
    QCoro::Task<void> _previewTicket();
    QCoro::Task<void> _openCashDrawer();
    QCoro::Task<void> _loadImage(qint64 productId);

    // Tables and rounds.
    QCoro::Task<void> _loadTablesOverview();
    void _onTableTap(qint64 id, const QString &nombre);
    QCoro::Task<void> _selectTable();
    QCoro::Task<void> _moverMesa(qint64 id, QString nombre);
    QCoro::Task<void> _modificarMesa(qint64 id, QString nombre);
    QCoro::Task<void> _openTableBill();
    QCoro::Task<void> _enviar();
    QCoro::Task<void> _sendRoundToTable();
    QCoro::Task<void> _reintentarImpresion();

    // Frame.
    QCoro::Task<void> _arrancar();
    QCoro::Task<void> _comprobarCaja();
    void _onTpvCambiado();
    QCoro::Task<void> _abrirCaja();
    QCoro::Task<void> _cambiarTpv();
    QCoro::Task<void> _menuElegido(QString valor);
    // Back: asks before an unsent cart goes with the screen.
    QCoro::Task<void> _salir();
    QCoro::Task<void> _openViewSettings();
    // Pushes `pantalla` (none: not installed here) and gives what it closed with.
    QCoro::Task<QVariant> _abrirPantalla(QWidget *pantalla);
    void _actualizarTodo();

    // Drawing.
    void _construir();
    BarraTitulo *_construirBarra();
    QWidget *_construirBarraMesa(QWidget *padre);
    QWidget *_construirPaginaProductos(QWidget *padre);
    QWidget *_construirPaginaMesas(QWidget *padre);
    QWidget *_construirPaginaCarrito(QWidget *padre);
    QWidget *_construirProductos();
    QWidget *_construirCajaCerrada();
    void _redibujar();
    void _redibujarProductos();
    void _redibujarCarrito();
    void _redibujarMesas();
    void _redibujarMarco();
    void _colocarCajaCerrada();
    void _elegirDestino(int indice);
    void _aviso(const QString &texto, bool error = false);
    void _aviso(const Notice &aviso);

    // The cart, its table, the tables overview and the cash, with their rules. Services are
    // made per call over the shared client; they hold no state.
    OrderTaking _order;
    QList<Product> _products;
    QList<ProductCategory> _families;
    bool _loading = true;
    // Pages of the load under way are already on screen while later ones arrive.
    bool _productosParciales = false;
    std::optional<QString> _error;
    ComanderaPreferences _prefs;
    int _cargaGeneracion = 0;

    bool _sending = false;
    Boton *_reintentar = nullptr;
    QHash<qint64, double> _tableTotals;
    bool _tablesLoading = false;
    std::optional<QString> _tablesError;
    int _mesasGeneracion = 0;

    int _tab = mesas;
    QTimer _refreshTimer;
    bool _arrancada = false;
    bool _ancho = false;

    BarraComandera *_barra = nullptr;
    QWidget *_cuerpo = nullptr;
    // Everything under the closed-cash cover.
    QWidget *_contenido = nullptr;
    BarraMesa *_barraMesa = nullptr;
    QStackedWidget *_paginas = nullptr;
    QWidget *_paginaProductos = nullptr;
    QWidget *_ladoCarrito = nullptr;
    QWidget *_paginaCarrito = nullptr;
    PanelCatalogo *_catalogo = nullptr;
    CarritoPanel *_carritoPanel = nullptr;
    QStackedWidget *_mesasPila = nullptr;
    PanelEstado *_estadoMesas = nullptr;
    MesasPanel *_mesasPanel = nullptr;
    PanelCajaCerrada *_cajaCerrada = nullptr;
    BarraDestinos *_destinos = nullptr;
};
