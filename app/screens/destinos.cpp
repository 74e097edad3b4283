#include "screens/destinos.h"

namespace {
Destinos::Tabla &instalada()
{
    static Destinos::Tabla tabla;
    return tabla;
}
} // namespace

void Destinos::instalar(Tabla tabla)
{
    tabla.actualizarAlEntrar = std::move(instalada().actualizarAlEntrar);
    tabla.actualizarManual = std::move(instalada().actualizarManual);
    instalada() = std::move(tabla);
}

void Destinos::instalarActualizador(Accion alEntrar, Accion manual)
{
    instalada().actualizarAlEntrar = std::move(alEntrar);
    instalada().actualizarManual = std::move(manual);
}

const Destinos::Tabla &Destinos::tabla()
{
    return instalada();
}

QWidget *Destinos::crear(Destino destino)
{
    const auto it = instalada().pantallas.find(destino);
    if (it == instalada().pantallas.end() || !it->second)
        return nullptr;
    return it->second();
}

bool Destinos::disponible(Destino destino)
{
    const auto it = instalada().pantallas.find(destino);
    return it != instalada().pantallas.end() && it->second;
}

QWidget *Destinos::crearMesa(qint64 tableId, const QString &tableName)
{
    return instalada().mesa ? instalada().mesa(tableId, tableName) : nullptr;
}

QWidget *Destinos::crearMesaConTicket(qint64 tableId, const QString &tableName)
{
    return instalada().mesaConTicket ? instalada().mesaConTicket(tableId, tableName) : nullptr;
}

QWidget *Destinos::crearVistaTicket(const TicketPreview &ticket)
{
    return instalada().vistaTicket ? instalada().vistaTicket(ticket) : nullptr;
}
