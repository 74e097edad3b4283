#pragma once

#include "models/tpvspace.h"
#include "models/tpvtable.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

class QWidget;

// What the tables sheet gave: a table, or none for a direct sale without one.
struct EleccionMesa
{
    std::optional<qint64> tableId;
};

// The sheet "Elegir mesa" ("hojaMesas"): one row per table ("elegirMesa_<id>") with its room
// (from `espacios`, else as the table carries it) and "Ocupada" when it is; with
// `conQuitar` first a row "quitarMesa" for a direct sale. None when it is dismissed.
QCoro::Task<std::optional<EleccionMesa>> elegirMesa(QWidget *contexto, QList<TpvTable> mesas,
                                                    QList<TpvSpace> espacios, bool conQuitar);
