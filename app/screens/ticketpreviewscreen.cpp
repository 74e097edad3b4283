/*
 * Builds an on-screen copy of a customer sale ticket as a fixed-width "paper" of stacked labels.
 * The constructor feeds everything through the local Papel helper, which appends each label to one
 * vertical layout, so the order of calls is the order on paper: heading, company data, number,
 * date, lines, VAT breakdown and total. desgloseIva turns the line totals into cents and lets
 * Pricing::totals split them into base and tax per rate. datosEmpresa picks the non-empty company
 * fields. The paper is centred in a touch scroll area under a title bar.
 */
#include "screens/ticketpreviewscreen.h"

#include "core/formats.h"
#include "models/pricing.h"
#include "theme/apptheme.h"
#include "widgets/barratitulo.h"
#include "widgets/scrolltactil.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Width of the paper in pixels; labels wrap inside it, so long descriptions take extra lines
// rather than widening the ticket.
constexpr int kAnchoPapel = 320;

// Formats::decimal with two places, then a " EUR" suffix; 3.5 gives Formats::decimal(3.5, 2)
// followed by " EUR".
QString eur(double importe)
{
    return Formats::decimal(importe, 2) + QStringLiteral(" EUR");
}

// The rate as an integer through Formats::roundHalfAwayFromZero, used both in the VAT row text and
// in the "baseIva_"/"cuotaIva_" object names.
QString tipoEntero(double tipo)
{
    return QString::number(Formats::roundHalfAwayFromZero(tipo));
}

// Appends labels to one paper widget in call order, all in the system fixed-pitch font, with the
// paper ink colour and a transparent background.
class Papel
{
public:
    // The layout is installed on the given widget here, so only one Papel may wrap a given widget.
    explicit Papel(QWidget *papel) : _papel(papel), _layout(new QVBoxLayout(papel))
    {
        _layout->setContentsMargins(AppSpacing::paperPaddingH, AppSpacing::paperPaddingTop,
                                    AppSpacing::paperPaddingH, AppSpacing::paperPaddingBottom);
        _layout->setSpacing(AppSpacing::paperLines);
        _fuente = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        _fuente.setPixelSize(13);
    }

    // Plain text so the text is shown as given and never read as rich text; word wrap keeps long
    // text inside the paper width. The label is returned so the caller can name it.
    QLabel *texto(const QString &texto, Qt::Alignment alineacion = Qt::AlignLeft, bool negrita = false,
                  bool cursiva = false, int tamano = 13)
    {
        auto *label = new QLabel(texto, _papel);
        label->setTextFormat(Qt::PlainText);
        QFont fuente = _fuente;
        fuente.setPixelSize(tamano);
        fuente.setBold(negrita);
        fuente.setItalic(cursiva);
        label->setFont(fuente);
        label->setAlignment(alineacion);
        label->setWordWrap(true);
        label->setStyleSheet(
            QStringLiteral("color: %1; background: transparent;").arg(AppColors::paperInk.css()));
        _layout->addWidget(label);
        return label;
    }

    // A row with a text on the left and an amount on the right; returns the amount.
    QLabel *fila(const QString &izquierda, const QString &derecha, bool negrita = false, int tamano = 13)
    {
        auto *h = new QHBoxLayout;
        h->setSpacing(AppSpacing::items);
        QFont fuente = _fuente;
        fuente.setPixelSize(tamano);
        fuente.setBold(negrita);
        auto *izq = new QLabel(izquierda, _papel);
        izq->setTextFormat(Qt::PlainText);
        izq->setFont(fuente);
        izq->setStyleSheet(
            QStringLiteral("color: %1; background: transparent;").arg(AppColors::paperInk.css()));
        auto *der = new QLabel(derecha, _papel);
        der->setTextFormat(Qt::PlainText);
        der->setFont(fuente);
        der->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        der->setStyleSheet(izq->styleSheet());
        // Stretch 1 on the left label pushes the amount to the right edge of the paper.
        h->addWidget(izq, 1);
        h->addWidget(der);
        _layout->addLayout(h);
        return der;
    }

    // A divider is a centred row of 38 hyphens at 12 px in the rule colour, not a drawn line.
    void divisor()
    {
        auto *linea = new QLabel(QString(38, QLatin1Char('-')), _papel);
        QFont fuente = _fuente;
        fuente.setPixelSize(12);
        linea->setFont(fuente);
        linea->setAlignment(Qt::AlignCenter);
        linea->setStyleSheet(
            QStringLiteral("color: %1; background: transparent;").arg(AppColors::paperRule.css()));
        _layout->addWidget(linea);
    }

private:
    QWidget *_papel;
    QVBoxLayout *_layout;
    QFont _fuente;
};
} // namespace

// Each line total is turned into whole cents before grouping, so the per-rate base and tax come
// from integer sums and go back to euros only at the end.
QList<TicketPreviewIva> TicketPreviewScreen::desgloseIva(const QList<TicketPreviewLine> &lineas)
{
    QList<Pricing::Amount> importes;
    for (const TicketPreviewLine &linea : lineas)
        importes.append({linea.tipoIva, Pricing::cents(linea.total)});
    QList<TicketPreviewIva> desglose;
    for (const Pricing::RateTotal &tipo : Pricing::totals(importes).byRate)
        desglose.append({tipo.rate, Pricing::euros(tipo.baseCents), Pricing::euros(tipo.taxCents)});
    return desglose;
}

QStringList TicketPreviewScreen::datosEmpresa(const AppUser &user)
{
    QStringList datos;
    // A field counts only when it is set and not an empty string.
    const auto presente = [](const std::optional<QString> &valor) { return valor && !valor->isEmpty(); };
    if (presente(user.companyNifCif))
        datos.append(QStringLiteral("NIF/CIF: ") + *user.companyNifCif);
    if (presente(user.companyAddress))
        datos.append(*user.companyAddress);
    // Postal code and city share one line joined by a space; if only one is present it stands
    // alone, and with neither there is no line.
    QStringList lugar;
    if (presente(user.companyPostalCode))
        lugar.append(*user.companyPostalCode);
    if (presente(user.companyCity))
        lugar.append(*user.companyCity);
    if (!lugar.isEmpty())
        datos.append(lugar.join(QLatin1Char(' ')));
    if (presente(user.companyPhone))
        datos.append(QStringLiteral("Tel: ") + *user.companyPhone);
    // The user's email is used only when companyContactEmail is absent; a company email that is
    // present but empty wins the choice and then fails presente, so no email line appears.
    const std::optional<QString> correo = user.companyContactEmail ? user.companyContactEmail : user.email;
    if (presente(correo))
        datos.append(*correo);
    return datos;
}

TicketPreviewScreen::TicketPreviewScreen(AppUser user, QList<TicketPreviewLine> lineas, double total,
                                         std::optional<QString> numero, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ticketPreviewScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new BarraTitulo(QStringLiteral("Vista previa del ticket"), this));

    auto *papel = new QWidget;
    papel->setObjectName(QStringLiteral("ticketPapel"));
    papel->setFixedWidth(kAnchoPapel);
    papel->setAttribute(Qt::WA_StyledBackground);
    // The arguments fill %1 with the border colour and %2 with the paper background.
    papel->setStyleSheet(QStringLiteral("#ticketPapel { background: %2; border: 1px solid %1; }")
                             .arg(QColor::fromRgba(AppColors::border).name(), AppColors::paper.css()));
    Papel ticket(papel);
    ticket.texto(user.ticketHeaderName(), Qt::AlignCenter, true, false, 15)
        ->setObjectName(QStringLiteral("cabeceraTicket"));
    for (const QString &dato : datosEmpresa(user))
        ticket.texto(dato, Qt::AlignCenter)->setObjectName(QStringLiteral("datoEmpresa"));
    ticket.divisor();
    ticket.texto(QStringLiteral("TICKET DE VENTA"), Qt::AlignCenter, true);
    // An absent or empty number prints "(sin asignar)".
    ticket
        .texto(QStringLiteral("Número: ") +
                   (numero && !numero->isEmpty() ? *numero : QStringLiteral("(sin asignar)")),
               Qt::AlignCenter, true)
        ->setObjectName(QStringLiteral("numeroTicket"));
    // The date shown is the moment the screen is built.
    ticket.texto(QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yy HH:mm")), Qt::AlignCenter);
    ticket.divisor();
    // The index i gives each line its "lineaTicket_<i>" and "importeLineaTicket_<i>" names,
    // matching the order of lineas.
    for (int i = 0; i < lineas.size(); ++i) {
        const TicketPreviewLine &linea = lineas.at(i);
        ticket.texto(linea.descripcion, Qt::AlignLeft, true)
            ->setObjectName(QStringLiteral("lineaTicket_%1").arg(i));
        ticket
            .fila(QStringLiteral("%1 x %2").arg(linea.cantidad).arg(eur(linea.precioUnitario)),
                  eur(linea.total))
            ->setObjectName(QStringLiteral("importeLineaTicket_%1").arg(i));
        // A note is shown only when it has text after trimming, and is printed trimmed in italics.
        if (linea.nota && !linea.nota->trimmed().isEmpty())
            ticket.texto(QStringLiteral("Nota: ") + linea.nota->trimmed(), Qt::AlignLeft, false, true);
    }
    ticket.divisor();
    for (const TicketPreviewIva &iva : desgloseIva(lineas)) {
        const QString tipo = tipoEntero(iva.tipo);
        ticket.fila(QStringLiteral("Base IVA %1%").arg(tipo), eur(iva.base))
            ->setObjectName(QStringLiteral("baseIva_") + tipo);
        ticket.fila(QStringLiteral("Cuota IVA %1%").arg(tipo), eur(iva.cuota))
            ->setObjectName(QStringLiteral("cuotaIva_") + tipo);
    }
    // With no lines the VAT loop adds no rows, so skipping this divider avoids two dividers one
    // after the other.
    if (!lineas.isEmpty())
        ticket.divisor();
    // TOTAL shows the total passed in, not a sum of the lines.
    ticket.fila(QStringLiteral("TOTAL"), eur(total), true, 17)->setObjectName(QStringLiteral("totalTicket"));
    // An empty label used as a blank line before the closing text.
    ticket.texto(QString());
    ticket.texto(QStringLiteral("Gracias por su compra"), Qt::AlignCenter);
    ticket.texto(QStringLiteral("IVA incluido"), Qt::AlignCenter);

    auto *marco = new QWidget;
    auto *marcoLayout = new QVBoxLayout(marco);
    marcoLayout->setContentsMargins(AppSpacing::screenPadding, AppSpacing::screenPaddingBottom,
                                    AppSpacing::screenPadding, AppSpacing::screenPaddingBottom);
    // Centred and top-aligned; the stretch below keeps a short ticket at the top of the scroll
    // area.
    marcoLayout->addWidget(papel, 0, Qt::AlignHCenter | Qt::AlignTop);
    marcoLayout->addStretch(1);
    layout->addWidget(ScrollTactil::crear(marco, this), 1);
}

void TicketPreviewScreen::paintEvent(QPaintEvent *)
{
    // The screen paints its own theme background.
    QPainter(this).fillRect(rect(), appTheme().background);
}
