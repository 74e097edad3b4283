#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

// Prints the customer ticket of a charge that just happened: the back office's PDF of
// `ticketId` on this till's one printer, or on the printer chosen in "Imprimir ticket en...".
// Completes with none when it was printed, else with a short reason in lower case ("no
// tienes impresoras guardadas", "este TPV no tiene impresoras", "no se eligió impresora").
// A failing printer list, PDF or print is passed on to the caller, which shows its message
// as the reason; the charge itself is never undone.
QCoro::Task<std::optional<QString>> imprimirTicketCliente(QWidget *contexto, qint64 ticketId);
