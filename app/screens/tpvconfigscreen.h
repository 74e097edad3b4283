#pragma once

#include "models/thermalprinter.h"
#include "models/tpvterminal.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <optional>

class BotonFlotante;
class QLabel;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;
class Tarjeta;
class TirarParaRefrescar;

// "TPV": the business's active till terminals with their cash state, ticket series and
// printers; each card and "Añadir TPV" open TpvEditorScreen, and the list reloads only
// when the editor reports a change. Opens from home; push it on the Navigator:
// `new TpvConfigScreen` (it reports no result).
//
// Object names: action "refrescar"; floating "anadirTpv"; "cargando" while the first load
// runs; "informacion"; "error" (the last failure, above the cards); cards "tpv_<id>" with
// "nombre", "estadoCaja", "serie", printer lines "impresora_<id>" or "sinImpresoras", and
// the button "contador".
class TpvConfigScreen : public QWidget
{
    Q_OBJECT

public:
    explicit TpvConfigScreen(QWidget *parent = nullptr);

    bool cargando() const { return _cargando; }
    const QList<TpvTerminal> &terminales() const { return _terminales; }

    // Loads the list again, as the refresh action does; completes when it is shown.
    QCoro::Task<void> recargar();

signals:
    // A load ended (shown as cards or with its failure above them).
    void cargada();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> _load();
    void _mostrar();
    Tarjeta *_tarjeta(const TpvTerminal &terminal, QWidget *padre);
    QCoro::Task<void> _abrirEditor(std::optional<TpvTerminal> terminal);

    QToolButton *_refrescar;
    BotonFlotante *_anadir;
    QStackedLayout *_cuerpo;
    QWidget *_cargandoVista;
    QWidget *_lista;
    QLabel *_errorTexto;
    QVBoxLayout *_filas;
    TirarParaRefrescar *_tirar;

    bool _cargando = true;
    int _generacion = 0;
    QString _error;
    QList<TpvTerminal> _terminales;
    QList<ThermalPrinter> _impresoras;
};
