#pragma once

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

// The dialog "Configuración de vista": product columns per row on narrow windows, 2, 3
// or 4 ("columnas_2" …). "Aplicar" ("aplicarVista") gives the chosen count, also when it
// did not change; "Cancelar" gives none.
QCoro::Task<std::optional<int>> mostrarAjustesVista(QWidget *contexto, int columnas);
