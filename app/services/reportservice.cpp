/*
 * Loads a period's sales by fetching the ticket listing page by page through the shared client
 * while the product catalogue is fetched alongside, then hands both to SalesReport::build. Each
 * page body is first read by a streaming cursor straight from the bytes. When that pass gives
 * nothing, readAnyPage parses the body again through JsonReader and either accepts it or throws a
 * DecodeError. A catalogue failure is logged and turned into an empty optional. A ticket failure
 * is rethrown only after the catalogue task has been awaited.
 */
#include "services/reportservice.h"

#include "core/errors.h"
#include "core/json.h"
#include "core/jsoncursor.h"
#include "services/authhttpclient.h"
#include "services/comanderaservice.h"

#include <QDebug>
#include <QJsonArray>

#include <exception>

namespace {

// Zero-pads each part, so 1 March 2026 becomes "2026-03-01", the form the from and to query
// parameters take.
QString isoDay(QDate date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

} // namespace

ReportService::ReportService() : ReportService(AuthHttpClient::instance()) {}

ReportService::ReportService(AuthHttpClient &client) : _client(client) {}

QString ReportService::pagePath(int page, QDate from, QDate to)
{
    return QStringLiteral("/api/tickets?page=%1&size=%2&from=%3&to=%4")
        .arg(page)
        .arg(kPageSize)
        .arg(isoDay(from), isoDay(to));
}

std::optional<ReportService::TicketsPage> ReportService::readUsualPage(const QByteArray &body,
                                                                       const QDateTime &now)
{
    JsonCursor json(body);
    // A body whose top level is not an object gets no fast answer, and readPage falls back to
    // readAnyPage.
    if (json.peek() != JsonCursor::Type::Object || !json.enterObject())
        return std::nullopt;
    TicketsPage page;
    // Missing or null: one page.
    double totalPages = 1;
    QByteArrayView key;
    while (json.nextKey(key)) {
        bool read = false;
        if (key == "content") {
            // Cleared first, so a repeated "content" key keeps only its last list instead of
            // joining both.
            page.tickets.clear();
            const JsonCursor::Type type = json.peek();
            if (type == JsonCursor::Type::Null) {
                read = json.readNull();
            } else if (type == JsonCursor::Type::Array && json.enterArray()) {
                page.tickets.reserve(kPageSize);
                while (json.nextItem()) {
                    std::optional<ReportTicket> ticket = ReportTicket::read(json, now);
                    // One ticket the cursor cannot read abandons the whole fast pass; readAnyPage
                    // then reads the page again from the start.
                    if (!ticket)
                        return std::nullopt;
                    page.tickets.append(std::move(*ticket));
                }
                // ok() confirms the cursor met no error while stepping through the items.
                read = json.ok();
            }
        } else if (key == "totalPages") {
            double number = 0;
            const JsonCursor::Type type = json.peek();
            if (type == JsonCursor::Type::Null) {
                totalPages = 1;
                read = json.readNull();
            } else if (type == JsonCursor::Type::Number && json.readNumber(number)) {
                totalPages = number;
                read = true;
            }
        } else {
            // Unknown keys are skipped, so extra fields in the reply do not force the slower path.
            read = json.skipValue();
        }
        if (!read)
            return std::nullopt;
    }
    // atEnd rejects bytes trailing after the closing brace.
    if (!json.ok() || !json.atEnd())
        return std::nullopt;
    // A count that isWholeNumber rejects is left to readAnyPage rather than cut down by the cast
    // below.
    if (!isWholeNumber(QJsonValue(totalPages)))
        return std::nullopt;
    page.totalPages = static_cast<qint64>(totalPages);
    return page;
}

ReportService::TicketsPage ReportService::readPage(const QByteArray &body, const QDateTime &now)
{
    if (std::optional<TicketsPage> page = readUsualPage(body, now))
        return std::move(*page);
    return readAnyPage(body, now);
}

ReportService::TicketsPage ReportService::readAnyPage(const QByteArray &body, const QDateTime &now)
{
    const JsonReader reader = JsonReader::fromBody(body);
    TicketsPage page;
    const QJsonArray content = reader.array(QStringLiteral("content"));
    page.tickets.reserve(content.size());
    for (const QJsonValue &value : content) {
        // A non-object element of "content" throws a DecodeError that names the field.
        if (!value.isObject())
            throw DecodeError::wrongType(QStringLiteral("content"), QStringLiteral("una lista de objetos"));
        page.tickets.append(ReportTicket::fromJson(value.toObject(), now));
    }
    page.totalPages = reader.integer(QStringLiteral("totalPages"), 1);
    return page;
}

QCoro::Task<QList<ReportTicket>> ReportService::_tickets(QDate from, QDate to)
{
    // Taken once, so undated tickets on every page get the same fallback time.
    const QDateTime now = QDateTime::currentDateTime();
    QList<ReportTicket> tickets;
    int page = 0;
    while (true) {
        const HttpResponse response =
            co_await _client.request(QStringLiteral("GET"), pagePath(page, from, to));
        // Any page other than 200 fails the whole load, and pages already gathered are dropped.
        if (response.statusCode != 200)
            throw ServiceError(kLoadFailed);
        TicketsPage read = readPage(response.rawBody, now);
        tickets.append(std::move(read.tickets));
        ++page;
        // The count comes from the latest page. With totalPages 3, pages 0, 1 and 2 are fetched
        // and the loop stops once page reaches 3; a count of 0 or 1 stops after page 0.
        if (page >= read.totalPages)
            co_return tickets;
    }
}

QCoro::Task<std::optional<QList<Product>>> ReportService::_catalogue()
{
    try {
        co_return co_await ComanderaService(_client).getAllProducts();
    } catch (const std::exception &error) {
        qDebug().noquote()
            << QStringLiteral("[INFORMES] catálogo no disponible: %1").arg(displayMessage(error));
    }
    co_return std::nullopt;
}

QCoro::Task<SalesReport> ReportService::load(QDate from, QDate to)
{
    // Both start now; the catalogue is awaited even when the listing fails, so nothing
    // is left running on behalf of a finished load.
    auto catalogue = _catalogue();
    auto listing = _tickets(from, to);
    std::optional<QList<ReportTicket>> tickets;
    std::exception_ptr failure;
    try {
        tickets = co_await std::move(listing);
    } catch (...) {
        // Held rather than rethrown at once, so the catalogue task is awaited before the error
        // propagates.
        failure = std::current_exception();
    }
    const std::optional<QList<Product>> products = co_await std::move(catalogue);
    if (failure)
        std::rethrow_exception(failure);
    // Reached only when failure is empty, which means tickets was assigned.
    co_return SalesReport::build(std::move(*tickets), products.value_or(QList<Product>()));
}
