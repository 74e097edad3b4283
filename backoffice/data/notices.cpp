/*
 * Carries events between processes over one named database channel. send wraps each event as a
 * compact JSON object of businessId, event and data. listen registers a callback that unwraps each
 * payload and hands it on.
 */
#include "data/notices.h"

#include "storage/database.h"

#include <QJsonDocument>

namespace {

const QString kChannel = QStringLiteral("duzorodo_events");

} // namespace

namespace Notices {

void send(Database &db, qint64 businessId, const QByteArray &event, const QJsonObject &data)
{
    db.notify(kChannel, QJsonDocument(QJsonObject{{QStringLiteral("businessId"), businessId},
                                                  {QStringLiteral("event"), QString::fromUtf8(event)},
                                                  {QStringLiteral("data"), data}})
                            .toJson(QJsonDocument::Compact));
}

bool listen(Database &db,
            std::function<void(qint64 businessId, const QByteArray &event, const QJsonObject &data)> deliver)
{
    // Payloads that are not valid JSON, or that lack a positive businessId or a non-empty event,
    // never reach deliver.
    return db.listen(kChannel, [deliver = std::move(deliver)](const QByteArray &payload) {
        const QJsonObject notice = QJsonDocument::fromJson(payload).object();
        const qint64 businessId = notice.value(QStringLiteral("businessId")).toInteger();
        const QString event = notice.value(QStringLiteral("event")).toString();
        if (businessId > 0 && !event.isEmpty())
            deliver(businessId, event.toUtf8(), notice.value(QStringLiteral("data")).toObject());
    });
}

} // namespace Notices
