#pragma once

#include "models/comandalayout.h"
#include "models/ticketprintdetail.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

class QWidget;

// The sheet "Así saldrá la comanda" ("hojaVistaPrevia"): the kitchen ticket of `detalles` for
// `referencia` drawn with `diseno` ("vistaPrevia"), and with `puedeCambiarDiseno` the button
// "cambiarDiseno". True when that button closed it.
QCoro::Task<bool> mostrarVistaPrevia(QWidget *contexto, ComandaLayout diseno,
                                     QList<TicketPrintDetail> detalles, QString referencia,
                                     bool puedeCambiarDiseno);
