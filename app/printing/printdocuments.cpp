/*
 * Lays out three printed documents as ESC/POS bytes: the kitchen order, the pre-bill and the
 * cash-session closing. Each is built top to bottom on one Builder and ends with a cut. The
 * kitchen order follows a ComandaLayout whose flags turn sections on and off; the other two have a
 * fixed layout. Every printed amount passes through money.
 */
#include "printing/printdocuments.h"

#include "core/formats.h"
#include "printing/escposbuilder.h"

#include <algorithm>

namespace PrintDocuments {

using EscPos::Align;
using EscPos::Builder;
using EscPos::Column;
using EscPos::Font;
using EscPos::Style;

namespace {

const QString kTicketMoment = QStringLiteral("dd/MM/yy HH:mm");

// Uses only the first character of the configured separator, or '=' when it is empty. The length
// is font A's characters per line, for example 48 on 80 mm.
QString separatorLine(PaperWidth paper, const QString &separador)
{
    const QChar mark = separador.isEmpty() ? QLatin1Char('=') : separador.at(0);
    return QString(EscPos::charsPerLine(paper, Font::a), mark);
}

// normal is bold at single size, and grande is double height and double width. alto, and any value
// outside the switch, fall through to double height only.
Style itemStyle(TamanoArticulo size)
{
    switch (size) {
    case TamanoArticulo::normal:
        return Style{Align::left, true};
    case TamanoArticulo::alto:
        break;
    case TamanoArticulo::grande:
        return Style{Align::left, true, false, Font::unnamed, 2, 2};
    }
    return Style{Align::left, true, false, Font::unnamed, 2, 1};
}

// A label on the left and an amount at the right edge.
void amountRow(Builder &doc, const QString &label, double amount, bool bold)
{
    // The label gets seven twelfths and the right-aligned amount five. A long label continues on
    // the following rows within its own column.
    doc.row(
        {Column{label, 7, Style{Align::left, bold}}, Column{money(amount), 5, Style{Align::right, bold}}});
}

} // namespace

// Lives outside the anonymous namespace, so it is exported. Every amount these documents print
// goes through it.
QString money(double amount)
{
    return Formats::paperMoney(amount);
}

QByteArray comanda(PaperWidth paper, const QList<TicketPrintDetail> &lines, const QString &zona,
                   const QString &referencia, const std::optional<QString> &aviso,
                   const ComandaLayout &layout, const QDateTime &moment)
{
    const QString separator = separatorLine(paper, layout.separador);
    // Adds up the quantities, not the lines. For example, lines of 2x and 3x give 5 unidades.
    int units = 0;
    for (const TicketPrintDetail &line : lines)
        units += line.cantidad;
    const Style items = itemStyle(layout.tamanoArticulos);

    Builder doc(paper);
    doc.feed(1);
    if (layout.mostrarZona)
        doc.text(zona.toUpper(), Style{Align::center, true, false, Font::unnamed, 2, 2});
    if (layout.mostrarTituloComanda)
        doc.text(QStringLiteral("COMANDA"), Style{Align::center, true});
    // A notice prints reversed, at double size, between asterisks.
    if (aviso)
        doc.text(QStringLiteral("*** ") + *aviso + QStringLiteral(" ***"),
                 Style{Align::center, true, true, Font::unnamed, 2, 2});
    doc.text(separator);
    if (layout.mostrarReferencia)
        doc.text(referencia, Style{Align::center, true, false, Font::unnamed, 2, 1});
    if (layout.mostrarFechaHora) {
        doc.row({Column{moment.toString(QStringLiteral("dd/MM/yyyy")), 6, Style{}},
                 Column{QStringLiteral("Hora: ") + moment.toString(QStringLiteral("HH:mm")), 6,
                        Style{Align::right, true}}});
    }
    // One separator closes the header block, whether it holds the reference, the date or both.
    if (layout.mostrarReferencia || layout.mostrarFechaHora)
        doc.text(separator);
    doc.feed(1);

    for (const TicketPrintDetail &line : lines) {
        // With grande items on 80 mm the quantity column holds 3 characters (90 dots / 24), so
        // "12x" fits and "100x" wraps to the next row.
        doc.row({Column{QString::number(line.cantidad) + QLatin1Char('x'), 2, items},
                 Column{layout.mayusculas ? line.nombre.toUpper() : line.nombre, 10, items}});
        // A blank or whitespace-only note is skipped. A note that prints is trimmed first.
        if (layout.mostrarNotas && line.nota && !line.nota->trimmed().isEmpty())
            doc.text(QStringLiteral("    > ") + line.nota->trimmed(), Style{Align::left, true});
        if (layout.espacioEntreArticulos)
            doc.feed(2);
    }

    // The footer separator prints if either the unit total or a non-blank footer will print.
    const QString footer = layout.textoPie.trimmed();
    if (layout.mostrarTotalUnidades || !footer.isEmpty())
        doc.text(separator);
    if (layout.mostrarTotalUnidades) {
        doc.text(QString::number(units) +
                     (units == 1 ? QStringLiteral(" unidad") : QStringLiteral(" unidades")),
                 Style{Align::center, true});
    }
    if (!footer.isEmpty())
        doc.text(footer, Style{Align::center});
    // The final feed is clamped to 1..8 lines, so a setting of 0 still feeds one line.
    doc.feed(std::clamp(layout.lineasFinales, 1, 8));
    doc.cut();
    return doc.take();
}

QByteArray preCuenta(PaperWidth paper, const QList<PreCuentaLine> &lines, const QString &mesa,
                     const AppUser &user, double total, const QDateTime &moment)
{
    Builder doc(paper);
    doc.text(user.ticketHeaderName(), Style{Align::center, true});
    doc.rule();
    doc.text(QStringLiteral("CUENTA - ") + mesa, Style{Align::center, true});
    doc.text(moment.toString(kTicketMoment), Style{Align::center});
    doc.rule();
    for (const PreCuentaLine &line : lines) {
        // The description, prefixed by its quantity, takes eight twelfths and the amount four.
        // line.total is printed as given and is not recomputed here.
        doc.row(
            {Column{QString::number(line.cantidad) + QStringLiteral(" x ") + line.descripcion, 8, Style{}},
             Column{money(line.total), 4, Style{Align::right}}});
    }
    doc.rule();
    doc.row({Column{QStringLiteral("TOTAL"), 6, Style{Align::left, true, false, Font::unnamed, 2, 1}},
             Column{money(total), 6, Style{Align::right, true, false, Font::unnamed, 2, 1}}});
    doc.feed(1);
    doc.text(QStringLiteral("IVA incluido"), Style{Align::center});
    doc.text(QStringLiteral("Documento no valido como factura"), Style{Align::center, false, false, Font::b});
    doc.feed(2);
    doc.cut();
    return doc.take();
}

QByteArray cashSessionClosing(PaperWidth paper, const AppUser &user, const CashSession &session)
{
    const Style bold{Align::left, true};
    Builder doc(paper);
    doc.text(user.ticketHeaderName(), Style{Align::center, true});
    doc.text(QStringLiteral("CIERRE DE CAJA"), Style{Align::center, true, false, Font::unnamed, 2, 1});
    doc.text(QStringLiteral("Sesión nº ") + QString::number(session.id), Style{Align::center});
    doc.rule();

    doc.text(QStringLiteral("Apertura: ") + session.openedAt.toString(kTicketMoment));
    doc.text(QStringLiteral("Abierta por: ") + session.openedByName);
    // The closing time and the closer's name are optional, and each line is left out when its
    // value is absent.
    if (session.closedAt)
        doc.text(QStringLiteral("Cierre: ") + session.closedAt->toString(kTicketMoment));
    if (session.closedByName)
        doc.text(QStringLiteral("Cerrada por: ") + *session.closedByName);
    doc.text(QStringLiteral("Tickets emitidos: ") + QString::number(session.ticketCount));
    doc.rule();

    doc.text(QStringLiteral("TOTALES POR PAGO"), bold);
    for (const PaymentMethodTotal &method : session.paymentMethodTotals) {
        amountRow(doc,
                  method.paymentMethod + QStringLiteral(" (") + QString::number(method.ticketCount) +
                      QLatin1Char(')'),
                  method.total, false);
    }
    doc.rule();

    doc.text(QStringLiteral("DESGLOSE DE IVA"), bold);
    for (const VatBreakdown &vat : session.vatBreakdown) {
        // Each rate gives two rows, base then tax, both labelled with the same rounded rate text.
        const QString rate = QString::number(Formats::roundHalfAwayFromZero(vat.rate)) + QLatin1Char('%');
        amountRow(doc, QStringLiteral("Base ") + rate, vat.taxableBase, false);
        amountRow(doc, QStringLiteral("Cuota ") + rate, vat.taxAmount, false);
    }
    amountRow(doc, QStringLiteral("Base imponible"), session.totalBase, true);
    amountRow(doc, QStringLiteral("Cuota IVA"), session.totalTax, true);
    doc.rule();

    doc.text(QStringLiteral("ARQUEO DE EFECTIVO"), bold);
    amountRow(doc, QStringLiteral("Fondo inicial"), session.openingCash, false);
    // The expected, counted and difference rows print only when the session has those values. Only
    // the difference is bold.
    if (session.expectedCash)
        amountRow(doc, QStringLiteral("Esperado"), *session.expectedCash, false);
    if (session.countedCash)
        amountRow(doc, QStringLiteral("Contado"), *session.countedCash, false);
    if (session.cashDifference)
        amountRow(doc, QStringLiteral("Descuadre"), *session.cashDifference, true);
    doc.rule();

    // The closing total is session.totalSales, printed at double height across two half-width
    // columns.
    doc.row({Column{QStringLiteral("TOTAL CIERRE"), 6, Style{Align::left, true, false, Font::unnamed, 2, 1}},
             Column{money(session.totalSales), 6, Style{Align::right, true, false, Font::unnamed, 2, 1}}});
    doc.feed(1);
    const Style small{Align::center, false, false, Font::b};
    doc.text(QStringLiteral("Documento interno de control"), small);
    doc.text(QStringLiteral("no válido como factura"), small);
    doc.feed(2);
    doc.cut();
    return doc.take();
}

} // namespace PrintDocuments
