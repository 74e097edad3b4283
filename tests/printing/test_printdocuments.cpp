/*
 * Checks the exact bytes that PrintDocuments produces for a kitchen ticket (comanda) and a
 * pre-bill (preCuenta) by comparing slices of the output with hand-built byte strings. Every
 * expected text run is preceded by kFsAndTable. Every document is built with the fixed moment
 * kMoment, so its date and time rows are the same on every run.
 */
#include "printing/printdocuments.h"
#include "printing/printingerrors.h"

#include <QTest>

namespace {

// QByteArray::fromHex skips characters that aren't hex digits, so the spaces in the literals only
// group the bytes for reading and add nothing.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// This sequence comes before each run of text in every expected slice below, so it is joined in
// wherever text starts.
const QByteArray kFsAndTable = hex("1c2e 1b7410");
const QDateTime kMoment(QDate(2025, 3, 5), QTime(14, 7));

// Builds one ordered line (2 × "Croquetas de jamón" with the note "sin salsa") for "Cocina" and
// "Mesa 5". The default layout capitalises text.
QByteArray example(PaperWidth paper, const ComandaLayout &layout = {})
{
    return PrintDocuments::comanda(
        paper, {TicketPrintDetail{QStringLiteral("Croquetas de jamón"), 2, QStringLiteral("sin salsa")}},
        QStringLiteral("Cocina"), QStringLiteral("Mesa 5"), std::nullopt, layout, kMoment);
}

} // namespace

// The exact bytes of the kitchen ticket where printers are sensitive to them; what the
// whole documents look like on paper is checked through the virtual printer.
class TestPrintDocuments : public QObject
{
    Q_OBJECT

private slots:
    void kitchenTicketStart();
    void headingAndTitle();
    void timeRowAndItemColumn();
    void quantityThatDoesNotFitContinues();
    void capitalsAreMadeBeforeEncoding();
    void preBillAmountAtTheRightEdge();
};

void TestPrintDocuments::kitchenTicketStart()
{
    // These eight bytes open the document, and headingAndTitle relies on that count when it reads
    // from offset 8.
    QVERIFY(example(PaperWidth::mm58).startsWith(hex("1b40 1b7410 1b6401")));
}

void TestPrintDocuments::headingAndTitle()
{
    const QByteArray heading = hex("1b240000 1b6131 1b4501 1d2111") + kFsAndTable + "COCINA\n";
    const QByteArray title = hex("1b240000 1d2100") + kFsAndTable + "COMANDA\n";
    // The heading starts at byte 8, right after the opening sequence, and the title follows it
    // with nothing between. "Cocina" comes out as "COCINA" because the default layout capitalises.
    QCOMPARE(example(PaperWidth::mm80).mid(8, heading.size() + title.size()), heading + title);
}

void TestPrintDocuments::timeRowAndItemColumn()
{
    const QByteArray document = example(PaperWidth::mm80);
    const QByteArray timeRow = hex("1b240000 1b6130 1b4500 1d2100") + kFsAndTable + "05/03/2025" +
                               hex("1b24b601 1b6132 1b4501") + kFsAndTable + "Hora: 14:07\n";
    // The date sits at the left as dd/MM/yyyy and "Hora: 14:07" is placed further along the same
    // row; both come from kMoment.
    QVERIFY(document.contains(timeRow));
    // Item rows: bold, double height; the name column starts at dot 95.
    const QByteArray itemRow = hex("1b240000 1b4501 1d2101") + kFsAndTable + "2x" + hex("1b245f00") +
                               kFsAndTable + "CROQUETAS DE JAM\xd3N\n";
    // \xd3 is the Latin-1 byte of Ó, so the name is capitalised as text first and only then
    // encoded, one byte per character.
    QVERIFY(document.contains(itemRow));
}

void TestPrintDocuments::quantityThatDoesNotFitContinues()
{
    ComandaLayout layout;
    layout.tamanoArticulos = TamanoArticulo::grande;
    // With grande items on 58 mm paper, "10x" is wider than the quantity column. The expected rows
    // put the overflow on a row of its own, with nothing after the name column's offset.
    const QByteArray document = PrintDocuments::comanda(
        PaperWidth::mm58, {TicketPrintDetail{QStringLiteral("Pan"), 10, std::nullopt}},
        QStringLiteral("Barra"), QStringLiteral("Mesa 1"), std::nullopt, layout, kMoment);
    // Two characters fit the quantity column at double width: "10" now, "x" on the next row.
    const QByteArray nameColumn = hex("1b243f00") + kFsAndTable;
    const QByteArray rows = hex("1b240000 1b4501 1d2111") + kFsAndTable + "10" + nameColumn + "PAN\n" +
                            hex("1b240000") + kFsAndTable + "x" + nameColumn + "\n";
    QVERIFY(document.contains(rows));
}

void TestPrintDocuments::capitalsAreMadeBeforeEncoding()
{
    // ÿ is Latin-1 but its capital Ÿ is not.
    const QList<TicketPrintDetail> lines{
        TicketPrintDetail{QStringLiteral("Crème brûlée ÿ"), 1, std::nullopt}};
    // With capitals off, the text is only encoded, so each accented letter, including ÿ, becomes
    // its single Latin-1 byte.
    ComandaLayout asTyped;
    asTyped.mayusculas = false;
    // \x65 is a plain "e" written as an escape, because after \xe9 a literal e would be read as
    // one more hex digit of the same escape.
    QVERIFY(PrintDocuments::comanda(PaperWidth::mm80, lines, QStringLiteral("Postres"),
                                    QStringLiteral("Mesa 2"), std::nullopt, asTyped, kMoment)
                .contains("Cr\xe8me br\xfbl\xe9\x65 \xff"));
    // The default layout capitalises, turning ÿ into Ÿ before encoding; Ÿ has no Latin-1 byte, so
    // building the ticket throws PrintEncodingError.
    QVERIFY_THROWS_EXCEPTION(PrintEncodingError,
                             PrintDocuments::comanda(PaperWidth::mm80, lines, QStringLiteral("Postres"),
                                                     QStringLiteral("Mesa 2"), std::nullopt, ComandaLayout{},
                                                     kMoment));
}

void TestPrintDocuments::preBillAmountAtTheRightEdge()
{
    AppUser user;
    user.username = QStringLiteral("lola");
    // The expected literal is split after \xf1 for the same reason: "\xf1a" would be read as one
    // longer hex escape. The amount 7.2 must appear with a decimal comma and "EUR".
    const QByteArray document =
        PrintDocuments::preCuenta(PaperWidth::mm80, {PreCuentaLine{2, QStringLiteral("Caña"), 7.2}},
                                  QStringLiteral("Terraza 3"), user, 7.2, kMoment);
    // 575 − 5 − 8 × 12 = 474 = 0x01DA.
    QVERIFY(document.contains(hex("1b240000") + kFsAndTable +
                              "2 x Ca\xf1"
                              "a" +
                              hex("1b24da01 1b6132") + kFsAndTable + "7,20 EUR\n"));
}

// Runs the slots without a GUI application. The .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestPrintDocuments)
#include "test_printdocuments.moc"
