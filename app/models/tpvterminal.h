#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One till terminal of the business: its own cash sessions, ticket series and printers.
struct TpvTerminal
{
    qint64 id = 0;
    QString name;
    // None: the default series choice applies.
    std::optional<qint64> ticketSeriesId;
    std::optional<QString> ticketSeriesName;
    // Printers of the business this terminal uses (at most 4); empty means all of them.
    QList<qint64> printerIds;
    // False for a deactivated terminal, which is never offered.
    bool active = true;
    // Sent back unchanged when the terminal is saved.
    qint64 sortOrder = 0;
    bool hasOpenSession = false;

    // Throws DecodeError: "id" is required, every element of "printerIds" must be an
    // integer, "ticketPrinterId" (integer) and "ticketPrinterName" (text) are checked and
    // not kept.
    static TpvTerminal fromJson(const QJsonObject &json);

    friend bool operator==(const TpvTerminal &, const TpvTerminal &) = default;
};
