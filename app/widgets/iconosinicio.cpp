/*
 * Another in-code set of SVG icon bodies, wrapped in the same kind of header and tinted through
 * Iconos::deSvg. Names not in the set fall through to Iconos::icono and the resource folder.
 */
#include "widgets/iconosinicio.h"

#include "widgets/iconos.h"

#include <QHash>

namespace {
// Same opening tag as the till set: a 24 × 24 view box, strokes in currentColor 2 wide, no fill.
const QByteArray kCabecera = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" )"
                             R"(stroke="currentColor" stroke-width="2" stroke-linecap="round" )"
                             R"(stroke-linejoin="round">)";

const QHash<QString, QByteArray> &fuentes()
{
    // Built once on the first call. Some names, such as "impresora", "tpv" and "recibo", also
    // exist in IconosCaja, and each set resolves them from its own table, so the same name can
    // draw differently.
    static const QHash<QString, QByteArray> svg{
        {QStringLiteral("pagos"),
         R"(<rect x="2" y="6" width="20" height="12" rx="2"/><circle cx="12" cy="12" r="2.5"/>)"
         R"(<path d="M6 12h.01M18 12h.01"/>)"},
        {QStringLiteral("grafica"), R"(<path d="M4 20h16"/><path d="M7 16v-5M12 16V6M17 16v-8"/>)"},
        {QStringLiteral("caja-inventario"),
         R"(<path d="M3 8l9-5 9 5v8l-9 5-9-5z"/><path d="M3 8l9 5 9-5M12 13v8"/>)"},
        {QStringLiteral("categorias"),
         R"(<circle cx="7" cy="7" r="3.5"/><path d="M14 3.5h6.5V10H14z"/><path d="M7 13.5l3.8 6.5H3.2z"/>)"
         R"(<circle cx="17.2" cy="17" r="3.5"/>)"},
        {QStringLiteral("mesa"), R"(<path d="M3 8h18M5 8v11M19 8v11M8 8v5h8V8"/>)"},
        {QStringLiteral("credencial"),
         R"(<rect x="4" y="5" width="16" height="16" rx="2"/><path d="M9 2h6v4H9z"/>)"
         R"(<circle cx="12" cy="12" r="2.5"/><path d="M8 18c.8-1.6 2.3-2.5 4-2.5s3.2.9 4 2.5"/>)"},
        {QStringLiteral("impresora"),
         R"(<path d="M7 9V3h10v6"/><rect x="3" y="9" width="18" height="8" rx="2"/>)"
         R"(<path d="M7 14h10v7H7z"/>)"},
        {QStringLiteral("tpv"),
         R"(<rect x="4" y="3" width="16" height="8" rx="1.5"/><path d="M2 21h20l-2-7H4z"/>)"
         R"(<path d="M8 7h4M8 17h.01M12 17h.01M16 17h.01"/>)"},
        {QStringLiteral("tienda"),
         R"(<path d="M3 9l1.5-5h15L21 9"/><path d="M3 9c0 1.7 1.3 3 3 3s3-1.3 3-3c0 1.7 1.3 3 3 3s3-1.3 3-3)"
         R"(c0 1.7 1.3 3 3 3s3-1.3 3-3"/><path d="M5 12v9h14v-9M10 21v-5h4v5"/>)"},
        {QStringLiteral("flecha"), R"(<path d="M5 12h14M13 6l6 6-6 6"/>)"},
        {QStringLiteral("actualizar"),
         R"(<path d="M21 12a9 9 0 0 1-15.5 6.2L3 16"/><path d="M3 12a9 9 0 0 1 15.5-6.2L21 8"/>)"
         R"(<path d="M21 3v5h-5M3 21v-5h5"/>)"},
        {QStringLiteral("recibo"),
         R"(<path d="M5 3h14v18l-2.3-1.5L14.3 21 12 19.5 9.7 21l-2.4-1.5L5 21z"/><path d="M9 8h6M9 12h6M9 16h3"/>)"},
    };
    return svg;
}
} // namespace

QIcon IconosInicio::icono(const QString &nombre, const QColor &color)
{
    // Looks in this set first, so its entries win over resource files of the same name.
    const auto it = fuentes().constFind(nombre);
    if (it == fuentes().constEnd())
        return Iconos::icono(nombre, color);
    // Wraps the body on every call; nothing is cached here.
    return Iconos::deSvg(kCabecera + *it + QByteArrayLiteral("</svg>"), color);
}
