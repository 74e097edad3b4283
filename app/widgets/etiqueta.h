#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// Whether a label breaks its text into lines when it is too wide.
enum class Ajuste { unaLinea, partir };

// The label of the kit: plain text (server text is never read as markup), the
// given font and colour, transparent background.
QLabel *etiqueta(const QString &texto, const QFont &fuente, const QColor &color, QWidget *parent,
                 Ajuste ajuste = Ajuste::unaLinea);
