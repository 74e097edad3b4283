#pragma once

#include "models/product.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <array>
#include <optional>

class JsonCursor;

// One line of a listed ticket, as the reports read it.
struct ReportLine
{
    std::optional<qint64> productId;
    QString description;
    double quantity = 0;
    double amount = 0;

    // Throws DecodeError when a present key has the wrong JSON type.
    static ReportLine fromJson(const QJsonObject &json);
};

Q_DECLARE_TYPEINFO(ReportLine, Q_RELOCATABLE_TYPE);

// One ticket of the listing. A corrective ticket ("rectificativa") is `amended`; its
// amounts count in the totals like any other's.
struct ReportTicket
{
    qint64 id = 0;
    // As written by the server: a time with an offset keeps it, one without is local.
    QDateTime issued;
    double total = 0;
    double tax = 0;
    QString paymentMethod;
    bool amended = false;
    QList<ReportLine> lines;

    // Throws DecodeError: "id" is required; a missing date is `now`.
    static ReportTicket fromJson(const QJsonObject &json, const QDateTime &now);
    // The same record read straight from the listing's bytes, the ticket object being next
    // at `json`. Nothing when the text or the ticket is of any other shape than fromJson
    // reads without a fault; fromJson then tells which.
    static std::optional<ReportTicket> read(JsonCursor &json, const QDateTime &now);
};

Q_DECLARE_TYPEINFO(ReportTicket, Q_RELOCATABLE_TYPE);

// One product or family of the report. Product rows carry their family in `group`.
struct ReportRow
{
    QString name;
    QString group;
    double units = 0;
    double amount = 0;
    QSet<qint64> tickets;
};

// Every figure of a period, worked out from its tickets and the catalogue.
struct SalesReport
{
    static inline const QString kNoName = QStringLiteral("Sin nombre");
    static inline const QString kNoFamily = QStringLiteral("Sin familia");
    static inline const QString kNoMethod = QStringLiteral("Sin indicar");
    // The one product row of every line typed by hand (no product of the catalogue), so
    // the owner sees what was sold outside the catalogue's prices.
    static inline const QString kManualLines = QStringLiteral("Artículos manuales");

    // As listed by the server.
    QList<ReportTicket> tickets;
    // Units, highest first.
    QList<ReportRow> products;
    // Amount, highest first.
    QList<ReportRow> families;
    // Oldest date first.
    QList<QPair<QDate, double>> byDay;
    // Index: hour of the day.
    std::array<double, 24> byHour{};
    // Amount, highest first.
    QList<QPair<QString, double>> byPayment;

    // Amended tickets included.
    double total = 0;
    double tax = 0;
    // Sum of the units of every product row.
    double units = 0;
    // Tickets that are not corrective, and the corrective ones.
    qsizetype ticketCount = 0;
    qsizetype amendmentCount = 0;
    // `total` over `ticketCount`; 0 without tickets.
    double averageTicket() const;

    // One pass over the tickets and their lines. Lines are named after their catalogue
    // product when it is known, else their description; lines without a product id and
    // with the same name in any letter case are one row, named after the first of them.
    static SalesReport build(QList<ReportTicket> tickets, const QList<Product> &catalogue);
};
