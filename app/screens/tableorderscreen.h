#pragma once

#include "models/thermalprinter.h"
#include "models/tpvopenorder.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <optional>

class AvisoSinMarchar;
class BarraTitulo;
class Boton;
class PanelEstado;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class TileLineaPedido;

// The open order of one table: its lines by round with their amounts, quantity changes
// that send a "MODIFICADO" kitchen ticket, the pre-bill, and charging the whole table or
// chosen lines. Pushed on a Navigator, it closes with the new ticket's id (qint64) after
// a whole charge (a WholeCharge when it prints the ticket, setPrintsTicket), and with no value
// otherwise.
//
// Object names: "modificar", "refrescar", "panelEstado", "sinPedido", "lineaPedido_<id>"
// (with "rondaLinea_", "textoLinea_", "antesLinea_", "notaLinea_", "importeLinea_",
// "menosLinea_", "cantidadLinea_", "masLinea_", "quitarLinea_" + id), "cancelarEdicion",
// "guardarYEnviar", "totalAcumulado", "anadirMas", "ver", "sacarTicket", "cobrar", and the band of
// units not sent to the kitchen "sinMarchar" with "enviarSinMarchar".
class TableOrderScreen : public QWidget
{
    Q_OBJECT
public:
    TableOrderScreen(qint64 tableId, QString tableName, bool startEditing = false, QWidget *parent = nullptr);
    ~TableOrderScreen() override;

    // A whole charge prints the customer ticket on this till before the screen closes; without
    // it the opener decides what follows the charge.
    void setPrintsTicket(bool prints) { _printsTicket = prints; }

    qint64 tableId() const { return _tableId; }
    const std::optional<TpvOpenOrder> &pedido() const { return _order; }
    bool cargando() const { return _loading; }
    bool editando() const { return _editando; }
    const QHash<qint64, qint64> &ediciones() const { return _edits; }
    bool guardando() const { return _saving; }
    bool facturando() const { return _billing; }
    bool cobrando() const { return _charging; }

    // The amount of `q` units of a line with tax: the fixed ticket rate when the business
    // has one, else the line's own rate.
    static double importe(const TpvOpenOrderLine &linea, qint64 q);
    // The table's total with the quantities as loaded.
    double totalMesa() const;

signals:
    // A load ended, well or not.
    void cargado();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> _load();
    void _cambiar(qint64 lineId, qint64 n);
    qint64 _cantidad(const TpvOpenOrderLine &linea) const;
    void _setEditando(bool editando);
    QCoro::Task<void> _guardarCambios();
    QCoro::Task<void> _sacarTicket();
    QCoro::Task<void> _closeTable();
    QCoro::Task<void> _cobrarParte();
    QCoro::Task<void> _previewTicket();
    // Sends to the kitchen what the order has not sent yet.
    QCoro::Task<void> _enviarSinMarchar();
    void _aviso(const QString &texto, bool error = false);
    void _cerrar(const QVariant &resultado = {});

    // Rebuilds the line tiles for the order just loaded.
    void _construirLineas();
    // Shows the body, the tiles' state and the bars for the present state.
    void _mostrar();
    void _mostrarBarra();

    qint64 _tableId;
    QString _tableName;
    std::optional<TpvOpenOrder> _order;
    bool _loading = true;
    std::optional<QString> _error;
    bool _editando;
    QHash<qint64, qint64> _edits;
    bool _saving = false;
    bool _billing = false;
    bool _charging = false;
    bool _sendingKitchen = false;
    bool _printsTicket = false;

    BarraTitulo *_barra;
    QToolButton *_modificar;
    QToolButton *_refrescar;
    QStackedWidget *_cuerpo;
    PanelEstado *_estado;
    QWidget *_vacio;
    QScrollArea *_scroll;
    QVBoxLayout *_lista;
    QList<TileLineaPedido *> _tiles;
    QWidget *_barraEdicion;
    QWidget *_barraNormal;
    Boton *_cancelar;
    Boton *_guardar;
    QLabel *_total;
    Boton *_anadir;
    Boton *_ver;
    Boton *_sacarTicketBoton;
    Boton *_cobrar;
    AvisoSinMarchar *_sinMarchar;
};
