#pragma once

#include "models/thermalprinter.h"
#include "models/tpvterminal.h"
#include "widgets/pantallalista.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

class BotonFlotante;
class QLabel;
class QVBoxLayout;
class Tarjeta;

// "TPV": the business's active till terminals with their cash state, ticket series and
// printers; each card and "Añadir TPV" open TpvEditorScreen, and the list reloads only
// when the editor reports a change. Opens from home; push it on the Navigator:
// `new TpvConfigScreen` (it reports no result).
//
// Object names: action "refrescar"; floating "anadirTpv"; "cargando" (the state panel) while
// the first load runs; "informacion"; "error" (the last failure, above the cards); cards "tpv_<id>" with
// "nombre", "estadoCaja", "serie", printer lines "impresora_<id>" or "sinImpresoras", and
// the button "contador".
class TpvConfigScreen : public PantallaLista
{
    Q_OBJECT

public:
    explicit TpvConfigScreen(QWidget *parent = nullptr);

    const QList<TpvTerminal> &terminales() const { return _terminales; }

private:
    QCoro::Task<void> _load() override;
    void _mostrar() override;
    Tarjeta *_tarjeta(const TpvTerminal &terminal, QWidget *padre);
    QCoro::Task<void> _abrirEditor(std::optional<TpvTerminal> terminal);

    BotonFlotante *_anadir;
    QWidget *_listaVista;
    QWidget *_lista;
    QLabel *_errorTexto;
    QVBoxLayout *_filas;

    QList<TpvTerminal> _terminales;
    QList<ThermalPrinter> _impresoras;
};
