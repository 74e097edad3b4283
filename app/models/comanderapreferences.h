#pragma once

#include <QByteArray>
#include <QJsonValue>

// How the order-taking screen lays out its product grid for one user.
struct ComanderaPreferences
{
    static constexpr int kMinColumns = 2;
    static constexpr int kMaxColumns = 4;

    // Product columns on narrow windows, 2 to 4.
    int gridColumns = kMinColumns;

    // Reads the "prefs" member of the back office's answer: missing or null gives the
    // defaults. "gridColumns" is an integer, or a text holding one; anything else gives 2.
    // The value is clamped to 2..4. Throws DecodeError when `prefs` is not an object.
    static ComanderaPreferences fromJson(const QJsonValue &prefs);

    // {"gridColumns": n}, what the back office stores.
    QByteArray toJson() const;

    // Same record with another column count, kept as given (no clamping).
    ComanderaPreferences copyWith(int columns) const;

    friend bool operator==(const ComanderaPreferences &, const ComanderaPreferences &) = default;
};
