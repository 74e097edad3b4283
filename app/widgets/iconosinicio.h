#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// Pictograms of the home screen: the menu entries, the pills of the service card, the
// header's update button and the receipt of the ticket notices. Unknown names fall back
// to the application's icon set.
namespace IconosInicio {
// "pagos", "grafica", "caja-inventario", "categorias", "mesa", "credencial", "impresora",
// "tpv", "tienda", "flecha", "actualizar", "recibo", "salir".
QIcon icono(const QString &nombre, const QColor &color);
} // namespace IconosInicio
