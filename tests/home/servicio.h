#pragma once

// Steps a second device of the bar takes against duzorodo-server, through plain calls of the
// fixture (never through the code under test): open a table, send it, charge it.

#include "serverfixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Servicio {

struct Linea
{
    QString descripcion;
    qint64 cantidad;
    double precio;
    double iva;
};

inline QJsonValue json(const ServerFixture::Reply &reply)
{
    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// The id of the table named `nombre` in the space `espacio` (any space when empty); 0 when none.
inline qint64 mesa(ServerFixture &server, const QByteArray &token, const QString &nombre,
                   const QString &espacio = {})
{
    const QJsonArray tables =
        json(server.call("GET", QStringLiteral("/api/tpv/tables"), {}, token)).toArray();
    for (const QJsonValue &table : tables) {
        if (table[QStringLiteral("name")].toString() == nombre &&
            (espacio.isEmpty() || table[QStringLiteral("spaceName")].toString() == espacio))
            return table[QStringLiteral("id")].toInteger();
    }
    return 0;
}

inline bool ronda(ServerFixture &server, const QByteArray &token, qint64 tableId, const QList<Linea> &lineas)
{
    QJsonArray lines;
    for (const Linea &linea : lineas)
        lines.append(QJsonObject{{QStringLiteral("description"), linea.descripcion},
                                 {QStringLiteral("quantity"), linea.cantidad},
                                 {QStringLiteral("unitPrice"), linea.precio},
                                 {QStringLiteral("vatRate"), linea.iva}});
    const auto reply =
        server.call("POST", QStringLiteral("/api/tpv/tables/%1/order/lines").arg(tableId),
                    QJsonDocument(QJsonObject{{QStringLiteral("lines"), lines}}).toJson(), token);
    return reply.status == 200 || reply.status == 201;
}

inline bool enviar(ServerFixture &server, const QByteArray &token, qint64 tableId)
{
    return server
               .call("POST", QStringLiteral("/api/tpv/tables/%1/order/send-to-kitchen").arg(tableId), {},
                     token)
               .status == 200;
}

// Charges the whole table in cash on the first ticket series; the new ticket's id, 0 on failure.
inline qint64 cobrar(ServerFixture &server, const QByteArray &token, qint64 tableId)
{
    const qint64 series =
        json(server.call("GET", QStringLiteral("/api/invoice-series?type=TICKET"), {}, token))
            .toArray()
            .at(0)[QStringLiteral("id")]
            .toInteger();
    const auto reply =
        server.call("POST", QStringLiteral("/api/tpv/tables/%1/order/close").arg(tableId),
                    QJsonDocument(QJsonObject{{QStringLiteral("seriesId"), series},
                                              {QStringLiteral("paymentMethod"), QStringLiteral("Efectivo")}})
                        .toJson(),
                    token);
    return reply.status == 200 ? json(reply).toObject().value(QStringLiteral("ticketId")).toInteger() : 0;
}

// Ends every event stream of the server and refuses new ones for `rechazarMs`.
inline bool cortarCanales(ServerFixture &server, int rechazarMs)
{
    return server
               .call("POST", QStringLiteral("/__test/events/cut"),
                     QJsonDocument(QJsonObject{{QStringLiteral("refuseMs"), rechazarMs}}).toJson())
               .status == 204;
}

} // namespace Servicio
