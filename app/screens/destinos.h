#pragma once

#include <QString>

#include <functional>
#include <map>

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
};

namespace Destinos {
using Fabrica = std::function<QWidget *()>;
using FabricaMesa = std::function<QWidget *(qint64 tableId, const QString &tableName)>;
using Accion = std::function<void(QWidget *contexto)>;
using FabricaVistaTicket = std::function<QWidget *(const TicketPreview &ticket)>;

struct Tabla
{
    std::map<Destino, Fabrica> pantallas;
    // The order screen of one table.
    FabricaMesa mesa;
    // The same, where a whole charge prints the customer ticket on this till and the screen
    // closes with a WholeCharge (flows/chargeflow.h).
    FabricaMesa mesaConTicket;
    // The preview of a customer ticket before charging.
    FabricaVistaTicket vistaTicket;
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
QWidget *crearMesaConTicket(qint64 tableId, const QString &tableName);
QWidget *crearVistaTicket(const TicketPreview &ticket);
} // namespace Destinos
