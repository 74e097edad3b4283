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
// Gives a label made elsewhere the kit's text colour (and a transparent background), or a new
// colour later: the one place a label's colour is written as a style sheet.
void colorEtiqueta(QLabel *label, const QColor &color);
