/*
 * Reads and writes one user's grid-column preference for the order-taking screen. fromJson accepts
 * the "prefs" member in several loose shapes through columnsOf and clamps a present value to 2..4.
 * toJson writes it back as a one-key object, and copyWith changes the count without clamping.
 */
#include "models/comanderapreferences.h"

#include "core/errors.h"
#include "core/json.h"

#include <QJsonObject>

#include <algorithm>
#include <optional>

namespace {

// An integer, else the text form read as a decimal integer; a real that is not whole, a
// boolean or an unreadable text gives none.
std::optional<qint64> columnsOf(const QJsonValue &value)
{
    if (isWholeNumber(value))
        return static_cast<qint64>(value.toDouble());
    if (value.isString()) {
        bool ok = false;
        // A text such as "3.0" or "three" fails here and falls through to none.
        const qint64 parsed = value.toString().toLongLong(&ok, 10);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

} // namespace

ComanderaPreferences ComanderaPreferences::fromJson(const QJsonValue &prefs)
{
    ComanderaPreferences preferences;
    if (prefs.isNull() || prefs.isUndefined())
        return preferences;
    if (!prefs.isObject())
        throw DecodeError::wrongType(QStringLiteral("prefs"), QStringLiteral("un objeto"));
    const QJsonValue stored = prefs.toObject().value(QStringLiteral("gridColumns"));
    // An unreadable value defaults to 2. A readable one is clamped: "10" gives 4, and 0 or -3
    // gives 2.
    const qint64 columns = columnsOf(stored).value_or(kMinColumns);
    preferences.gridColumns = static_cast<int>(std::clamp<qint64>(columns, kMinColumns, kMaxColumns));
    return preferences;
}

QByteArray ComanderaPreferences::toJson() const
{
    return OrderedJsonObject().add(QStringLiteral("gridColumns"), gridColumns).toJson();
}

ComanderaPreferences ComanderaPreferences::copyWith(int columns) const
{
    ComanderaPreferences copy = *this;
    copy.gridColumns = columns;
    return copy;
}
