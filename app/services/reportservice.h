#pragma once

#include "models/product.h"
#include "models/salesreport.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QList>

#include <optional>

class AuthHttpClient;

// The sales of a period: the tickets listed by the back office, joined with the
// catalogue to name products and families, aggregated on this machine.
class ReportService
{
public:
    static inline const QString kLoadFailed =
        QStringLiteral("No se pudieron cargar las ventas. Comprueba tu conexión e inténtalo de nuevo.");
    static constexpr int kPageSize = 200;

    ReportService();
    explicit ReportService(AuthHttpClient &client);

    // Both dates inclusive. GET /api/tickets page after page (size 200) while the
    // catalogue is read at the same time; a failed catalogue still gives a report, with
    // lines named by their description and every family "Sin familia".
    QCoro::Task<SalesReport> load(QDate from, QDate to);

    // "/api/tickets?page=0&size=200&from=2026-03-01&to=2026-03-31"
    static QString pagePath(int page, QDate from, QDate to);

    struct TicketsPage
    {
        QList<ReportTicket> tickets;
        qint64 totalPages = 1;
    };
    // Reads one listing page; throws DecodeError. Tickets without a date take `now`.
    static TicketsPage readPage(const QByteArray &body, const QDateTime &now);
    // The two ways readPage goes. Straight from the bytes, for a page of the usual shape
    // (nothing for any other), at a fraction of the cost of QJsonDocument and its objects;
    // else through QJsonDocument, which reads what the straight way leaves or names the fault.
    static std::optional<TicketsPage> readUsualPage(const QByteArray &body, const QDateTime &now);
    static TicketsPage readAnyPage(const QByteArray &body, const QDateTime &now);

private:
    QCoro::Task<QList<ReportTicket>> _tickets(QDate from, QDate to);
    QCoro::Task<std::optional<QList<Product>>> _catalogue();

    AuthHttpClient &_client;
};
