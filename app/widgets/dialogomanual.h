#pragma once

#include "flows/ordertaking.h"

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

// The dialog "Producto manual" ("dialogoManual"): "nombreManual", "baseManual" (before VAT, as
// typed), one chip per rate the till allows ("iva_<n>", 21 first chosen), "notaManual",
// "anadirManual" (enabled while the input makes a line) and "cancelarManual". Completes with
// what was filled in, none when cancelled.
QCoro::Task<std::optional<ManualProductInput>> pedirProductoManual(QWidget *contexto);
