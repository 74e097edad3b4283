/*
 * Converts a kitchen-ticket layout to and from JSON. The item size travels as a name through the
 * TamanosArticulo helpers, and an unknown name falls back to alto, which is also the default.
 * toJsonText writes the keys in a fixed order with OrderedJsonObject, and toJson reparses that
 * same text. fromJson reads each key with the same default a fresh ComandaLayout has.
 */
#include "models/comandalayout.h"

#include "core/json.h"

#include <algorithm>
#include <climits>

namespace TamanosArticulo {

QString name(TamanoArticulo size)
{
    switch (size) {
    case TamanoArticulo::normal:
        return QStringLiteral("normal");
    // alto shares the fallback return below, so every enum value, even one outside the three
    // cases, still gets a name.
    case TamanoArticulo::alto:
        break;
    case TamanoArticulo::grande:
        return QStringLiteral("grande");
    }
    return QStringLiteral("alto");
}

TamanoArticulo fromName(const QString &name)
{
    if (name == QLatin1String("normal"))
        return TamanoArticulo::normal;
    if (name == QLatin1String("grande"))
        return TamanoArticulo::grande;
    // Any other text, including an empty one or a name in other letter case, means alto.
    return TamanoArticulo::alto;
}

} // namespace TamanosArticulo

QByteArray ComandaLayout::toJsonText() const
{
    return OrderedJsonObject()
        .add(QStringLiteral("mostrarZona"), mostrarZona)
        .add(QStringLiteral("mostrarTituloComanda"), mostrarTituloComanda)
        .add(QStringLiteral("mostrarReferencia"), mostrarReferencia)
        .add(QStringLiteral("mostrarFechaHora"), mostrarFechaHora)
        .add(QStringLiteral("tamanoArticulos"), TamanosArticulo::name(tamanoArticulos))
        .add(QStringLiteral("mayusculas"), mayusculas)
        .add(QStringLiteral("mostrarNotas"), mostrarNotas)
        .add(QStringLiteral("espacioEntreArticulos"), espacioEntreArticulos)
        .add(QStringLiteral("mostrarTotalUnidades"), mostrarTotalUnidades)
        .add(QStringLiteral("textoPie"), textoPie)
        .add(QStringLiteral("separador"), separador)
        .add(QStringLiteral("lineasFinales"), lineasFinales)
        .toJson();
}

QJsonObject ComandaLayout::toJson() const
{
    // Reparsed from the ordered text rather than built separately, so the object and the stored
    // bytes cannot differ.
    return JsonReader::parseObject(toJsonText());
}

ComandaLayout ComandaLayout::fromJson(const QJsonObject &json)
{
    const JsonReader reader(json);
    ComandaLayout layout;
    layout.mostrarZona = reader.boolean(QStringLiteral("mostrarZona"), true);
    layout.mostrarTituloComanda = reader.boolean(QStringLiteral("mostrarTituloComanda"), true);
    layout.mostrarReferencia = reader.boolean(QStringLiteral("mostrarReferencia"), true);
    layout.mostrarFechaHora = reader.boolean(QStringLiteral("mostrarFechaHora"), true);
    // Any value that is not one of the three names, whatever its type, means the default size.
    const QJsonValue size = json.value(QStringLiteral("tamanoArticulos"));
    layout.tamanoArticulos = TamanosArticulo::fromName(size.isString() ? size.toString() : QString());
    layout.mayusculas = reader.boolean(QStringLiteral("mayusculas"), true);
    layout.mostrarNotas = reader.boolean(QStringLiteral("mostrarNotas"), true);
    layout.espacioEntreArticulos = reader.boolean(QStringLiteral("espacioEntreArticulos"), true);
    layout.mostrarTotalUnidades = reader.boolean(QStringLiteral("mostrarTotalUnidades"), true);
    layout.textoPie = reader.text(QStringLiteral("textoPie"));
    layout.separador = reader.text(QStringLiteral("separador"), QStringLiteral("="));
    // The stored count is read as 64 bits.
    const qint64 finales = reader.integer(QStringLiteral("lineasFinales"), 3);
    // Clamping to the int range stops a huge value such as 1e12 from wrapping on the cast. Values
    // inside that range, even negative ones, are kept for the ticket to clamp when it prints.
    layout.lineasFinales = static_cast<int>(std::clamp<qint64>(finales, INT_MIN, INT_MAX));
    return layout;
}
