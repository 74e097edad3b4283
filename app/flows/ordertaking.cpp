/*
 * Holds the state of taking an order on a till: the cart, the selected table, whether the cash
 * session is known to be open, and a RoundFlow that sends rounds. Cart edits pass straight to
 * Carrito. manualProblem() checks a typed product before addManual() builds it as a service
 * product with a fresh negative-side id. The static helpers word the notices after a round, a
 * kitchen retry or a charge, taking care over which failure takes precedence.
 */
#include "flows/ordertaking.h"

#include "core/errors.h"
#include "core/formats.h"
#include "models/pricing.h"
#include "services/cashsessionservice.h"
#include "services/tpvterminalservice.h"

#include <QDebug>
#include <QMap>

#include <algorithm>

// The RoundFlow is held by a shared pointer and created once for each OrderTaking.
OrderTaking::OrderTaking() : _rounds(std::make_shared<RoundFlow>()) {}

void OrderTaking::add(const Product &product, const std::optional<Product> &mix)
{
    _cart.anadir(product, mix);
}

void OrderTaking::removeOneOf(qint64 productId)
{
    _cart.quitarUnoDe(productId);
}

void OrderTaking::increase(qint64 key)
{
    _cart.sumar(key);
}

void OrderTaking::decrease(qint64 key)
{
    _cart.restar(key);
}

void OrderTaking::removeLine(qint64 key)
{
    _cart.quitar(key);
}

void OrderTaking::setNote(qint64 key, const QString &note)
{
    _cart.setNota(key, note);
}

void OrderTaking::clearCart()
{
    _cart.vaciar();
}

QList<Product> OrderTaking::mixCandidates(const Product &product, const QList<Product> &catalogue)
{
    const std::optional<ProductCategory> &family = product.category;
    // No candidates unless the product's family allows combining and names the category to combine
    // with.
    if (!family || !family->allowCombination || !family->combineWithCategoryId)
        return {};
    QList<Product> candidates;
    for (const Product &other : catalogue) {
        // Products without a category never match.
        if (other.category && other.category->id == *family->combineWithCategoryId)
            candidates.append(other);
    }
    return candidates;
}

QList<ProductCategory> OrderTaking::familiesOf(const QList<Product> &catalogue)
{
    // Keyed by id, so each family appears once; a later product's copy of a category replaces an
    // earlier one.
    QMap<qint64, ProductCategory> byId;
    for (const Product &product : catalogue) {
        if (product.category)
            byId.insert(product.category->id, *product.category);
    }
    QList<ProductCategory> families = byId.values();
    // Sorted by name; the stable sort keeps id order among families with equal names.
    std::stable_sort(families.begin(), families.end(),
                     [](const ProductCategory &a, const ProductCategory &b) { return a.name < b.name; });
    return families;
}

std::optional<QString> OrderTaking::manualProblem(const ManualProductInput &input)
{
    if (input.name.trimmed().isEmpty())
        return QStringLiteral("Escribe el nombre del producto.");
    const std::optional<double> base = Formats::parseAmount(input.typedBase);
    // The negated test also refuses a NaN value; "0" and "-3" are refused as well.
    if (!base || !(*base > 0))
        return QStringLiteral("Introduce una base imponible mayor que cero.");
    if (!kManualVatRates.contains(input.vatRate))
        return QStringLiteral("Elige un IVA de 0, 4, 10 o 21 %.");
    return std::nullopt;
}

bool OrderTaking::addManual(const ManualProductInput &input)
{
    if (manualProblem(input))
        return false;
    // manualProblem() has just accepted this text, so the parse yields a value.
    const double base = *Formats::parseAmount(input.typedBase);
    const double rate = input.vatRate;
    Product product;
    // The pre-decrement gives each manual product an id below the previous one, so manual ids
    // never repeat within this model.
    product.id = --_manualCounter;
    product.name = input.name.trimmed();
    product.price = base;
    product.pvp = Pricing::unitAmount(base, rate);
    product.taxRate = rate;
    product.active = true;
    product.stock = 0;
    product.typeService = true;
    product.hasImage = false;
    // A manual product always goes in as one unit.
    CarritoLinea line{product, 1, std::nullopt, std::nullopt};
    const QString note = input.note.trimmed();
    if (!note.isEmpty())
        line.note = note;
    _cart.anadirLinea(line);
    return true;
}

void OrderTaking::selectTable(qint64 id, const QString &name)
{
    _tableId = id;
    _tableName = name;
}

bool OrderTaking::selectTable(qint64 id)
{
    const std::optional<TpvTable> table = _overview.table(id);
    // A table that the overview does not list leaves the current selection unchanged.
    if (!table)
        return false;
    selectTable(table->id, table->name);
    return true;
}

void OrderTaking::releaseTable()
{
    _tableId.reset();
    _tableName.reset();
}

void OrderTaking::tableMoved(qint64 from, const TpvTable &to)
{
    // Only when the moved table is the selected one; with no table selected the comparison is
    // false.
    if (_tableId == from)
        selectTable(to.id, to.name);
}

QCoro::Task<RoundResult> OrderTaking::sendRound(std::function<void()> onSaved)
{
    // Not a coroutine of this model: the flow's own task is handed back, holding what it needs.
    return _rounds->send(_tableId.value_or(0), _tableName.value_or(QString()), _cart.lineas(),
                         std::move(onSaved));
}

QCoro::Task<std::optional<bool>> OrderTaking::readCashOpen()
{
    try {
        const std::optional<CashSession> session = co_await CashSessionService().getOpenSession();
        co_return session.has_value();
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("[COMANDERA] cash check: ") + displayMessage(error);
        // A failed check becomes "unknown" rather than an exception; cashAnswered() decides what
        // to do with it.
        co_return std::nullopt;
    }
}

bool OrderTaking::cashAnswered(std::optional<qint64> askedFor, std::optional<bool> open)
{
    // An answer for a terminal other than the current one is dropped and returns false.
    if (TpvTerminalService::instance().currentTerminalId() != askedFor)
        return false;
    // A known answer always wins. An unknown answer counts as open only when nothing was known
    // before; otherwise the earlier answer stays.
    if (open)
        _cashOpen = open;
    else if (!_cashOpen)
        _cashOpen = true;
    return true;
}

QStringList OrderTaking::menu(const UserRights &rights, int activeTerminals) const
{
    QStringList entries;
    if (activeTerminals > 1)
        entries.append(kMenuTerminal);
    // Hidden while the state is unknown or closed.
    if (_cashOpen == true && rights.manageCash)
        entries.append(kMenuCloseCash);
    entries.append(kMenuView);
    if (rights.designTickets)
        entries.append(kMenuDesign);
    if (rights.managePrinters)
        entries.append(kMenuPrinters);
    return entries;
}

namespace {
QString entreComillas(const QString &texto)
{
    return QStringLiteral("\"") + texto + QStringLiteral("\"");
}
} // namespace

Notice OrderTaking::roundNotice(const RoundResult &round, const QString &tableName)
{
    // A save error comes first, then a kitchen error, then a print problem. The first two set the
    // notice's flag; a print problem does not.
    if (round.saveError)
        return {*round.saveError, true};
    if (round.kitchenError)
        return {QStringLiteral("Pedido guardado, pero no se pudo enviar a cocina: ") + *round.kitchenError,
                true};
    if (round.print.problem)
        return {QStringLiteral("Pedido guardado, pero no se pudo imprimir: ") + *round.print.problem};
    return {QStringLiteral("Ticket enviado a ") + entreComillas(tableName) + QStringLiteral(".")};
}

Notice OrderTaking::retryNotice(const KitchenRetryResult &retry)
{
    if (!retry.reasons.isEmpty())
        return {QStringLiteral("No se pudo imprimir la comanda: ") + retry.reasons.join(QLatin1Char('\n')),
                true};
    // Exactly one attempt names its reference; any other count gets the general text.
    if (retry.attempted == 1)
        return {QStringLiteral("Comanda de ") + retry.reference + QStringLiteral(" impresa.")};
    return {QStringLiteral("Comandas pendientes impresas.")};
}

Notice OrderTaking::chargeNotice(const QString &tableName, qint64 ticketId,
                                 const std::optional<QString> &printProblem, int unsentUnits)
{
    // Example: 3 gives " El carrito conserva 3 unidades sin enviar."; 0 adds nothing.
    const QString pendiente =
        unsentUnits == 0   ? QString()
        : unsentUnits == 1 ? QStringLiteral(" El carrito conserva 1 unidad sin enviar.")
                           : QStringLiteral(" El carrito conserva %1 unidades sin enviar.").arg(unsentUnits);
    if (!printProblem)
        return {entreComillas(tableName) + QStringLiteral(" cobrada. Ticket #%1 impreso.").arg(ticketId) +
                pendiente};
    return {entreComillas(tableName) +
            QStringLiteral(" cobrada (ticket #%1), pero no se pudo imprimir: ").arg(ticketId) +
            *printProblem + pendiente};
}
