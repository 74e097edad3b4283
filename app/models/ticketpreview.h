#pragma once

#include "models/appuser.h"

#include <QList>
#include <QString>

#include <optional>

// One line of the previewed ticket, as the table's bill gives it.
struct TicketPreviewLine
{
    QString descripcion;
    qint64 cantidad = 0;
    // Before VAT.
    double precioUnitario = 0.0;
    // What the line charges (models/pricing.h).
    double total = 0.0;
    std::optional<QString> nota;
    double tipoIva = 0.0;
};

// The customer ticket a table's bill would give, drawn before charging.
struct TicketPreview
{
    AppUser user;
    QList<TicketPreviewLine> lines;
    double total = 0.0;
    // The number the ticket would get; none when the series could not be read.
    std::optional<QString> number;
};
