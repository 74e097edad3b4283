/*
 * Decodes one terminal from the back office's JSON, including its list of printer ids.
 */
#include "models/tpvterminal.h"

#include "core/errors.h"
#include "core/json.h"

#include <QJsonArray>

TpvTerminal TpvTerminal::fromJson(const QJsonObject &json)
{
    const JsonReader reader(json);
    TpvTerminal terminal;
    terminal.id = reader.requiredInt(QStringLiteral("id"));
    terminal.name = reader.text(QStringLiteral("name"));
    terminal.ticketSeriesId = reader.optionalInt(QStringLiteral("ticketSeriesId"));
    terminal.ticketSeriesName = reader.optionalText(QStringLiteral("ticketSeriesName"));
    const QString idsKey = QStringLiteral("printerIds");
    // Each id must pass isWholeNumber, so one fractional or non-numeric element fails the whole
    // terminal. JSON numbers arrive as doubles, which is why the cast comes after the check.
    for (const QJsonValue &value : reader.array(idsKey)) {
        if (!isWholeNumber(value))
            throw DecodeError::wrongType(idsKey, QStringLiteral("una lista de números enteros"));
        terminal.printerIds.append(static_cast<qint64>(value.toDouble()));
    }
    terminal.active = reader.boolean(QStringLiteral("active"), true);
    terminal.sortOrder = reader.integer(QStringLiteral("sortOrder"));
    terminal.hasOpenSession = reader.boolean(QStringLiteral("hasOpenSession"));
    // These two calls only make a mistyped printer field throw. Their values are dropped.
    reader.optionalInt(QStringLiteral("ticketPrinterId"));
    reader.optionalText(QStringLiteral("ticketPrinterName"));
    return terminal;
}
