#pragma once

#include "models/tpvtable.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

// The sheet "Mover "<nombre>" a…" with one card per table of `mesas` ("destino_<id>", "Libre" or
// "Ocupada · juntar"): the table tapped, none when dismissed or when `contexto` closed.
QCoro::Task<std::optional<TpvTable>> elegirMesaDestino(QWidget *contexto, QString nombre,
                                                       QList<TpvTable> mesas);

// Moves a table's open order to another table chosen on that sheet (MoveTableFlow). Completes
// with the destination when the order moved, none otherwise; every outcome is told in a toast
// over `contexto`.
QCoro::Task<std::optional<TpvTable>> moverMesa(QWidget *contexto, QString nombre, qint64 mesaId);
