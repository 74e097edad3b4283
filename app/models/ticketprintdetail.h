#pragma once

#include <QString>

#include <optional>

// One line of a kitchen ticket, as the caller wants it printed.
struct TicketPrintDetail
{
    QString nombre;
    int cantidad = 0;
    std::optional<QString> nota;

    friend bool operator==(const TicketPrintDetail &, const TicketPrintDetail &) = default;
};

// One line of a pre-bill: the caller has already worked out its amount with tax.
struct PreCuentaLine
{
    int cantidad = 0;
    QString descripcion;
    double total = 0.0;

    friend bool operator==(const PreCuentaLine &, const PreCuentaLine &) = default;
};
