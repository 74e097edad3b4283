#pragma once

#include "models/invoiceseries.h"
#include "models/product.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>

#include <functional>
#include <optional>

class AuthHttpClient;

// The catalogue and what charging needs around a ticket: the ticket series of this till,
// the fixed ticket VAT rate and the ticket PDF. Holds nothing but the shared client; the
// picture cache and the fixed VAT rate are process-wide and outlive every instance.
class ComanderaService
{
public:
    static inline const QString kProductsFailed =
        QStringLiteral("No se pudieron cargar los artículos. Comprueba tu conexión e inténtalo de nuevo.");
    static inline const QString kSeriesFailed = QStringLiteral("No se pudieron cargar las series de ticket.");
    static inline const QString kNoTicketSeries =
        QStringLiteral("No hay series de tipo Ticket configuradas en Duzorodo. Crea una desde el TPV web.");
    static constexpr int kPageSize = 100;

    ComanderaService();
    explicit ComanderaService(AuthHttpClient &client);

    // Active products in the order received. GET /api/products page by page (size 100),
    // one page after the other; a page that is not 200 fails the whole load.
    QCoro::Task<QList<Product>> getAllProducts();
    // The same load, also handing each page's active products to `alLlegar` as soon as the
    // page is read, so a screen can show them before the last page arrives. The result and
    // its failure are those of getAllProducts(): what earlier pages gave is only a preview.
    using PaginaLlegada = std::function<void(const QList<Product> &productosDeLaPagina)>;
    QCoro::Task<QList<Product>> getAllProducts(PaginaLlegada alLlegar);

    // GET /api/products/{id}/image: the bytes on 200 with a body, else none. Never fails.
    QCoro::Task<std::optional<QByteArray>> getProductImage(qint64 productId);
    // What a product tile shows: the cached bytes when there are any, else a fetch whose
    // bytes, when it gives some, are cached for the rest of the run. Never fails.
    QCoro::Task<std::optional<QByteArray>> loadProductImage(qint64 productId);

    // The series to issue tickets with on this till: the current terminal's series when it
    // is listed, else the first whose name holds "comandera" or "tpv", else the first.
    QCoro::Task<InvoiceSeriesLite> getTicketSeries();
    // Every ticket series (an empty list is valid).
    QCoro::Task<QList<InvoiceSeriesLite>> listTicketSeries();

    // Reads the fixed ticket VAT rate into ivaFijoTicket() and returns it. Never fails: on
    // any problem the value stays as it was.
    QCoro::Task<std::optional<double>> loadIvaFijoTicket();

    // GET /api/tickets/{id}/pdf: the PDF bytes.
    QCoro::Task<QByteArray> getTicketPdf(qint64 ticketId);

    // Process-wide values.
    static std::optional<double> ivaFijoTicket();
    static std::optional<QByteArray> cachedProductImage(qint64 productId);
    static void cacheProductImage(qint64 productId, const QByteArray &bytes);
    // A product's picture changed: the next load asks the back office again.
    static void forgetProductImage(qint64 productId);
    // Forgets the fixed VAT rate and every cached picture.
    static void resetForTests();

    // One catalogue page as the back office sends it: its active products, in order, and
    // "totalPages" (1 when missing or null).
    struct ProductsPage
    {
        QList<Product> activeProducts;
        qint64 totalPages = 1;
    };
    // Throws DecodeError when the body or one of its products has the wrong shape.
    static ProductsPage readProductsPage(const QByteArray &body);
    // The path of one catalogue page.
    static QString productsPagePath(int page);

private:
    AuthHttpClient &_client;
};
