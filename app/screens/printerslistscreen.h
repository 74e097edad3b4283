#pragma once

#include "models/thermalprinter.h"
#include "services/printerdiscoveryservice.h"
#include "widgets/boton.h"
#include "widgets/pantallalista.h"
#include "widgets/piezasimpresoras.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QLayout>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class BotonFlotante;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class Tarjeta;

// The printers registered on the back office, one card each: test ticket, default
// flag, removal, and the way to the editor, the network search and the kitchen-ticket
// design. Content stays 860 wide on wide windows.
//
// Object names: actions "buscarImpresoras", "disenoComanda", "refrescar"; floating
// "anadirImpresora"; body "panelEstado" (loading, or the failure with "reintentar"),
// "sinImpresoras" (with "textoVacio" and "buscarEnLaRed");
// cards "impresora_<id>" holding "nombre", "insigniaPorDefecto" (default only),
// "direccion", "familia" chips or "sinFamilias", and the buttons "probar",
// "porDefecto" (not on the default one) and "eliminar".
class PrintersListScreen : public PantallaLista
{
    Q_OBJECT
public:
    explicit PrintersListScreen(QWidget *parent = nullptr);

    // How the search sheet looks for printers (the machine's network unless a test
    // gives interfaces and a prober of its own).
    void setDescubrimiento(std::function<PrinterDiscoveryService()> crear);

    const QList<ThermalPrinter> &impresoras() const { return _impresoras; }

private:
    QCoro::Task<void> _load() override;
    void _mostrar() override;
    Tarjeta *_tarjeta(const ThermalPrinter &impresora);
    void _actualizarProbar();

    QCoro::Task<void> _probar(ThermalPrinter impresora);
    QCoro::Task<void> _marcarPorDefecto(ThermalPrinter impresora, QPointer<Boton> boton);
    QCoro::Task<void> _eliminar(ThermalPrinter impresora, QPointer<Boton> boton);
    QCoro::Task<void> _buscar();
    QCoro::Task<void> _abrirEditor(std::optional<ThermalPrinter> impresora,
                                   std::optional<DiscoveredPrinter> encontrada);
    QCoro::Task<void> _abrirDiseno();

    BotonFlotante *_anadir;
    QWidget *_vacio;
    QScrollArea *_scroll;
    QWidget *_lista;
    QVBoxLayout *_filas;

    QList<ThermalPrinter> _impresoras;
    // Printers whose test ticket is on its way: each card's button is busy on its own.
    QSet<qint64> _probando;
    QHash<qint64, Boton *> _botonesProbar;
    std::function<PrinterDiscoveryService()> _descubrimiento;
};
