#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class AuthHttpClient;

// The payment methods offered when charging. The last list with a usable name is kept for
// the whole run, so a failing or empty answer falls back to it, or to the default list.
class MetodoPagoService
{
public:
    MetodoPagoService();
    explicit MetodoPagoService(AuthHttpClient &client);

    // GET /api/payment-methods: the "methodName" of each method in the service's order,
    // without blanks and without "stripe" (any case). Never fails.
    QCoro::Task<QList<QString>> list();

    // "Efectivo", "Tarjeta", "Bizum", "Transferencia bancaria".
    static QList<QString> defaultMetodos();
    // The last good list of the run, or none.
    static std::optional<QList<QString>> cachedMetodos();
    static void resetForTests();

    // The picker's order: every name equal to "efectivo" (any case) first, the others
    // keeping their order.
    static QList<QString> efectivoPrimero(const QList<QString> &names);

private:
    AuthHttpClient &_client;
};
