#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// Amounts of cash sessions may come as JSON numbers or as texts, so they are read leniently.
namespace CashAmounts {
// Missing/null: 0.0; a number: its value; anything else: its text parsed with a decimal
// point (optional exponent), 0.0 when it does not parse.
double asDouble(const QJsonValue &value);
// Missing/null: none; anything else: asDouble (an unparsable text is 0.0, not none).
std::optional<double> asDoubleOrNull(const QJsonValue &value);
// An ISO-8601 date-time kept on the wall clock it was written with: "21:30:00+01:00" stays
// 21:30 at UTC+1 (never moved to UTC or to this machine's zone), "Z" stays UTC, a time
// without zone is local time. Invalid when it does not parse.
QDateTime parseMoment(const QString &text);
} // namespace CashAmounts

// Totals of one tax rate in a session.
struct VatBreakdown
{
    double rate = 0.0;
    double taxableBase = 0.0;
    double taxAmount = 0.0;

    static VatBreakdown fromJson(const QJsonObject &json);
};

// Totals of one payment method in a session.
struct PaymentMethodTotal
{
    QString paymentMethod;
    qint64 ticketCount = 0;
    double total = 0.0;

    static PaymentMethodTotal fromJson(const QJsonObject &json);
};

// One opening-to-closing period of a till terminal's cash. The back office does the sums.
struct CashSession
{
    qint64 id = 0;
    QString status = QStringLiteral("CLOSED");
    QDateTime openedAt;
    QString openedByName;
    double openingCash = 0.0;
    std::optional<QDateTime> closedAt;
    std::optional<QString> closedByName;
    std::optional<double> countedCash;
    std::optional<double> expectedCash;
    std::optional<double> cashDifference;
    QList<PaymentMethodTotal> paymentMethodTotals;
    qint64 ticketCount = 0;
    double totalSales = 0.0;
    double totalBase = 0.0;
    double totalTax = 0.0;
    QList<VatBreakdown> vatBreakdown;
    // False when the back office sent only the session's state (an employee's view of an
    // open cash): no sales, expected cash or totals to show.
    bool withFigures = true;

    bool isOpen() const { return status == QLatin1String("OPEN"); }

    // Throws DecodeError: "id" and "openedAt" are required, dates must parse, lists must be
    // lists of objects. Amounts never fail.
    static CashSession fromJson(const QJsonObject &json);
};

// The back office's proposal for the float of a new session.
struct SuggestedOpeningCash
{
    double suggestedAmount = 0.0;
    bool fromPreviousSession = false;

    static SuggestedOpeningCash fromJson(const QJsonObject &json);
};
