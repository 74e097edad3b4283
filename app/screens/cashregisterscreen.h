#pragma once

#include "models/cashsession.h"
#include "widgets/boton.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class PanelEstado;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class TirarParaRefrescar;

// "Caja": the cash session of this device's till terminal — opened with a float, counted
// and closed, its closing printed and reprinted from the history. Every figure comes from
// the back office. It first makes sure the device has a terminal; the terminal chip under
// the title (two or more active terminals) switches terminal and reloads.
//
// Object names: "actualizar", "tpvChip", "panelEstado", "errorCaja", "estadoCaja",
// "tituloEstado", "abiertaCaja", "ticketsCaja", "esperadoCaja", "abrirCaja", "cerrarCaja",
// "sinCierres", "cierre_<id>" (with "tituloCierre_", "subtituloCierre_", "ticketCierre_" + id).
// Dialogs: "efectivoInicial", "notasApertura", "pistaSugerido"; "efectivoContado", "notasCierre".
class CashRegisterScreen : public QWidget
{
    Q_OBJECT
public:
    explicit CashRegisterScreen(QWidget *parent = nullptr);
    ~CashRegisterScreen() override;

    bool cargando() const { return _loading; }
    const std::optional<CashSession> &sesionAbierta() const { return _open; }
    const QList<CashSession> &historico() const { return _history; }

signals:
    // A load ended, well or not.
    void cargado();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> _iniciar();
    QCoro::Task<void> _load();
    // What a person typed in the float or count dialog.
    struct Tecleado
    {
        QString importe;
        QString notas;
    };
    // The one dialog of an amount and its notes: opening (float) and closing (counted cash).
    struct DialogoImporte
    {
        QString nombre;
        QString titulo;
        QString aceptar;
        Boton::Variante variante;
        QString campoImporte;
        QString etiquetaImporte;
        QString importe;
        QString campoNotas;
        // A hint above the amount ("pistaSugerido") and a line with the expected cash
        // ("esperadoDialogo"), when not empty.
        QString pista;
        QString linea;
    };
    QCoro::Task<std::optional<Tecleado>> _pedirImporte(DialogoImporte dialogo);
    QCoro::Task<void> _openSessionFlow();
    QCoro::Task<void> _closeSessionFlow();
    QCoro::Task<void> _offerPrint(CashSession session);
    QCoro::Task<void> _printClosing(CashSession session);
    void _showMessage(const QString &texto, bool error = false);
    void _mostrar();
    QWidget *_tarjetaEstado();
    QWidget *_tileCierre(const CashSession &session);

    bool _loading = true;
    std::optional<CashSession> _open;
    QList<CashSession> _history;
    std::optional<QString> _error;
    bool _iniciado = false;
    bool _enFlujo = false;

    QToolButton *_actualizar;
    QWidget *_bandaTpv;
    QStackedWidget *_cuerpo;
    PanelEstado *_estado;
    QScrollArea *_scroll;
    QVBoxLayout *_lista;
    TirarParaRefrescar *_tirar;
};
