/*
 * Fills the Destinos table with factories, one per destination, and each call creates a new
 * screen. instalarActualizador hands home its two update actions. crearLogin and crearInicio give
 * the root switch and the session-expiry return fresh screens of their own.
 */
#include "main/rutas.h"

#include "main/actualizadorpc.h"

#include "screens/cashregisterscreen.h"
#include "screens/comandadesignscreen.h"
#include "screens/comanderascreen.h"
#include "screens/destinos.h"
#include "screens/familiasscreen.h"
#include "screens/homescreen.h"
#include "screens/loginscreen.h"
#include "screens/printereditorscreen.h"
#include "screens/printersearchsheet.h"
#include "screens/printerslistscreen.h"
#include "screens/producteditorscreen.h"
#include "screens/productsmanagementscreen.h"
#include "screens/reportsscreen.h"
#include "screens/tableorderscreen.h"
#include "screens/ticketpreviewscreen.h"
#include "screens/tpvconfigscreen.h"
#include "screens/tpveditorscreen.h"
#include "screens/tpvspacesscreen.h"
#include "screens/waitersscreen.h"
#include "widgets/navigator.h"

void Rutas::instalar()
{
    Destinos::Tabla tabla;
    tabla.pantallas = {
        {Destino::inicio, [] { return new HomeScreen; }},
        {Destino::login, [] { return new LoginScreen; }},
        {Destino::comandera, [] { return new ComanderaScreen; }},
        {Destino::caja, [] { return new CashRegisterScreen; }},
        {Destino::informes, [] { return new ReportsScreen; }},
        {Destino::articulos, [] { return new ProductsManagementScreen; }},
        {Destino::familias, [] { return new FamiliasScreen; }},
        {Destino::impresoras, [] { return new PrintersListScreen; }},
        {Destino::espacios, [] { return new TpvSpacesScreen; }},
        {Destino::meseros, [] { return new WaitersScreen; }},
        {Destino::tpv, [] { return new TpvConfigScreen; }},
        {Destino::disenoComanda, [] { return new ComandaDesignScreen; }},
    };
    // The three table variants build the same screen in different ways. mesa is plain, mesaEditar
    // passes true as the third constructor argument, and mesaConTicket calls setPrintsTicket(true)
    // after construction.
    tabla.mesa = [](qint64 tableId, const QString &tableName) {
        return new TableOrderScreen(tableId, tableName);
    };
    tabla.mesaEditar = [](qint64 tableId, const QString &tableName) {
        return new TableOrderScreen(tableId, tableName, true);
    };
    tabla.mesaConTicket = [](qint64 tableId, const QString &tableName) {
        auto *pantalla = new TableOrderScreen(tableId, tableName);
        pantalla->setPrintsTicket(true);
        return pantalla;
    };
    // Only user, lines, total and number of the preview are passed on.
    tabla.vistaTicket = [](const TicketPreview &ticket) {
        return new TicketPreviewScreen(ticket.user, ticket.lines, ticket.total, ticket.number);
    };
    tabla.editorTpv = [](std::optional<TpvTerminal> terminal) {
        return new TpvEditorScreen(std::move(terminal));
    };
    tabla.editorImpresora = [](std::optional<ThermalPrinter> impresora,
                               std::optional<DiscoveredPrinter> encontrada) {
        return new PrinterEditorScreen(std::move(impresora), std::move(encontrada));
    };
    tabla.editorArticulo = [](std::optional<Product> producto, QList<TaxType> tiposIva,
                              QList<ProductCategory> familias, std::function<void()> alCambiar) {
        auto *editor = new ProductEditorScreen(std::move(producto), std::move(tiposIva), std::move(familias));
        // The editor is the connection's context, so alCambiar stops being called once the editor
        // is destroyed. Until then it runs on every cambiado.
        QObject::connect(editor, &ProductEditorScreen::cambiado, editor, std::move(alCambiar));
        return editor;
    };
    // The search sheet's static elegir goes in as it is, with no wrapper.
    tabla.buscarImpresora = &PrinterSearchSheet::elegir;
    Destinos::instalar(std::move(tabla));
}

void Rutas::instalarActualizador()
{
    // Both callbacks ignore the widget they receive and act on the root stack, so the updater's
    // dialogs open over whatever screen is on top.
    Destinos::instalarActualizador([](QWidget *) { ActualizadorPc::alEntrar(Navigator::root()); },
                                   [](QWidget *) { ActualizadorPc::comprobar(Navigator::root(), true); });
}

QWidget *Rutas::crearLogin()
{
    return new LoginScreen;
}

QWidget *Rutas::crearInicio()
{
    return new HomeScreen;
}
