#include "main/rutas.h"

#include "screens/cashregisterscreen.h"
#include "screens/comanderascreen.h"
#include "screens/destinos.h"
#include "screens/homescreen.h"
#include "screens/loginscreen.h"
#include "screens/printerslistscreen.h"
#include "screens/tableorderscreen.h"

void Rutas::instalar()
{
    Destinos::Tabla tabla;
    tabla.pantallas = {
        {Destino::inicio, [] { return new HomeScreen; }},
        {Destino::login, [] { return new LoginScreen; }},
        {Destino::comandera, [] { return new ComanderaScreen; }},
        {Destino::caja, [] { return new CashRegisterScreen; }},
        {Destino::impresoras, [] { return new PrintersListScreen; }},
    };
    tabla.mesa = [](qint64 tableId, const QString &tableName) {
        return new TableOrderScreen(tableId, tableName);
    };
    Destinos::instalar(std::move(tabla));
}

QWidget *Rutas::crearLogin()
{
    return new LoginScreen;
}

QWidget *Rutas::crearInicio()
{
    return new HomeScreen;
}
