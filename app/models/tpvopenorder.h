#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One line of a table's open order.
struct TpvOpenOrderLine
{
    qint64 id = 0;
    QString description;
    // None for a product typed by hand.
    std::optional<qint64> productId;
    qint64 quantity = 1;
    // Price of one unit before tax.
    double unitPrice = 0.0;
    // Percent (10 means 10 %).
    double vatRate = 0.0;
    std::optional<QString> note;
    bool sentToKitchen = false;
    qint64 roundNumber = 1;

    // Throws DecodeError: "id" is required and every present key must have its JSON type.
    static TpvOpenOrderLine fromJson(const QJsonObject &json);

    friend bool operator==(const TpvOpenOrderLine &, const TpvOpenOrderLine &) = default;
};

// The running bill of one table on the back office.
struct TpvOpenOrder
{
    qint64 id = 0;
    qint64 tableId = 0;
    QString tableName;
    QList<TpvOpenOrderLine> lines;
    // Computed by the back office, tax included.
    double totalAmount = 0.0;

    // Throws DecodeError: "id" and "tableId" are required; "status" must be a text when
    // present and is not kept; one bad line fails the order.
    static TpvOpenOrder fromJson(const QJsonObject &json);

    friend bool operator==(const TpvOpenOrder &, const TpvOpenOrder &) = default;
};

// One line of a round as the till sends it. The back office numbers rounds and marks
// lines sent; the till never sends either.
struct TpvRoundLine
{
    QString description;
    // None for a product typed by hand: the key is then left out, not sent as null.
    std::optional<qint64> productId;
    qint64 quantity = 1;
    // The mix product of a mixed drink; the back office then prices the line exactly.
    // Left out when there is none.
    std::optional<qint64> mixProductId;
    // Before tax: the product's price plus its mix product's price, if any.
    double unitPrice = 0.0;
    double vatRate = 0.0;
    // Left out when the line has no note.
    std::optional<QString> note;

    // Keys in order: description, productId, mixProductId, quantity, unitPrice, vatRate, note.
    QByteArray toJson() const;

    friend bool operator==(const TpvRoundLine &, const TpvRoundLine &) = default;
};

// What charging part of a table gives back.
struct TpvPartialCloseResult
{
    // The back office's "tableFreed": this charge left the table free.
    bool mesaLibre = false;
    qint64 ticketId = 0;

    friend bool operator==(const TpvPartialCloseResult &, const TpvPartialCloseResult &) = default;
};
