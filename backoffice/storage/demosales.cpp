/*
 * Fills one business's ticket series with several weeks of invented bar sales. It reads the active
 * products grouped by category name, the dining tables and the enabled users, then draws each
 * day's tickets from a fixed-seed random engine, so the same data and dates give the same history.
 * Each day's tickets get ids and numbers in order of issue, their totals come from Money, and
 * ticket, line and tax rows go out through BulkInsert batches; the line and tax batches write the
 * ticket batch first. Now and then a ticket is followed by a corrective one that negates all its
 * lines, and the series' current number is saved at the end.
 */
#include "storage/demosales.h"

#include "domain/money.h"
#include "domain/tickets.h"
#include "storage/database.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <numeric>
#include <random>

namespace {

// A product as a sale draws it: price is the net unit price and rate the tax rate, both handed to
// Money for the line amount.
struct SaleProduct
{
    qint64 id = 0;
    QString name;
    double price = 0; // net
    double rate = 0;
};

// product points into one of the per-family lists held by seedDemoSales, which outlive every Sale
// and its copies.
struct SaleLine
{
    const SaleProduct *product = nullptr;
    qint64 quantity = 1;
};

// issuedAt is in milliseconds since the epoch; a corrective sale carries the same lines with
// negated quantities.
struct Sale
{
    qint64 issuedAt = 0;
    QString paymentMethod;
    QString tableName;
    qint64 userId = 0;
    QList<SaleLine> lines;
    // Index of the sale this one corrects (in the same day), or -1.
    qsizetype amends = -1;
};

// Wraps one Mersenne Twister seeded once, so the sequence of draws repeats exactly for a given
// seed; between() includes both ends.
class Dice
{
public:
    explicit Dice(quint32 seed) : _engine(seed) {}
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(_engine); }
    bool chance(double probability) { return std::bernoulli_distribution(probability)(_engine); }
    // Callers only pick from non-empty lists: add() checks its list, and tables and staff are
    // checked before any drawing starts.
    template <typename T> const T &pick(const QList<T> &list)
    {
        return list.at(between(0, static_cast<int>(list.size()) - 1));
    }
    // An index drawn with the given weights.
    qsizetype weighted(const QList<double> &weights)
    {
        // Weights need not sum to one; each index comes up with its share of the total, e.g. 55,
        // 35 and 10 give the first method 55% of the time, and zero weights are never drawn.
        std::discrete_distribution<qsizetype> distribution(weights.cbegin(), weights.cend());
        return distribution(_engine);
    }

private:
    std::mt19937 _engine;
};

// Rows are written many at a time: weeks of tickets load in a blink even in a debug build.
class BulkInsert
{
public:
    // `before` holds the rows these refer to: it is written first.
    BulkInsert(Database &db, QString head, int columns, BulkInsert *before = nullptr)
        : _db(db), _head(std::move(head)),
          _row(QStringLiteral("(") + QStringLiteral("?, ").repeated(columns - 1) + QStringLiteral("?)")),
          _before(before)
    {
    }

    // row must hold exactly as many values as the constructor's column count; the 200th buffered
    // row sends the batch.
    void add(const QVariantList &row)
    {
        _values.append(row);
        if (++_rows == kRowsPerStatement)
            flush();
    }
    // Writing `before` first means, for example, that when 200 lines fill up before their tickets
    // do, the buffered tickets are inserted ahead of the lines that refer to them.
    void flush()
    {
        if (_rows == 0)
            return;
        if (_before)
            _before->flush();
        // One placeholder group per buffered row, e.g. three 4-column rows give "(?, ?, ?, ?), (?,
        // ?, ?, ?), (?, ?, ?, ?)" for the 12 flat values.
        QStringList rows(_rows, _row);
        _db.exec(_head + QStringLiteral(" VALUES ") + rows.join(QStringLiteral(", ")), _values);
        _values.clear();
        _rows = 0;
    }

private:
    // With 14 ticket columns a full batch binds 2800 values in one statement.
    static constexpr int kRowsPerStatement = 200;
    Database &_db;
    QString _head;
    QString _row;
    BulkInsert *_before;
    QVariantList _values;
    int _rows = 0;
};

// Tickets per hour of an ordinary day: breakfast, a lunch peak at two, a quiet
// afternoon, a dinner peak at nine.
const QList<double> kHourWeights{0, 0, 0, 0, 0, 0, 0, 0, 4, 6, 5, 4, 5, 10, 14, 11, 5, 3, 4, 5, 9, 13, 10, 5};

} // namespace

// Returns without writing when the business has no TICKET series, no active product, no dining
// table or no enabled user. Covers the 7 × weeks days before the day of nowMs.
void seedDemoSales(Database &db, qint64 businessId, qint64 nowMs, int weeks)
{
    // The lowest-id TICKET series is used; numbering continues from its current_number.
    const auto series = db.selectOne(QStringLiteral("SELECT id, prefix, current_number FROM invoice_series"
                                                    " WHERE business_id = ? AND type = 'TICKET' ORDER BY id"),
                                     {businessId});
    if (!series)
        return;
    const qint64 seriesId = series->value(0).toLongLong();
    const QString prefix = series->value(1).toString();
    qint64 number = series->value(2).toLongLong();
    // An invalid QVariant when no terminal uses this series; it is bound into terminal_id as it
    // is.
    const QVariant terminal = db.scalar(
        QStringLiteral("SELECT id FROM terminals WHERE business_id = ? AND ticket_series_id = ? ORDER BY id"),
        {businessId, seriesId});

    QHash<QString, QList<SaleProduct>> byFamily;
    for (const QSqlRecord &row : db.select(
             QStringLiteral(
                 "SELECT p.id, p.name, p.price, t.rate, c.name FROM products p"
                 " JOIN tax_types t ON t.id = p.tax_type_id LEFT JOIN categories c ON c.id = p.category_id"
                 " WHERE p.business_id = ? AND p.active = 1 ORDER BY p.id"),
             {businessId}))
        byFamily[row.value(4).toString()].append({row.value(0).toLongLong(), row.value(1).toString(),
                                                  row.value(2).toDouble(), row.value(3).toDouble()});
    QStringList tables;
    for (const QSqlRecord &row :
         db.select(QStringLiteral("SELECT name FROM dining_tables WHERE business_id = ? ORDER BY id"),
                   {businessId}))
        tables.append(row.value(0).toString());
    QList<qint64> staff;
    for (const QSqlRecord &row :
         db.select(QStringLiteral("SELECT id FROM users WHERE business_id = ? AND enabled = 1 ORDER BY id"),
                   {businessId}))
        staff.append(row.value(0).toLongLong());
    if (byFamily.isEmpty() || tables.isEmpty() || staff.isEmpty())
        return;

    // A category with no products gives an empty list, and add() then leaves the sale without that
    // line.
    const auto family = [&byFamily](const char *name) { return byFamily.value(QString::fromUtf8(name)); };
    const QList<SaleProduct> beers = family("Cervezas");
    const QList<SaleProduct> wines = family("Vinos");
    const QList<SaleProduct> softs = family("Refrescos");
    const QList<SaleProduct> coffees = family("Cafés");
    const QList<SaleProduct> tapas = family("Tapas");
    const QList<SaleProduct> dishes = family("Raciones");
    const QList<SaleProduct> rolls = family("Bocadillos");
    const QList<SaleProduct> sweets = family("Postres");
    const QList<SaleProduct> spirits = family("Licores");
    const QList<SaleProduct> loose = family("");
    const QList<QString> methods{QStringLiteral("Tarjeta"), QStringLiteral("Efectivo"),
                                 QStringLiteral("Bizum")};
    const QList<double> methodWeights{55, 35, 10};

    // A fixed seed, so the drawn sales repeat from run to run.
    Dice dice(20260314);
    // Appends one line: a random product from `from` with a quantity from 1 to `most`.
    const auto add = [&dice](Sale &sale, const QList<SaleProduct> &from, int most) {
        if (!from.isEmpty())
            sale.lines.append({&dice.pick(from), dice.between(1, most)});
    };

    BulkInsert ticketRows(
        db,
        QStringLiteral("INSERT INTO tickets (id, business_id, series_id, number, code, issued_at,"
                       " terminal_id, table_name, user_id, payment_method, total_base, total_tax,"
                       " total_amount, amend_ticket_id)"),
        14);
    BulkInsert lineRows(
        db,
        QStringLiteral("INSERT INTO ticket_lines (ticket_id, product_id, description, quantity,"
                       " unit_price, vat_rate, total_with_vat)"),
        7, &ticketRows);
    BulkInsert taxRows(db,
                       QStringLiteral("INSERT INTO ticket_taxes (ticket_id, rate, taxable_base, tax_amount)"),
                       4, &ticketRows);
    // Ids are chosen here, after the highest existing ticket id, so lines, taxes and corrections
    // can name their ticket before it is written.
    qint64 id = db.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM tickets")).toLongLong();

    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs).date();
    // From 7 × weeks days ago up to yesterday, e.g. weeks = 2 gives 14 days, less the Mondays.
    for (QDate day = today.addDays(-7 * weeks); day < today; day = day.addDays(1)) {
        // Mondays are closed and get no tickets.
        if (day.dayOfWeek() == Qt::Monday)
            continue;
        const double busy = day.dayOfWeek() == Qt::Saturday ? 1.8
                            : day.dayOfWeek() == Qt::Sunday ? 1.5
                            : day.dayOfWeek() == Qt::Friday ? 1.4
                                                            : 1.0;
        // Truncated after scaling, e.g. a draw of 50 on a Saturday gives 90 tickets.
        const int count = static_cast<int>(dice.between(38, 52) * busy);
        QList<Sale> sales;
        for (int i = 0; i < count; ++i) {
            Sale sale;
            const int hour = static_cast<int>(dice.weighted(kHourWeights));
            sale.issuedAt =
                QDateTime(day, QTime(hour, dice.between(0, 59), dice.between(0, 59))).toMSecsSinceEpoch();
            sale.paymentMethod = methods.at(dice.weighted(methodWeights));
            sale.tableName = dice.pick(tables);
            sale.userId = dice.pick(staff);
            // Before noon breakfast lines, from 16 to 19 afternoon lines; every other hour,
            // including lunch, gets a full meal.
            if (hour < 12) {
                add(sale, coffees, 2);
                if (dice.chance(0.4))
                    add(sale, coffees, 2);
                if (dice.chance(0.5))
                    add(sale, dice.chance(0.5) ? rolls : tapas, 1);
                if (dice.chance(0.3))
                    add(sale, softs, 1);
            } else if (hour >= 16 && hour < 20) {
                add(sale, dice.chance(0.5) ? coffees : softs, 2);
                if (dice.chance(0.5))
                    add(sale, beers, 2);
                if (dice.chance(0.3))
                    add(sale, sweets, 1);
            } else {
                add(sale, beers, 4);
                if (dice.chance(0.6))
                    add(sale, dice.chance(0.6) ? wines : softs, 3);
                add(sale, tapas, 2);
                if (dice.chance(0.7))
                    add(sale, dishes, 2);
                if (dice.chance(0.25))
                    add(sale, rolls, 2);
                if (dice.chance(0.35))
                    add(sale, sweets, 2);
                if (dice.chance(0.3))
                    add(sale, coffees, 2);
                if (hour >= 22 && dice.chance(0.5))
                    add(sale, spirits, 2);
                if (dice.chance(0.04))
                    add(sale, loose, 1);
            }
            sales.append(sale);
            // Now and then a ticket is cancelled whole a little later.
            if (dice.chance(0.008)) {
                Sale correction = sale;
                // The correction comes 3 to 25 minutes after the ticket it cancels.
                correction.issuedAt += dice.between(3, 25) * 60 * 1000;
                for (SaleLine &line : correction.lines)
                    line.quantity = -line.quantity;
                // The index of the sale appended just above.
                correction.amends = sales.size() - 1;
                sales.append(correction);
            }
        }
        // Numbers follow the time of issue.
        QList<qsizetype> order(sales.size());
        // order lists sale indices by time of issue; the stable sort keeps ties in the order they
        // were drawn.
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&sales](qsizetype a, qsizetype b) {
            return sales.at(a).issuedAt < sales.at(b).issuedAt;
        });
        QList<qint64> ids(sales.size());
        // Every id is set before any row is written, so a correction can name the id of the ticket
        // it amends.
        for (const qsizetype index : order)
            ids[index] = ++id;
        for (const qsizetype index : order) {
            const Sale &sale = sales.at(index);
            // A corrective ticket negates every line, and amounts round halves away from
            // zero, so it comes out as the exact negative of the ticket it cancels.
            QList<Money::Amount> amounts;
            // Each line's rate and rounded cents, kept so the line rows reuse the same amounts the
            // totals were built from.
            for (const SaleLine &line : sale.lines)
                amounts.append({line.product->rate,
                                Money::lineCents({line.product->price, line.quantity, line.product->rate})});
            const Money::Totals totals = Money::totals(amounts);
            const qint64 ticketId = ids.at(index);
            // amend_ticket_id is a typed null for an ordinary ticket.
            ticketRows.add(
                {ticketId, businessId, seriesId, number, Tickets::code(prefix, day.year(), number),
                 sale.issuedAt, terminal, sale.tableName, sale.userId, sale.paymentMethod,
                 Money::euros(totals.baseCents), Money::euros(totals.taxCents),
                 Money::euros(totals.totalCents),
                 sale.amends < 0 ? QVariant(QMetaType(QMetaType::LongLong)) : QVariant(ids.at(sale.amends))});
            // Numbers run on across days within this call; the code takes the year of the day
            // being drawn.
            ++number;
            for (qsizetype i = 0; i < sale.lines.size(); ++i) {
                const SaleLine &line = sale.lines.at(i);
                lineRows.add({ticketId, line.product->id, line.product->name, line.quantity,
                              line.product->price, line.product->rate, Money::euros(amounts.at(i).cents)});
            }
            // One tax row per rate present on the ticket.
            for (const Money::RateTotal &rate : totals.byRate)
                taxRows.add({ticketId, rate.rate, Money::euros(rate.baseCents), Money::euros(rate.taxCents)});
        }
    }
    // Each flush writes any still-buffered tickets before its own rows.
    lineRows.flush();
    taxRows.flush();
    // Saves the next number to issue, so later tickets follow on from the demo ones.
    db.exec(QStringLiteral("UPDATE invoice_series SET current_number = ? WHERE id = ?"), {number, seriesId});
}
