#pragma once

#include "flows/roundflow.h"
#include "flows/tablesoverview.h"
#include "flows/userrights.h"
#include "models/carrito.h"
#include "models/category.h"
#include "models/product.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// A product typed by hand, as a person filled it in.
struct ManualProductInput
{
    QString name;
    // Before VAT, as typed; read by the one amount parser.
    QString typedBase;
    int vatRate = 21;
    QString note;
};

// What the person is told after an action: its text, and whether it reads as an error.
struct Notice
{
    QString text;
    bool error = false;
};

// Taking an order at the till: the cart, the table it goes to, the premises' tables, this
// terminal's cash and what the person may do here, with the rules that decide them. No widgets:
// the comandera gathers input, calls it and shows what it says.
class OrderTaking
{
public:
    // The VAT rates a product typed by hand may carry, and the one offered first.
    static inline const QList<int> kManualVatRates{0, 4, 10, 21};
    static constexpr int kManualVatDefault = 21;

    // The entries of the comandera's "Más opciones" menu, in order.
    static inline const QString kMenuTerminal = QStringLiteral("tpv");
    static inline const QString kMenuCloseCash = QStringLiteral("caja");
    static inline const QString kMenuView = QStringLiteral("vista");
    static inline const QString kMenuDesign = QStringLiteral("diseno");
    static inline const QString kMenuPrinters = QStringLiteral("impresoras");

    OrderTaking();

    // ---- the cart
    const Carrito &cart() const { return _cart; }
    void add(const Product &product, const std::optional<Product> &mix = std::nullopt);
    void removeOneOf(qint64 productId);
    void increase(qint64 key);
    void decrease(qint64 key);
    void removeLine(qint64 key);
    void setNote(qint64 key, const QString &note);
    void clearCart();

    // The products a product may be mixed with: those of the family its own family combines
    // with, in catalogue order. Empty when it is served alone.
    static QList<Product> mixCandidates(const Product &product, const QList<Product> &catalogue);
    // The families the catalogue's products belong to, by name.
    static QList<ProductCategory> familiesOf(const QList<Product> &catalogue);

    // Why the input cannot make a line (a name, and a base above zero that reads as money, at
    // one of kManualVatRates); none when it can.
    static std::optional<QString> manualProblem(const ManualProductInput &input);
    // A line of its own under a new negative id (never a catalogue product's), priced from its
    // base and rate; false, and nothing added, when manualProblem() has a reason.
    bool addManual(const ManualProductInput &input);

    // ---- the table the cart goes to
    std::optional<qint64> tableId() const { return _tableId; }
    std::optional<QString> tableName() const { return _tableName; }
    void selectTable(qint64 id, const QString &name);
    // Selects `id` as the overview names it; false when it is not there.
    bool selectTable(qint64 id);
    void releaseTable();
    // The order on `from` went to `to`: a selection of `from` follows it.
    void tableMoved(qint64 from, const TpvTable &to);

    const TablesOverview &overview() const { return _overview; }
    void setOverview(TablesOverview overview) { _overview = std::move(overview); }

    // ---- sending
    // Sends the cart as a round to the selected table; `onSaved` runs once the back office holds
    // it. The flow outlives this model while it prints.
    QCoro::Task<RoundResult> sendRound(std::function<void()> onSaved);
    RoundFlow &rounds() { return *_rounds; }
    // What sending a round to `tableName` gave, as the person is told it.
    static Notice roundNotice(const RoundResult &round, const QString &tableName);
    // What a print-only retry of pending kitchen tickets gave.
    static Notice retryNotice(const KitchenRetryResult &retry);
    // A table charged as ticket `ticketId`; `printProblem` when its ticket did not print.
    // `unsentUnits` stayed in the cart: they were not charged, and the notice says so.
    static Notice chargeNotice(const QString &tableName, qint64 ticketId,
                               const std::optional<QString> &printProblem, int unsentUnits);

    // ---- this terminal's cash
    // Open, closed, or not known yet.
    std::optional<bool> cashOpen() const { return _cashOpen; }
    bool cashClosed() const { return _cashOpen == false; }
    // Whether the current terminal's cash is open, as the back office says; none when it
    // could not be read.
    static QCoro::Task<std::optional<bool>> readCashOpen();
    // An answer read for terminal `askedFor`. Dropped (false) when the current terminal is no
    // longer that one. A known answer is taken; an unknown one counts as open until the back
    // office has said otherwise, so a till that cannot reach it keeps selling.
    bool cashAnswered(std::optional<qint64> askedFor, std::optional<bool> open);
    // The terminal changed: nothing is known about its cash.
    void forgetCash() { _cashOpen.reset(); }

    // ---- what the person may do here
    // The "Más opciones" entries for `rights` with `activeTerminals` terminals in use.
    QStringList menu(const UserRights &rights, int activeTerminals) const;

private:
    Carrito _cart;
    int _manualCounter = 0;
    std::optional<qint64> _tableId;
    std::optional<QString> _tableName;
    TablesOverview _overview;
    std::optional<bool> _cashOpen;
    // Shared: a saved round's tickets print even if the screen and this model go meanwhile.
    std::shared_ptr<RoundFlow> _rounds;
};
