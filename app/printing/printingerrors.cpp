/*
 * Builds the unprintable-character message from the whole text and the offending character, and
 * keeps the text.
 */
#include "printing/printingerrors.h"

// The code point becomes a one-character string, so characters beyond 16 bits are shown whole.
PrintEncodingError::PrintEncodingError(const QString &text, char32_t offending)
    : AppError(QStringLiteral("No se puede imprimir «%1»: el carácter «%2» no existe en la impresora.")
                   .arg(text, QString::fromUcs4(&offending, 1))),
      _text(text)
{
}
