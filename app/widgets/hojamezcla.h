#pragma once

#include "models/product.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

class QWidget;

// What the mix sheet gave: the product to mix with, or none for the product alone.
struct EleccionMezcla
{
    std::optional<Product> mezcla;
};

// The sheet "<producto> con…" ("hojaMezcla", title "tituloMezcla"): one card per candidate
// ("mezcla_<id>") with what the mix adds at `ivaFijo` (none: each product's own rate), and
// "mezclaSolo" for the product unmixed. None when it is dismissed.
QCoro::Task<std::optional<EleccionMezcla>>
elegirMezcla(QWidget *contexto, Product producto, QList<Product> candidatos, std::optional<double> ivaFijo);
