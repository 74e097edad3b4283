#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class BarraTitulo;
class QLabel;
class QToolButton;
class QWidget;

// Line icons, title bar actions and headings of the printer and catalogue screens.
namespace PiezasImpresoras {
// Line icons of these screens in `color`: "buscar", "diseno", "anadir", "imprimir",
// "estrella", "borrar", "reiniciar", "menos", "mas", "impresora", "red".
QIcon icono(const QString &nombre, const QColor &color);
// A title bar action like BarraTitulo::agregarAccion, with one of the icons above.
QToolButton *accion(BarraTitulo *barra, const QString &icono, const QString &tooltip);
// Capital section heading ("ANCHO DE PAPEL") or plain group heading.
QLabel *titulo(const QString &texto, QWidget *parent = nullptr);
} // namespace PiezasImpresoras
