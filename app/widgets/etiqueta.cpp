/*
 * Creates the kit's plain-text labels. Colour is set through a one-rule style sheet, which
 * colorEtiqueta writes for new labels and existing ones alike.
 */
#include "widgets/etiqueta.h"

#include <QLabel>

QLabel *etiqueta(const QString &texto, const QFont &fuente, const QColor &color, QWidget *parent,
                 Ajuste ajuste)
{
    auto *label = new QLabel(texto, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(fuente);
    label->setWordWrap(ajuste == Ajuste::partir);
    colorEtiqueta(label, color);
    return label;
}

void colorEtiqueta(QLabel *label, const QColor &color)
{
    // Opaque colours are written as #rrggbb. Any transparency switches to #aarrggbb so the alpha
    // reaches the style sheet.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                             .arg(color.name(color.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb)));
}
