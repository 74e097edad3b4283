#pragma once

#include "models/tpvtable.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

// Moves a table's open order to another table (the back office merges the two bills when
// the destination has one): a sheet "Mover "<nombre>" a…" with one card per other table
// ("destino_<id>"). Completes with the destination when the order moved, none otherwise;
// every outcome is told in a toast over `contexto`.
QCoro::Task<std::optional<TpvTable>> moverMesa(QWidget *contexto, QString nombre, qint64 mesaId);
