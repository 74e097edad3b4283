#pragma once

#include <QJsonObject>
#include <QString>

// Size of the item rows of a kitchen ticket, stored by name.
enum class TamanoArticulo { normal, alto, grande };

namespace TamanosArticulo {
QString name(TamanoArticulo size);
// Exact, case-sensitive names; anything else is `alto`.
TamanoArticulo fromName(const QString &name);
} // namespace TamanosArticulo

// How kitchen tickets printed from this machine look. A plain value: change a copy.
struct ComandaLayout
{
    bool mostrarZona = true;
    bool mostrarTituloComanda = true;
    bool mostrarReferencia = true;
    bool mostrarFechaHora = true;
    TamanoArticulo tamanoArticulos = TamanoArticulo::alto;
    bool mayusculas = true;
    bool mostrarNotas = true;
    bool espacioEntreArticulos = true;
    bool mostrarTotalUnidades = true;
    QString textoPie;
    QString separador = QStringLiteral("=");
    // Kept as stored; the ticket clamps it to 1..8 when printing.
    int lineasFinales = 3;

    // Keys equal to the field names, in field order.
    QJsonObject toJson() const;
    QByteArray toJsonText() const;
    // Missing or null keys take their defaults; a key of another JSON type throws DecodeError.
    static ComandaLayout fromJson(const QJsonObject &json);

    friend bool operator==(const ComandaLayout &, const ComandaLayout &) = default;
};
