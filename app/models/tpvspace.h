#pragma once

#include <QJsonObject>
#include <QString>

// A room or area of the premises (dining room, terrace, bar) that holds tables.
struct TpvSpace
{
    static inline const QString kDefaultColor = QStringLiteral("#2563eb");

    qint64 id = 0;
    QString name;
    QString color = kDefaultColor;
    // Kept and sent back unchanged on update.
    qint64 sortOrder = 0;
    // Counted by the back office.
    qint64 tableCount = 0;

    // Throws DecodeError: "id" is required and every present key must have its JSON type.
    static TpvSpace fromJson(const QJsonObject &json);

    friend bool operator==(const TpvSpace &, const TpvSpace &) = default;
};
