/*
 * Measures the sales-report path. Listing pages in the back office's JSON shape are generated
 * once, decoded with ReportService::readPage, and then aggregated by SalesReport::build against a
 * 120-product catalogue. Separate benchmarks time the decoding alone, the decoding through
 * QJsonDocument and ReportTicket::fromJson as a comparison, and the aggregation alone on tickets
 * decoded before its loop. All of them report wall-clock time in milliseconds.
 */
#include "models/salesreport.h"
#include "services/reportservice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

// 500 × 40 gives 20,000 tickets per load, and with 5 lines each, 100,000 lines.
constexpr int kPages = 500;
constexpr int kTicketsPerPage = 40;
constexpr int kLinesPerTicket = 5;
constexpr int kProducts = 120;

// A catalogue of 120 products in six families.
QList<Product> catalogue()
{
    const QStringList families{QStringLiteral("Cervezas"),  QStringLiteral("Vinos"),
                               QStringLiteral("Refrescos"), QStringLiteral("Cafés"),
                               QStringLiteral("Tapas"),     QStringLiteral("Raciones")};
    QList<Product> products;
    for (int id = 1; id <= kProducts; ++id) {
        Product product;
        product.id = id;
        product.name = QStringLiteral("Producto de la carta nº %1").arg(id);
        ProductCategory family;
        // Family id and name both come from id % 6, so they stay paired. Product 1 gets family 2,
        // "Vinos"; product 6 gets family 1, "Cervezas".
        family.id = id % families.size() + 1;
        family.name = families.at(id % families.size());
        product.category = family;
        products.append(product);
    }
    return products;
}

// 500 listing pages of 40 tickets with five lines each, as the back office writes them:
// dates with their offset, every payment method, one line in ten typed by hand, a
// corrective ticket now and then.
QList<QByteArray> listingPages()
{
    const QStringList methods{QStringLiteral("Tarjeta"), QStringLiteral("Efectivo"), QStringLiteral("Bizum")};
    QList<QByteArray> pages;
    // Running counters across all pages, so ticket ids and line numbers are unique over the whole
    // listing.
    int ticketId = 0;
    int lineNumber = 0;
    // A fixed start at UTC+1, so every issued date is written with an explicit offset.
    const QDateTime start(QDate(2026, 1, 1), QTime(8, 0), Qt::OffsetFromUTC, 3600);
    for (int page = 0; page < kPages; ++page) {
        QJsonArray content;
        for (int t = 0; t < kTicketsPerPage; ++t) {
            ++ticketId;
            QJsonArray lines;
            double total = 0;
            for (int l = 0; l < kLinesPerTicket; ++l) {
                ++lineNumber;
                const double amount = 1.5 + (lineNumber % 23) * 0.7;
                total += amount;
                QJsonObject line{
                    {"description", QStringLiteral("Producto de la carta nº %1").arg(lineNumber % kProducts)},
                    {"quantity", 1 + lineNumber % 3},
                    {"unitPrice", amount},
                    {"vatRate", 10},
                    {"totalPriceWithVat", amount}};
                line.insert("productId", lineNumber % 10 == 0 ? QJsonValue()
                                                              : QJsonValue(1 + lineNumber % (kProducts + 5)));
                lines.append(line);
            }
            // Each ticket is issued 337 seconds after the previous one. Ticket 1 is issued at
            // 08:05:37+01:00 on the start date.
            const QString issued = start.addSecs(static_cast<qint64>(ticketId) * 337).toString(Qt::ISODate);
            content.append(
                QJsonObject{{"id", ticketId},
                            {"numero", QStringLiteral("T26%1").arg(ticketId, 5, 10, QLatin1Char('0'))},
                            {"issuedDate", issued},
                            {"createdAt", issued},
                            {"totalAmount", total},
                            {"taxAmount", total / 11},
                            {"paymentMethod", methods.at(ticketId % methods.size())},
                            {"tableName", QStringLiteral("%1").arg(ticketId % 20)},
                            {"amendTicketId", ticketId % 97 == 0 ? QJsonValue(ticketId - 1) : QJsonValue()},
                            {"ticketDetails", lines}});
        }
        // The page envelope carries a zero-based page number and ReportService::kPageSize as its
        // size, beside the fixed totals.
        pages.append(QJsonDocument(QJsonObject{{"content", content},
                                               {"totalElements", kPages * kTicketsPerPage},
                                               {"totalPages", kPages},
                                               {"number", page},
                                               {"size", ReportService::kPageSize}})
                         .toJson(QJsonDocument::Compact));
    }
    return pages;
}

// What ReportService does with the answers of one load: read every page, then one pass
// over the tickets and their lines.
void BM_ReportDecodeAndAggregate(benchmark::State &state)
{
    // Pages and catalogue are built outside the timed loop.
    const QList<QByteArray> pages = listingPages();
    const QList<Product> products = catalogue();
    const QDateTime now = QDateTime::currentDateTime();
    qint64 lines = 0;
    for (auto _ : state) {
        QList<ReportTicket> tickets;
        for (const QByteArray &page : pages)
            tickets.append(ReportService::readPage(page, now).tickets);
        const SalesReport report = SalesReport::build(std::move(tickets), products);
        benchmark::DoNotOptimize(report.total);
        // The tickets are counted across the family rows inside the timed loop, and the count is
        // kept through DoNotOptimize after the loop.
        lines = 0;
        for (const ReportRow &row : report.families)
            lines += row.tickets.size();
    }
    // These counters come from the constants, not from anything the decoding produced.
    state.counters["tickets"] = kPages * kTicketsPerPage;
    state.counters["lines"] = kPages * kTicketsPerPage * kLinesPerTicket;
    benchmark::DoNotOptimize(lines);
}
BENCHMARK(BM_ReportDecodeAndAggregate)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two halves on their own, to see where the time goes.
void BM_ReportDecodeOnly(benchmark::State &state)
{
    const QList<QByteArray> pages = listingPages();
    const QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state) {
        QList<ReportTicket> tickets;
        for (const QByteArray &page : pages)
            tickets.append(ReportService::readPage(page, now).tickets);
        benchmark::DoNotOptimize(tickets.size());
    }
}
BENCHMARK(BM_ReportDecodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same pages through QJsonDocument and the general record reader, which the listing
// leaves only for a page of unusual shape: the yardstick of the straight reading above.
void BM_ReportDecodeThroughQJsonDocument(benchmark::State &state)
{
    const QList<QByteArray> pages = listingPages();
    const QDateTime now = QDateTime::currentDateTime();
    for (auto _ : state) {
        QList<ReportTicket> tickets;
        for (const QByteArray &page : pages) {
            // A page without "content" yields an empty array, so it adds no tickets.
            const QJsonArray content = QJsonDocument::fromJson(page).object().value("content").toArray();
            for (const QJsonValue &ticket : content)
                tickets.append(ReportTicket::fromJson(ticket.toObject(), now));
        }
        benchmark::DoNotOptimize(tickets.size());
    }
}
BENCHMARK(BM_ReportDecodeThroughQJsonDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReportAggregateOnly(benchmark::State &state)
{
    const QList<QByteArray> pages = listingPages();
    const QList<Product> products = catalogue();
    // Decoded once, before timing, so each iteration aggregates the same ticket list.
    QList<ReportTicket> tickets;
    for (const QByteArray &page : pages)
        tickets.append(ReportService::readPage(page, QDateTime::currentDateTime()).tickets);
    for (auto _ : state) {
        const SalesReport report = SalesReport::build(tickets, products);
        benchmark::DoNotOptimize(report.total);
    }
}
BENCHMARK(BM_ReportAggregateOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Supplies main. No Qt application object is created for these benchmarks.
BENCHMARK_MAIN();
