#pragma once

#include "models/appuser.h"
#include "models/ticketpreview.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

// Base and tax of one VAT rate of a ticket.
struct TicketPreviewIva
{
    double tipo = 0.0;
    double base = 0.0;
    double cuota = 0.0;
};

// "Vista previa del ticket": the customer's sale ticket drawn on screen before charging —
// the business heading, the number the ticket would get, the lines, the VAT breakdown and
// the total. Nothing is printed or sent from here.
// Object names: "ticketPapel", "cabeceraTicket", "numeroTicket", "lineaTicket_<i>",
// "baseIva_<rate>", "cuotaIva_<rate>", "totalTicket".
class TicketPreviewScreen : public QWidget
{
    Q_OBJECT
public:
    TicketPreviewScreen(AppUser user, QList<TicketPreviewLine> lineas, double total,
                        std::optional<QString> numero, QWidget *parent = nullptr);

    // Base and tax per rate (compared exactly) out of the lines' amounts, in ascending order
    // of rate: base + tax is the rate's gross to the cent.
    static QList<TicketPreviewIva> desgloseIva(const QList<TicketPreviewLine> &lineas);
    // The company lines under the heading, in order, without the empty ones.
    static QStringList datosEmpresa(const AppUser &user);

protected:
    void paintEvent(QPaintEvent *event) override;
};
