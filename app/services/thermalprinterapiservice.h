#pragma once

#include "models/category.h"
#include "models/thermalprinter.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

class AuthHttpClient;
struct HttpResponse;

// The printers registered on the back office, and the families they can be given.
// Holds nothing but the shared client. Failures throw ServiceError with the operation's
// Spanish text (for create and update, the server's message when it sends one);
// unexpected bodies throw DecodeError.
class ThermalPrinterApiService
{
public:
    ThermalPrinterApiService();
    explicit ThermalPrinterApiService(AuthHttpClient &client);

    // GET /api/thermal-printers (200), in the order the back office sends them.
    QCoro::Task<QList<ThermalPrinter>> list();
    // POST /api/thermal-printers (200 or 201).
    QCoro::Task<ThermalPrinter> create(ThermalPrinterPayload payload);
    // PUT /api/thermal-printers/{id} (200).
    QCoro::Task<ThermalPrinter> update(qint64 id, ThermalPrinterPayload payload);
    // DELETE /api/thermal-printers/{id} (204 or 200). Named `remove`: `delete` is a keyword.
    QCoro::Task<void> remove(qint64 id);
    // PATCH /api/thermal-printers/{id}/set-default (200). Reload the list afterwards: the
    // back office decides which printer stays the default.
    QCoro::Task<ThermalPrinter> setDefault(qint64 id);
    // GET /api/categories (200).
    QCoro::Task<QList<ProductCategory>> listCategories();

    // The server's message of a failed create or update: "message" when it is a text, else,
    // when "message" is absent or null, "detail" when it is a text; none otherwise.
    static std::optional<QString> _errorMessage(const HttpResponse &response);

private:
    AuthHttpClient &_client;
};
