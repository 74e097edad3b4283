/*
 * Talks to the back office for the till's catalogue, product pictures, ticket series, fixed ticket
 * VAT rate and ticket PDFs. Catalogue pages are fetched one after another and decoded by
 * readProductsPage. Pictures pass through a process-wide cache that loadProductImage fills only on
 * success. Choosing a ticket series uses TpvTerminalService's singleton, which is asked for its
 * terminals first when it knows none. The fixed VAT rate sits in a process-wide optional that
 * loadIvaFijoTicket overwrites after a 200 reply and ivaFijoTicket reads.
 */
#include "services/comanderaservice.h"

#include "core/errors.h"
#include "core/json.h"
#include "services/authhttpclient.h"
#include "services/recordreplies.h"
#include "services/tpvterminalservice.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>

namespace {

// Both series reads use this one path with the TICKET type query.
const QString kTicketSeriesPath = QStringLiteral("/api/invoice-series?type=TICKET");

// Process-wide: pictures by product id (added on success only, never removed) and the
// fixed ticket VAT rate.
QHash<qint64, QByteArray> &productImageCache()
{
    static QHash<qint64, QByteArray> cache;
    return cache;
}

std::optional<double> &ivaFijo()
{
    static std::optional<double> rate;
    return rate;
}

// Returns the first series, in list order, whose name contains either word in any case. The
// pointer points into `series` and is valid only while that list lives.
const InvoiceSeriesLite *seriesNamed(const QList<InvoiceSeriesLite> &series)
{
    for (const InvoiceSeriesLite &candidate : series) {
        if (candidate.name.contains(QStringLiteral("comandera"), Qt::CaseInsensitive) ||
            candidate.name.contains(QStringLiteral("tpv"), Qt::CaseInsensitive))
            return &candidate;
    }
    return nullptr;
}

} // namespace

ComanderaService::ComanderaService() : ComanderaService(AuthHttpClient::instance()) {}

ComanderaService::ComanderaService(AuthHttpClient &client) : _client(client) {}

QString ComanderaService::productsPagePath(int page)
{
    // getAllProducts numbers pages from 0, so page 2 gives /api/products?page=2&size=100.
    return QStringLiteral("/api/products?page=%1&size=%2").arg(page).arg(kPageSize);
}

ComanderaService::ProductsPage ComanderaService::readProductsPage(const QByteArray &body)
{
    const JsonReader reader = JsonReader::fromBody(body);
    ProductsPage page;
    const QJsonArray content = reader.array(QStringLiteral("content"));
    page.activeProducts.reserve(content.size());
    for (const QJsonValue &value : content) {
        // One non-object entry rejects the whole page, even when the other entries are fine.
        if (!value.isObject())
            throw DecodeError::wrongType(QStringLiteral("content"), QStringLiteral("una lista de objetos"));
        Product product = Product::fromJson(value.toObject());
        // Inactive products are still decoded, so a malformed inactive one throws too; they are
        // just not kept.
        if (product.active)
            page.activeProducts.append(std::move(product));
    }
    // A missing or null totalPages means a single page, which ends the load after this one.
    page.totalPages = reader.integer(QStringLiteral("totalPages"), 1);
    return page;
}

QCoro::Task<QList<Product>> ComanderaService::getAllProducts()
{
    // An empty PaginaLlegada means no callback for each page.
    return getAllProducts(PaginaLlegada());
}

QCoro::Task<QList<Product>> ComanderaService::getAllProducts(PaginaLlegada alLlegar)
{
    QList<Product> products;
    int page = 0;
    // Each pass uses the totalPages of the page just read, so the last reply decides when to stop.
    // With totalPages 3, pages 0, 1 and 2 are requested; with 0 or 1, only page 0 is.
    while (true) {
        const HttpResponse response = co_await _client.request(QStringLiteral("GET"), productsPagePath(page));
        // Products gathered so far are dropped, but the callback has already seen the earlier
        // pages.
        if (response.statusCode != 200)
            throw ServiceError(kProductsFailed);
        const ProductsPage read = readProductsPage(response.rawBody);
        products.append(read.activeProducts);
        // The callback runs before the next request is sent, so a screen can draw one page while
        // the next one loads.
        if (alLlegar)
            alLlegar(read.activeProducts);
        ++page;
        if (page >= read.totalPages)
            co_return products;
    }
}

QCoro::Task<std::optional<QByteArray>> ComanderaService::getProductImage(qint64 productId)
{
    try {
        const HttpResponse response = co_await _client.request(
            QStringLiteral("GET"), QStringLiteral("/api/products/%1/image").arg(productId));
        // A 200 with an empty body counts as no picture, as any other status does; only thrown
        // errors are logged.
        if (response.statusCode == 200 && !response.rawBody.isEmpty())
            co_return response.rawBody;
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("[COMANDERA] getProductImage(%1) error: %2")
                                  .arg(productId)
                                  .arg(displayMessage(error));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> ComanderaService::loadProductImage(qint64 productId)
{
    // A cache hit makes no request at all.
    if (auto cached = cachedProductImage(productId))
        co_return cached;
    auto bytes = co_await getProductImage(productId);
    // A failed or empty fetch is not cached, so the next call asks the back office again.
    if (bytes)
        cacheProductImage(productId, *bytes);
    co_return bytes;
}

std::optional<QByteArray> ComanderaService::cachedProductImage(qint64 productId)
{
    const auto found = productImageCache().constFind(productId);
    if (found == productImageCache().constEnd())
        return std::nullopt;
    return *found;
}

void ComanderaService::cacheProductImage(qint64 productId, const QByteArray &bytes)
{
    productImageCache().insert(productId, bytes);
}

void ComanderaService::forgetProductImage(qint64 productId)
{
    productImageCache().remove(productId);
}

std::optional<double> ComanderaService::ivaFijoTicket()
{
    return ivaFijo();
}

void ComanderaService::resetForTests()
{
    // Clears both process-wide values, so each test starts with no cached pictures and no rate.
    productImageCache().clear();
    ivaFijo().reset();
}

QCoro::Task<QList<InvoiceSeriesLite>> ComanderaService::listTicketSeries()
{
    // Unlike getTicketSeries, an empty list is returned here rather than refused.
    const HttpResponse response = co_await _client.request(QStringLiteral("GET"), kTicketSeriesPath);
    if (response.statusCode != 200)
        throw ServiceError(kSeriesFailed);
    co_return RecordReplies::list<InvoiceSeriesLite>(response.rawBody);
}

QCoro::Task<InvoiceSeriesLite> ComanderaService::getTicketSeries()
{
    const HttpResponse response = co_await _client.request(QStringLiteral("GET"), kTicketSeriesPath);
    if (response.statusCode != 200)
        throw ServiceError(kSeriesFailed);
    // The body is parsed here rather than handed straight to RecordReplies, so an empty array can
    // be told apart and reported as kNoTicketSeries.
    const QJsonArray array = JsonReader::parseArray(response.rawBody);
    if (array.isEmpty())
        throw ServiceError(kNoTicketSeries);
    const QList<InvoiceSeriesLite> series = RecordReplies::list<InvoiceSeriesLite>(array);

    TpvTerminalService &terminals = TpvTerminalService::instance();
    // Terminals are fetched only when the singleton holds none. If that fetch fails, the lookup
    // below works with whatever currentTerminal() then gives.
    if (terminals.terminals().isEmpty()) {
        try {
            co_await terminals.list();
        } catch (const std::exception &) {
            // Without terminals the choice falls back to the series' names.
        }
    }
    // The terminal's series wins only when its id is among the listed series. A terminal pointing
    // at series 9 that the list lacks falls through to the name match.
    if (const auto terminal = terminals.currentTerminal(); terminal && terminal->ticketSeriesId) {
        for (const InvoiceSeriesLite &candidate : series) {
            if (candidate.id == *terminal->ticketSeriesId)
                co_return candidate;
        }
    }
    if (const InvoiceSeriesLite *named = seriesNamed(series))
        co_return *named;
    co_return series.first();
}

QCoro::Task<std::optional<double>> ComanderaService::loadIvaFijoTicket()
{
    try {
        const HttpResponse response = co_await _client.request(
            QStringLiteral("GET"), QStringLiteral("/api/settings/document-tax-preferences"));
        // Any status but 200 leaves the rate loaded earlier untouched.
        if (response.statusCode != 200)
            co_return std::optional<double>(ivaFijo());
        std::optional<double> rate;
        // Only the first entry whose documentType is TICKET is read, and entries after it are not
        // examined. A non-object entry before it throws DecodeError.
        for (const QJsonValue &value : JsonReader::parseArray(response.rawBody)) {
            if (!value.isObject())
                throw DecodeError::notAnObject();
            const JsonReader preference(value.toObject());
            if (preference.optionalText(QStringLiteral("documentType")) != QStringLiteral("TICKET"))
                continue;
            if (const auto selected = preference.optionalObject(QStringLiteral("selectedTaxType")))
                rate = JsonReader(*selected).optionalNumber(QStringLiteral("rate"));
            break;
        }
        // Written only after a 200 and a completed scan. No TICKET entry, or one without a rate,
        // clears a rate loaded earlier.
        ivaFijo() = rate;
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("[COMANDERA] loadIvaFijoTicket error: ") + displayMessage(error);
    }
    co_return std::optional<double>(ivaFijo());
}

QCoro::Task<QByteArray> ComanderaService::getTicketPdf(qint64 ticketId)
{
    const HttpResponse response =
        co_await _client.request(QStringLiteral("GET"), QStringLiteral("/api/tickets/%1/pdf").arg(ticketId));
    // Unlike the other failures, this message names the ticket id.
    if (response.statusCode != 200)
        throw ServiceError(QStringLiteral("No se pudo descargar el ticket #%1.").arg(ticketId));
    co_return response.rawBody;
}
