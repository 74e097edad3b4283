/*
 * Measures how fast ComanderaService::readProductsPage turns a full paged catalogue into products.
 * cataloguePages builds every page body once, before timing starts, as compact JSON in the paged
 * shape (content, totalPages, totalElements, number, size). BM_DecodeCatalogue5000 then decodes
 * all pages on each iteration and keeps only each page's activeProducts. It reports the kept count
 * alongside the raw byte and item rates.
 */
#include "services/comanderaservice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

constexpr int kPages = 50;
// Tied to the service's page size, so each generated page is exactly as full as the decoder
// expects and kPages * kPerPage is the whole catalogue.
constexpr int kPerPage = ComanderaService::kPageSize;

// 50 pages of 100 products as the back office sends them: every product with its tax type
// and family embedded, some with a picture, a barcode or a description, one in twenty inactive.
QList<QByteArray> cataloguePages()
{
    // Family 3 carries the combination fields (allowCombination, combineWithCategoryId), so the
    // decoder also meets families with more than the basic keys.
    const QList<QJsonObject> families{
        {{"id", 1},
         {"name", "Cervezas"},
         {"color", "#F59E0B"},
         {"quickNotes", QJsonArray{"sin espuma", "en jarra"}}},
        {{"id", 2},
         {"name", "Refrescos"},
         {"color", "#0EA5E9"},
         {"quickNotes", QJsonArray{"con hielo", "sin hielo"}}},
        {{"id", 3},
         {"name", "Combinados"},
         {"color", "#7C3AED"},
         {"allowCombination", true},
         {"combineWithCategoryId", 2},
         {"quickNotes", QJsonArray{"poco hielo", "con limón", "copa balón"}}},
        {{"id", 4},
         {"name", "Tapas"},
         {"color", "#DC2626"},
         {"quickNotes", QJsonArray{"sin gluten", "para compartir"}}},
    };
    const QList<QJsonObject> taxes{{{"id", 1}, {"name", "IVA 10"}, {"rate", 10}},
                                   {{"id", 2}, {"name", "IVA 21"}, {"rate", 21}}};
    QList<QByteArray> pages;
    for (int page = 0; page < kPages; ++page) {
        QJsonArray content;
        for (int i = 0; i < kPerPage; ++i) {
            // Ids run on across pages without repeating and start at 1: page 2, i 0 gives 2 *
            // kPerPage + 1.
            const int id = page * kPerPage + i + 1;
            // Alternates tax types by parity: odd ids take taxes[1] (rate 21), even ids take
            // taxes[0] (rate 10).
            const QJsonObject &tax = taxes.at(id % taxes.size());
            // Price steps through 37 values of 0.35 from 1.0. For id 40: 40 % 37 = 3 gives 2.05,
            // and the even id takes rate 10, so pvp is 2.255.
            const double price = 1.0 + (id % 37) * 0.35;
            // Ids divisible by 20 are inactive, 5 in every 100. Ids not divisible by 3 get
            // imagePath as an empty string, not a missing key.
            QJsonObject product{
                {"id", id},
                {"name", QStringLiteral("Producto de la carta nº %1").arg(id)},
                {"price", price},
                {"pvp", price * (1 + tax.value("rate").toDouble() / 100)},
                {"taxType", tax},
                {"category", families.at(id % families.size())},
                {"active", id % 20 != 0},
                {"stock", id % 50},
                {"typeService", false},
                {"imagePath", id % 3 == 0 ? QStringLiteral("products/%1.png").arg(id) : QString()},
                {"inUse", id % 2 == 0}};
            if (id % 4 == 0)
                product.insert("description", QStringLiteral("Elaboración casera con producto de temporada"));
            // Barcode is "84" plus the id zero-padded to 11 digits: id 5 gives "8400000000005".
            if (id % 5 == 0)
                product.insert("barcode", QStringLiteral("84%1").arg(id, 11, 10, QLatin1Char('0')));
            content.append(product);
        }
        pages.append(QJsonDocument(QJsonObject{{"content", content},
                                               {"totalPages", kPages},
                                               {"totalElements", kPages * kPerPage},
                                               {"number", page},
                                               {"size", kPerPage}})
                         .toJson(QJsonDocument::Compact));
    }
    return pages;
}

// What getAllProducts does with the bodies of a 5,000-product catalogue once they arrived.
void BM_DecodeCatalogue5000(benchmark::State &state)
{
    // Built outside the timed loop so only decoding is measured; bytes is summed once for the
    // throughput counters.
    const QList<QByteArray> pages = cataloguePages();
    qint64 bytes = 0;
    for (const QByteArray &page : pages)
        bytes += page.size();
    qsizetype kept = 0;
    for (auto _ : state) {
        // A fresh list each iteration, so appends never pile up across iterations.
        QList<Product> products;
        for (const QByteArray &page : pages)
            products.append(ComanderaService::readProductsPage(page).activeProducts);
        kept = products.size();
        benchmark::DoNotOptimize(products.data());
    }
    state.counters["products"] = static_cast<double>(kept);
    state.counters["json_bytes"] = static_cast<double>(bytes);
    // Items count every product decoded, inactive ones included, while the products counter shows
    // only those kept.
    state.SetItemsProcessed(state.iterations() * kPages * kPerPage);
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_DecodeCatalogue5000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
