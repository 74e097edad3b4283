/*
 * Provides two factories for parts of the order-taking sheets. `fila` makes a tappable card that
 * closes the sheet containing it with a given value, and `campoMultilinea` makes a fixed-height
 * text box that trims its text to 200 characters. Neither function keeps any state.
 */
#include "widgets/piezashoja.h"

#include "theme/apptheme.h"
#include "widgets/superposicion.h"
#include "widgets/tarjeta.h"

#include <QPlainTextEdit>

namespace PiezasHoja {

Tarjeta *fila(const QString &nombre, QWidget *parent, const QVariant &valor)
{
    auto *fila = new Tarjeta(parent);
    fila->setObjectName(nombre);
    fila->setPulsable(true);
    fila->setContentsMargins(AppSpacing::listRowPaddingH, AppSpacing::listRowPaddingV,
                             AppSpacing::listRowPaddingH, AppSpacing::listRowPaddingV);
    // The row itself is the context object, so the connection ends when the row is destroyed.
    // `valor` is captured by value.
    QObject::connect(fila, &Tarjeta::pulsada, fila, [fila, valor] { Superposicion::cerrarCon(fila, valor); });
    return fila;
}

QPlainTextEdit *campoMultilinea(const QString &nombre, const QString &hint, int lineas, QWidget *parent)
{
    auto *campo = new QPlainTextEdit(parent);
    campo->setObjectName(nombre);
    campo->setPlaceholderText(hint);
    campo->setTabChangesFocus(true);
    // The height fits `lineas` lines plus 24 pixels of padding. For example, 3 lines with a
    // 20-pixel line spacing give 80.
    const int alto = campo->fontMetrics().lineSpacing() * lineas + 24;
    campo->setFixedHeight(alto);
    campo->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border: none; border-radius: %2px; "
                                        "padding: %3px %4px; }")
                             .arg(appTheme().textField.fill.name(QColor::HexArgb))
                             .arg(AppRadius::button)
                             .arg(AppSpacing::small)
                             .arg(AppSpacing::rows));
    QObject::connect(campo, &QPlainTextEdit::textChanged, campo, [campo] {
        const QString texto = campo->toPlainText();
        // Pasting 250 characters keeps the first 200 and places the cursor at the end.
        // `setPlainText` fires `textChanged` again, but the second pass finds 200 characters and
        // stops.
        if (texto.size() > 200) {
            campo->setPlainText(texto.left(200));
            campo->moveCursor(QTextCursor::End);
        }
    });
    return campo;
}

} // namespace PiezasHoja
