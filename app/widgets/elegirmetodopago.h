#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

// The payment-method picker of a charge: a sheet with "¿Cómo paga?", the amount in large
// green letters and one tile per method (cash first). Completes with the chosen name, or
// none when the sheet was dismissed or `contexto` closed while the methods were loading.
// Object names: "metodosPago" (the grid), "metodo_<nombre>" (each tile).
QCoro::Task<std::optional<QString>> elegirMetodoPago(QWidget *contexto, QString importe);

// The icon (an IconosCaja name) of a payment method, by the words its name holds.
QString iconoMetodoPago(const QString &metodo);
