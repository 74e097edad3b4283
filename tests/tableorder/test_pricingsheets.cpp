// The split-bill sheet and the ticket preview show the figures of the table of awkward
// orders the back office's tests read too (tests/data/pricing-cases.json).

#include "core/formats.h"
#include "models/pricing.h"
#include "screens/ticketpreviewscreen.h"
#include "theme/apptheme.h"
#include "widgets/divisioncuenta.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

// Checks the figures two screens show against cases read from the JSON file named by
// PRICING_CASES, building the order lines from each case itself.
class TestPricingSheets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { applyAppTheme(*qApp); }
    void partsOfASplitBill();
    void previewOfSeveralRates();

private:
    QJsonObject sharedCase(const QString &name);
};

namespace {

// Line ids start at 100 and follow the list order, so a part's `line` index i is line id 100 + i.
// A price with includesVat becomes a net unit price: 12,10 at rate 21 gives 12,10 / 1,21 = 10.
QList<TpvOpenOrderLine> orderOf(const QJsonObject &testCase)
{
    QList<TpvOpenOrderLine> order;
    for (const QJsonValue &value : testCase.value(QStringLiteral("lines")).toArray()) {
        TpvOpenOrderLine line;
        line.id = 100 + order.size();
        line.description = value[QStringLiteral("description")].toString();
        line.quantity = value[QStringLiteral("quantity")].toInteger();
        const double price = value[QStringLiteral("price")].toDouble();
        line.vatRate = value[QStringLiteral("rate")].toDouble();
        line.unitPrice =
            value[QStringLiteral("includesVat")].toBool() ? price / (1.0 + line.vatRate / 100.0) : price;
        order.append(line);
    }
    return order;
}

// A missing label yields a placeholder naming it, so a QCOMPARE failure says which label was
// absent instead of dereferencing null.
QString text(const QWidget &parent, const QString &name)
{
    const auto *label = parent.findChild<QLabel *>(name);
    return label ? label->text() : QStringLiteral("<falta %1>").arg(name);
}

} // namespace

// An empty object means the file could not be opened, isn't the expected shape, or has no case of
// that name; each test turns that into a failure with QVERIFY.
QJsonObject TestPricingSheets::sharedCase(const QString &name)
{
    QFile file(QStringLiteral(PRICING_CASES));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QJsonValue &value :
         QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("cases")).toArray()) {
        if (value[QStringLiteral("name")].toString() == name)
            return value.toObject();
    }
    return {};
}

void TestPricingSheets::partsOfASplitBill()
{
    const QJsonObject testCase = sharedCase(QStringLiteral("a split bill in three parts"));
    QVERIFY(!testCase.isEmpty());
    QList<TpvOpenOrderLine> order = orderOf(testCase);
    qint64 charged = 0;
    // Each part is chosen on the sheet from what is left on the table, as the till does.
    for (const QJsonValue &ticket : testCase.value(QStringLiteral("tickets")).toArray()) {
        // Only lines with units still unpaid are offered, because each earlier ticket lowered
        // line.quantity below.
        QList<TpvOpenOrderLine> left;
        for (const TpvOpenOrderLine &line : std::as_const(order)) {
            if (line.quantity > 0)
                left.append(line);
        }
        SeleccionLineas sheet(QStringLiteral("Cobrar esto"), left, std::nullopt);
        for (const QJsonValue &part : ticket[QStringLiteral("charge")].toArray()) {
            // The part's index points into the full order, not into `left`, so ids stay fixed
            // across tickets.
            TpvOpenOrderLine &line = order[part[QStringLiteral("line")].toInt()];
            const qint64 units = part[QStringLiteral("units")].toInteger();
            sheet.poner(line.id, units);
            // Lowered after poner so the next ticket's sheet offers only what remains.
            line.quantity -= units;
        }
        const qint64 total = ticket[QStringLiteral("total")].toInteger();
        // Compared in whole cents, so float rounding in the sheet's total can't make equal amounts
        // differ.
        QCOMPARE(Pricing::cents(sheet.total()), total);
        QCOMPARE(text(sheet, QStringLiteral("totalSeleccion")), Formats::money(Pricing::euros(total)));
        charged += total;
    }
    // The parts must add up to the whole order, so no cent is lost or gained by splitting.
    QCOMPARE(charged, testCase.value(QStringLiteral("whole")).toInteger());
}

void TestPricingSheets::previewOfSeveralRates()
{
    const QJsonObject testCase = sharedCase(QStringLiteral("several rates in one ticket"));
    QVERIFY(!testCase.isEmpty());
    const QList<TpvOpenOrderLine> order = orderOf(testCase);
    QList<TicketPreviewLine> lines;
    // Each line's amount and the total are computed with the same Pricing calls the application
    // uses, so the preview is fed figures, not the expected ones.
    for (const TpvOpenOrderLine &line : order)
        lines.append({line.description, line.quantity, line.unitPrice,
                      Pricing::euros(Pricing::lineCents(line, line.quantity, std::nullopt)), std::nullopt,
                      line.vatRate});
    TicketPreviewScreen screen(AppUser{}, lines, Pricing::euros(Pricing::orderCents(order, std::nullopt)),
                               std::nullopt);

    // Only the case's first ticket is checked.
    const QJsonObject ticket = testCase.value(QStringLiteral("tickets")).toArray().first().toObject();
    const QJsonArray amounts = ticket.value(QStringLiteral("amounts")).toArray();
    const auto paper = [](qint64 cents) { return Formats::paperMoney(Pricing::euros(cents)); };
    // Amounts are listed in line order, matching the label suffix index i.
    for (qsizetype i = 0; i < amounts.size(); ++i)
        QCOMPARE(text(screen, QStringLiteral("importeLineaTicket_%1").arg(i)),
                 paper(amounts.at(i).toInteger()));
    for (const QJsonValue &rate : ticket.value(QStringLiteral("byRate")).toArray()) {
        // The rate is cut to an integer for the label name, so 10.0 selects baseIva_10 and
        // cuotaIva_10.
        const QString percent = QString::number(rate[QStringLiteral("rate")].toInt());
        QCOMPARE(text(screen, QStringLiteral("baseIva_") + percent),
                 paper(rate[QStringLiteral("base")].toInteger()));
        QCOMPARE(text(screen, QStringLiteral("cuotaIva_") + percent),
                 paper(rate[QStringLiteral("tax")].toInteger()));
    }
    QCOMPARE(text(screen, QStringLiteral("totalTicket")),
             paper(ticket.value(QStringLiteral("total")).toInteger()));
}

QTEST_MAIN(TestPricingSheets)
#include "test_pricingsheets.moc"
