/*
 * Wraps one SVG path fragment in a 24 × 24 viewBox, stroked in currentColor. It hands the
 * document, with the colour, to Iconos::deSvg.
 */
#include "widgets/trazos.h"

#include "widgets/iconos.h"

QIcon Trazos::icono(const QByteArray &trazo, const QColor &color)
{
    return Iconos::deSvg(QByteArrayLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" "
                                           "fill=\"none\" stroke=\"currentColor\" stroke-width=\"2\" "
                                           "stroke-linecap=\"round\" stroke-linejoin=\"round\">") +
                             trazo + QByteArrayLiteral("</svg>"),
                         color);
}
