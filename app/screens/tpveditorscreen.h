#pragma once

#include "models/invoiceseries.h"
#include "models/thermalprinter.h"
#include "models/tpvterminal.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <optional>

class Boton;
class CampoTexto;
class QCheckBox;
class QComboBox;
class QLabel;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

// Creates a till terminal or edits one (name, fixed ticket series, up to four printers),
// or deactivates it. Nothing reaches the back office until "Crear TPV"/"Guardar cambios" or
// "Desactivar TPV". Push it on the Navigator: `new TpvEditorScreen(terminal)` (none for a
// new one); it closes with `true` after a save or a deactivation, with no value otherwise.
//
// Object names: action "desactivar" (existing terminals); field "nombre"; combo "serie";
// heading "cabeceraImpresoras"; "sinImpresoras" when the business has none; check rows
// "impresora_<id>" (QCheckBox, with label "familias"); button "guardar".
class TpvEditorScreen : public QWidget
{
    Q_OBJECT

public:
    static inline const QString kMaxImpresoras =
        QStringLiteral("Un TPV puede tener como máximo 4 impresoras");
    static inline const QString kSinNombre = QStringLiteral("Pon un nombre al TPV");
    static constexpr int kLimiteImpresoras = 4;

    explicit TpvEditorScreen(std::optional<TpvTerminal> terminal = std::nullopt, QWidget *parent = nullptr);

    // The label of a series in the drop-down: prefix + " · " + name, or the name alone.
    static QString etiquetaSerie(const InvoiceSeriesLite &serie);

    bool cargando() const { return _cargando; }
    const QList<qint64> &printerIds() const { return _printerIds; }
    std::optional<qint64> serieElegida() const { return _serieId; }

signals:
    // The printers and series arrived (or failed to).
    void cargado();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> _load();
    void _mostrarFormulario();
    void _actualizarCabecera();
    void _togglePrinter(qint64 printerId);
    QCoro::Task<void> _save();
    QCoro::Task<void> _deactivate();
    void _snack(const QString &texto);
    void _cerrar();

    std::optional<TpvTerminal> _terminal;
    QToolButton *_desactivar = nullptr;
    QStackedLayout *_cuerpo;
    QWidget *_formulario;
    QVBoxLayout *_filas;
    CampoTexto *_nombre;
    QComboBox *_serie;
    QLabel *_cabecera;
    QWidget *_impresorasCaja;
    QVBoxLayout *_impresorasFilas;
    Boton *_guardar;

    bool _cargando = true;
    bool _guardando = false;
    std::optional<qint64> _serieId;
    QList<qint64> _printerIds;
    QList<ThermalPrinter> _impresoras;
    QList<InvoiceSeriesLite> _series;
};
