/*
 * Holds an in-code set of SVG bodies for the till's icons. Each body is wrapped in a shared header
 * and handed to Iconos::deSvg, so it is tinted like the file-based icons. Names not in the set
 * fall through to Iconos::icono, which loads them from the resource folder. pixmap renders the
 * icon as a square at the given size and scale.
 */
#include "widgets/iconoscaja.h"

#include "widgets/iconos.h"

#include <QHash>

namespace {
// Common opening tag: a 24 × 24 view box, no fill, and strokes in currentColor 2 wide with rounded
// caps and joins. Only elements that set fill="currentColor" themselves are filled.
const QByteArray kCabecera = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" )"
                             R"(stroke="currentColor" stroke-width="2" stroke-linecap="round" )"
                             R"(stroke-linejoin="round">)";

const QHash<QString, QByteArray> &fuentes()
{
    // Built on the first call and shared read-only afterwards. The keys include every name
    // iconoMetodoPago returns. A stroke given a fixed colour instead of currentColor keeps that
    // colour whatever tint is asked for.
    static const QHash<QString, QByteArray> svg{
        {QStringLiteral("billetes"),
         R"(<rect x="2" y="6" width="20" height="12" rx="2"/><circle cx="12" cy="12" r="2.5"/>)"
         R"(<path d="M6 12h.01M18 12h.01"/>)"},
        {QStringLiteral("tarjeta"),
         R"(<rect x="2" y="5" width="20" height="14" rx="2"/><path d="M2 10h20M6 15h4"/>)"},
        {QStringLiteral("movil"),
         R"(<rect x="6" y="2" width="12" height="20" rx="2.5"/><path d="M11 18h2"/>)"},
        {QStringLiteral("banco"),
         R"(<path d="M3 9.5 12 4l9 5.5M4 20h16M5 10v7M9.7 10v7M14.3 10v7M19 10v7"/>)"},
        {QStringLiteral("cartera"),
         R"(<path d="M19 7V5.5A1.5 1.5 0 0 0 17.5 4H5a2 2 0 0 0 0 4h14a1 1 0 0 1 1 1v10a1 1 0 0 1-1 1H5)"
         R"(a2 2 0 0 1-2-2V6"/><path d="M16 14h.01"/>)"},
        {QStringLiteral("recibo"),
         R"(<path d="M5 3h14v18l-2.3-1.5L14.3 21 12 19.5 9.7 21l-2.4-1.5L5 21z"/><path d="M9 8h6M9 12h6M9 16h3"/>)"},
        {QStringLiteral("lapiz"),
         R"(<path d="M4 20h4L19 9a2.8 2.8 0 0 0-4-4L4 16z"/><path d="m13.5 6.5 4 4"/>)"},
        {QStringLiteral("menos"), R"(<path d="M5 12h14"/>)"},
        {QStringLiteral("mas"), R"(<path d="M12 5v14M5 12h14"/>)"},
        {QStringLiteral("papelera"), R"(<path d="M4 7h16M10 11v6M14 11v6M6 7l1 13h10l1-13M9 7V4h6v3"/>)"},
        {QStringLiteral("impresora"),
         R"(<path d="M7 9V3h10v6"/><rect x="3" y="9" width="18" height="8" rx="2"/>)"
         R"(<path d="M7 14h10v7H7z"/>)"},
        {QStringLiteral("candado-abierto"),
         R"(<path d="M8 10.5V7.5a4 4 0 0 1 7.7-1.5"/><rect x="5" y="10.5" width="14" height="10.5" rx="2.2" )"
         R"(fill="currentColor" stroke="none"/>)"},
        {QStringLiteral("candado-cerrado"),
         R"(<path d="M8 10.5V7.5a4 4 0 0 1 8 0v3"/><rect x="5" y="10.5" width="14" height="10.5" rx="2.2" )"
         R"(fill="currentColor" stroke="none"/>)"},
        {QStringLiteral("marcado"), R"(<circle cx="12" cy="12" r="10" fill="currentColor" stroke="none"/>)"
                                    R"(<path d="m7.5 12.5 3 3 6-6.5" stroke="#ffffff"/>)"},
        {QStringLiteral("sin-marcar"), R"(<circle cx="12" cy="12" r="9.5" stroke-width="1.6"/>)"},
        {QStringLiteral("chevron"), R"(<path d="m9 5 7 7-7 7"/>)"},
        {QStringLiteral("tpv"),
         R"(<rect x="3" y="12" width="18" height="9" rx="1.5"/><path d="M6 12V4h8v8M14 7h3v5M7 16h2M11 16h2M15 16h2"/>)"},
        {QStringLiteral("dividir"), R"(<path d="M12 3v6M12 9 5 16v5M12 9l7 7v5"/>)"},
        {QStringLiteral("todo"),
         R"(<rect x="4" y="4" width="16" height="16" rx="3"/><path d="m8.5 12 2.5 2.5 4.5-5"/>)"},
        {QStringLiteral("error"), R"(<circle cx="12" cy="12" r="9.5"/><path d="M12 7.5v5.5M12 16.5h.01"/>)"},
        {QStringLiteral("ver"),
         R"(<path d="M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z"/><circle cx="12" cy="12" r="3"/>)"},
        {QStringLiteral("enviar"), R"(<path d="M21 3 10 14M21 3l-7 18-4-7-7-4z"/>)"},
    };
    // Returned by reference to the static, so callers look entries up without copying the table.
    return svg;
}

} // namespace

QIcon IconosCaja::icono(const QString &nombre, const QColor &color)
{
    // This set is searched first, so a name defined here wins over a file of the same name in the
    // resource folder.
    const auto it = fuentes().constFind(nombre);
    if (it == fuentes().constEnd())
        return Iconos::icono(nombre, color);
    // The body is wrapped in the header and closing tag on every call; the result is not cached.
    return Iconos::deSvg(kCabecera + *it + QByteArrayLiteral("</svg>"), color);
}

QPixmap IconosCaja::pixmap(const QString &nombre, const QColor &color, int tamano, qreal escala)
{
    // Square of tamano logical pixels, rendered at escala.
    return icono(nombre, color).pixmap(QSize(tamano, tamano), escala);
}
