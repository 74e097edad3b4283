#pragma once

#include <QtGlobal>

class Database;

// Where the demo's two printers listen on 127.0.0.1.
struct DemoPrinterPorts
{
    quint16 kitchen = 9101;
    quint16 bar = 9102;
};

// Loads the demo bar "Taberna La Esquina" (and a second business, "Bar Otro") when
// the database has no business yet; returns whether it loaded anything. With `openTables`
// a few tables of La Esquina are already in service, some with lines not yet sent to the
// kitchen (the demo); without, every table is free (the tests' starting point).
bool seedDemo(Database &db, const DemoPrinterPorts &printerPorts = {}, bool openTables = false);
