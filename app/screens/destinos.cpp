/*
 * Keeps one process-wide table of screen factories and answers every lookup from it, so a screen
 * can open a place without knowing what is installed there. instalar replaces the whole table but
 * keeps the two updater actions, which only instalarActualizador sets. Each crear function returns
 * null, and buscarImpresora returns no printer, when its entry is missing or holds an empty
 * std::function.
 */
#include "screens/destinos.h"

namespace {
// A function-local static is built on first use, so the table exists before any install or lookup,
// whatever order static objects in other files are set up in.
Destinos::Tabla &instalada()
{
    static Destinos::Tabla tabla;
    return tabla;
}
} // namespace

void Destinos::instalar(Tabla tabla)
{
    // The current updater actions are moved into the incoming table before it replaces the
    // installed one, so installing screens never clears what instalarActualizador set; any updater
    // fields the caller put in `tabla` are overwritten.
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
    // A key whose factory is an empty std::function counts as not installed, the same as a missing
    // key. disponible applies the same test, so when it returns true, crear does call a factory.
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

QWidget *Destinos::crearMesaEditar(qint64 tableId, const QString &tableName)
{
    return instalada().mesaEditar ? instalada().mesaEditar(tableId, tableName) : nullptr;
}

QWidget *Destinos::crearEditorTpv(std::optional<TpvTerminal> terminal)
{
    return instalada().editorTpv ? instalada().editorTpv(std::move(terminal)) : nullptr;
}

QWidget *Destinos::crearEditorImpresora(std::optional<ThermalPrinter> impresora,
                                        std::optional<DiscoveredPrinter> encontrada)
{
    return instalada().editorImpresora
               ? instalada().editorImpresora(std::move(impresora), std::move(encontrada))
               : nullptr;
}

QWidget *Destinos::crearEditorArticulo(std::optional<Product> producto, QList<TaxType> tiposIva,
                                       QList<ProductCategory> familias, std::function<void()> alCambiar)
{
    return instalada().editorArticulo ? instalada().editorArticulo(std::move(producto), std::move(tiposIva),
                                                                   std::move(familias), std::move(alCambiar))
                                      : nullptr;
}

QCoro::Task<std::optional<DiscoveredPrinter>>
Destinos::buscarImpresora(QWidget *contexto, PrinterDiscoveryService descubrimiento,
                          QList<ThermalPrinter> guardadas)
{
    // A copy: the table may be installed again while the sheet is open.
    const BuscarImpresora buscar = instalada().buscarImpresora;
    if (!buscar)
        co_return std::nullopt;
    co_return co_await buscar(contexto, std::move(descubrimiento), std::move(guardadas));
}

QWidget *Destinos::crearMesaConTicket(qint64 tableId, const QString &tableName)
{
    return instalada().mesaConTicket ? instalada().mesaConTicket(tableId, tableName) : nullptr;
}

QWidget *Destinos::crearVistaTicket(const TicketPreview &ticket)
{
    return instalada().vistaTicket ? instalada().vistaTicket(ticket) : nullptr;
}
