#pragma once

#include "models/category.h"
#include "models/product.h"
#include "models/taxtype.h"
#include "models/thermalprinter.h"
#include "models/tpvterminal.h"
#include "services/printerdiscoveryservice.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <optional>

class QWidget;
struct TicketPreview;

// The places a screen may lead to without naming the screen that is there. The application's
// entry fills them in (one table, in main/rutas.cpp); screens only ask. A place nobody filled
// gives no screen.
enum class Destino {
    inicio,
    login,
    comandera,
    caja,
    informes,
    articulos,
    familias,
    espacios,
    meseros,
    impresoras,
    tpv,
    disenoComanda,
};

namespace Destinos {
using Fabrica = std::function<QWidget *()>;
using FabricaMesa = std::function<QWidget *(qint64 tableId, const QString &tableName)>;
using Accion = std::function<void(QWidget *contexto)>;
using FabricaEditorTpv = std::function<QWidget *(std::optional<TpvTerminal> terminal)>;
using FabricaEditorImpresora = std::function<QWidget *(std::optional<ThermalPrinter> impresora,
                                                       std::optional<DiscoveredPrinter> encontrada)>;
// `alCambiar` runs when the back office holds a change although the editor did not save.
using FabricaEditorArticulo =
    std::function<QWidget *(std::optional<Product> producto, QList<TaxType> tiposIva,
                            QList<ProductCategory> familias, std::function<void()> alCambiar)>;
using BuscarImpresora = std::function<QCoro::Task<std::optional<DiscoveredPrinter>>(
    QWidget *contexto, PrinterDiscoveryService descubrimiento, QList<ThermalPrinter> guardadas)>;
using FabricaVistaTicket = std::function<QWidget *(const TicketPreview &ticket)>;

struct Tabla
{
    std::map<Destino, Fabrica> pantallas;
    // The order screen of one table.
    FabricaMesa mesa;
    // The same, opened to change the lines already taken.
    FabricaMesa mesaEditar;
    // The same, where a whole charge prints the customer ticket on this till and the screen
    // closes with a WholeCharge (flows/chargeflow.h).
    FabricaMesa mesaConTicket;
    // The preview of a customer ticket before charging.
    FabricaVistaTicket vistaTicket;
    // The administration's editors and the printer search sheet (none installed: nothing opens).
    FabricaEditorTpv editorTpv;
    FabricaEditorImpresora editorImpresora;
    FabricaEditorArticulo editorArticulo;
    BuscarImpresora buscarImpresora;
    // The updater's check on entering home and its manual check (none: not installed).
    Accion actualizarAlEntrar = {};
    Accion actualizarManual = {};
};

// Replaces the screens and the table screen; the update checks stay as they are.
void instalar(Tabla tabla);
void instalarActualizador(Accion alEntrar, Accion manual);
const Tabla &tabla();

// A new screen for `destino`, or null when none is installed.
QWidget *crear(Destino destino);
bool disponible(Destino destino);
QWidget *crearMesa(qint64 tableId, const QString &tableName);
QWidget *crearMesaEditar(qint64 tableId, const QString &tableName);
QWidget *crearMesaConTicket(qint64 tableId, const QString &tableName);
QWidget *crearVistaTicket(const TicketPreview &ticket);
QWidget *crearEditorTpv(std::optional<TpvTerminal> terminal);
QWidget *crearEditorImpresora(std::optional<ThermalPrinter> impresora,
                              std::optional<DiscoveredPrinter> encontrada);
QWidget *crearEditorArticulo(std::optional<Product> producto, QList<TaxType> tiposIva,
                             QList<ProductCategory> familias, std::function<void()> alCambiar);
// The printer the person picked in the search sheet; none when dismissed or not installed.
QCoro::Task<std::optional<DiscoveredPrinter>>
buscarImpresora(QWidget *contexto, PrinterDiscoveryService descubrimiento, QList<ThermalPrinter> guardadas);
} // namespace Destinos
