/*
 * Builds the sales report screen: a title band with a refresh action, three tabs (sales, products,
 * families), a sideways-scrolling row of period chips with a date dialog, and a scrolling column
 * that holds a state panel and a stack of report pages. Choosing a period or dates sets _desde and
 * _hasta and starts _load, which asks _servicio for a SalesReport, drops answers from superseded
 * loads through a generation counter, and then either stores the report and rebuilds the pages
 * with _rellenar or keeps the error text. _mostrar turns the shared state (_cargando, _informe,
 * _error, period and range) into what is visible, and runs before and after every load. Pages are
 * assembled from helpers in the anonymous namespace: key-figure grids, bar cards drawn by
 * BarraInforme and fitted detail tables.
 */
#include "screens/reportsscreen.h"

#include "core/errors.h"
#include "core/formats.h"
#include "theme/anchopc.h"
#include "theme/apptheme.h"
#include "widgets/barratitulo.h"
#include "widgets/boton.h"
#include "widgets/chip.h"
#include "widgets/etiqueta.h"
#include "widgets/iconos.h"
#include "widgets/panelestado.h"
#include "widgets/scrolltactil.h"
#include "widgets/superposicion.h"
#include "widgets/tarjeta.h"

#include <QCalendarWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Key figures go four to a line from this content width, two below it.
constexpr int kAnchoCuatroKpis = 700;
// Height in pixels of the track under each BarraInforme label; half of it is the corner radius, so
// both ends of a bar are round.
constexpr int kAltoBarra = 8;
// At most this many products get a bar on the products page; the detail table still lists all of
// them.
constexpr int kMaxTop = 10;
// Height of the thin reload bar under the tabs.
constexpr int kAltoProgreso = 3;
// Side in pixels of the icon pixmap on each key-figure card.
constexpr int kIconoKpi = 20;

// Stands in for a whole page when the report has no tickets, products or families.
const QString kSinVentas = QStringLiteral("No hay ventas en estas fechas.");

// Line icons of the key figures, drawn in the figure's colour.
const QByteArray kIconoEuro = R"(<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2"
 stroke-linecap="round"><path d="M18 6.5a7 7 0 1 0 0 11"/><path d="M4 10h10M4 14h10"/></svg>)";
const QByteArray kIconoTicket = R"(<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2"
 stroke-linejoin="round"><path d="M6 3h12v18l-3-2-3 2-3-2-3 2z"/><path d="M9 8h6M9 12h6"/></svg>)";
const QByteArray kIconoMedia = R"(<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2"
 stroke-linecap="round"><path d="M4 20V10M10 20V4M16 20v-7M22 20H2"/></svg>)";
const QByteArray kIconoPorcentaje = R"(<svg viewBox="0 0 24 24" fill="none" stroke="currentColor"
 stroke-width="2" stroke-linecap="round"><path d="M19 5 5 19"/><circle cx="7" cy="7" r="2.5"/>
 <circle cx="17" cy="17" r="2.5"/></svg>)";
const QByteArray kIconoCaja = R"(<svg viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2"
 stroke-linejoin="round"><path d="M3 7l9-4 9 4-9 4z"/><path d="M3 7v10l9 4 9-4V7M12 11v10"/></svg>)";
const QByteArray kIconoEstrella = R"(<svg viewBox="0 0 24 24" fill="none" stroke="currentColor"
 stroke-width="2" stroke-linejoin="round"><path d="m12 3 2.8 5.7 6.2.9-4.5 4.4 1 6.2L12 17.3l-5.5 2.9 1-6.2L3
 9.6l6.2-.9z"/></svg>)";
// Suffix for the chip object names, giving for example "periodo_mes30"; personalizado has no chip
// but still maps to a name, so every value yields a string.
QString nombrePeriodo(ReportsScreen::Periodo periodo)
{
    switch (periodo) {
    case ReportsScreen::Periodo::hoy:
        return QStringLiteral("hoy");
    case ReportsScreen::Periodo::ayer:
        return QStringLiteral("ayer");
    case ReportsScreen::Periodo::semana:
        return QStringLiteral("semana");
    case ReportsScreen::Periodo::mes30:
        return QStringLiteral("mes30");
    case ReportsScreen::Periodo::esteMes:
        return QStringLiteral("esteMes");
    case ReportsScreen::Periodo::mesAnterior:
        return QStringLiteral("mesAnterior");
    case ReportsScreen::Periodo::personalizado:
        break;
    }
    return QStringLiteral("personalizado");
}

// Chip captions; personalizado gives an empty string because no chip is built for it, the custom
// range coming from the "Fechas…" chip instead.
QString etiquetaPeriodo(ReportsScreen::Periodo periodo)
{
    switch (periodo) {
    case ReportsScreen::Periodo::hoy:
        return QStringLiteral("Hoy");
    case ReportsScreen::Periodo::ayer:
        return QStringLiteral("Ayer");
    case ReportsScreen::Periodo::semana:
        return QStringLiteral("7 días");
    case ReportsScreen::Periodo::mes30:
        return QStringLiteral("30 días");
    case ReportsScreen::Periodo::esteMes:
        return QStringLiteral("Este mes");
    case ReportsScreen::Periodo::mesAnterior:
        return QStringLiteral("Mes anterior");
    case ReportsScreen::Periodo::personalizado:
        break;
    }
    return {};
}

// Upper-cases only the first character, e.g. "lun 3 mar" becomes "Lun 3 mar"; empty text is
// returned as is, so texto[0] is never read out of range.
QString conMayuscula(QString texto)
{
    if (!texto.isEmpty())
        texto[0] = texto.at(0).toUpper();
    return texto;
}

// Share of the largest value that a bar fills, e.g. 30 of 120 gives 0.25; a zero or negative
// maximum gives 0 instead of a division by zero or a reversed bar.
double fraccion(double valor, double mayor)
{
    return mayor <= 0 ? 0.0 : valor / mayor;
}

// The key figures, laid out again when the content crosses kAnchoCuatroKpis.
class RejillaKpi : public QWidget
{
public:
    // No margins, so the cards line up with the edges of the cards below the grid.
    explicit RejillaKpi(QWidget *parent) : QWidget(parent), _rejilla(new QGridLayout(this))
    {
        _rejilla->setContentsMargins(0, 0, 0, 0);
        _rejilla->setSpacing(AppSpacing::sections);
    }

    // Builds one card (icon, caption, figure) tinted with `color`, then lays out every card again
    // so the new one lands in the right cell for the current width.
    void agregar(const QByteArray &icono, const QString &nombre, const QString &valor, const QColor &color)
    {
        auto *tarjeta = new Tarjeta(this);
        tarjeta->setObjectName(QStringLiteral("kpi"));
        auto *capa = new QVBoxLayout(tarjeta);
        capa->setSpacing(AppSpacing::small);
        auto *imagen = new QLabel(tarjeta);
        imagen->setPixmap(Iconos::deSvg(icono, color).pixmap(kIconoKpi, kIconoKpi));
        capa->addWidget(imagen);
        QLabel *texto = etiqueta(nombre, AppFonts::font(appTheme().listRow.subtitleFontSize, 600),
                                 AppColors::secondaryText, tarjeta);
        texto->setObjectName(QStringLiteral("kpiEtiqueta"));
        capa->addWidget(texto);
        QLabel *cifra = etiqueta(valor, AppFonts::font(AppType::headlineSmall, 800), AppColors::ink, tarjeta);
        cifra->setObjectName(QStringLiteral("kpiValor"));
        capa->addWidget(cifra);
        _tarjetas.append(tarjeta);
        _colocar(width() >= kAnchoCuatroKpis ? 4 : 2);
    }

protected:
    // The grid is rebuilt only when the column count changes: widths 700 and up give four columns,
    // below that two, so resizes inside one band cost nothing.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        const int columnas = width() >= kAnchoCuatroKpis ? 4 : 2;
        if (columnas != _columnas)
            _colocar(columnas);
    }

private:
    // Every card is taken out and added back in order, row by row: with two columns four cards go
    // to (0,0), (0,1), (1,0), (1,1); with four they fill the first row.
    void _colocar(int columnas)
    {
        _columnas = columnas;
        for (QWidget *tarjeta : std::as_const(_tarjetas))
            _rejilla->removeWidget(tarjeta);
        // Unused columns get zero stretch, so after a switch from four to two the spare columns
        // take no width.
        for (int c = 0; c < 4; ++c)
            _rejilla->setColumnStretch(c, c < columnas ? 1 : 0);
        for (qsizetype i = 0; i < _tarjetas.size(); ++i)
            _rejilla->addWidget(_tarjetas.at(i), static_cast<int>(i) / columnas,
                                static_cast<int>(i) % columnas);
    }

    QGridLayout *_rejilla;
    QList<QWidget *> _tarjetas;
    // Column count of the last layout; agregar and resizeEvent keep it in step with the grid.
    int _columnas = 0;
};

// Creates a titled card and returns its layout through `capa`, so callers append rows under the
// title.
Tarjeta *tarjetaConTitulo(const QString &nombre, const QString &titulo, QWidget *padre, QVBoxLayout **capa)
{
    auto *tarjeta = new Tarjeta(padre);
    tarjeta->setObjectName(nombre);
    *capa = new QVBoxLayout(tarjeta);
    (*capa)->setSpacing(AppSpacing::rows);
    (*capa)->addWidget(etiqueta(titulo, AppFonts::font(AppType::titleSmall, 800), AppColors::ink, tarjeta));
    return tarjeta;
}

// Each tuple is (label, value text, fill fraction) and becomes one BarraInforme, in list order; an
// empty list leaves a card with only its title.
Tarjeta *tarjetaDeBarras(const QString &nombre, const QString &titulo,
                         const QList<std::tuple<QString, QString, double>> &barras, const QColor &color,
                         QWidget *padre)
{
    QVBoxLayout *capa = nullptr;
    Tarjeta *tarjeta = tarjetaConTitulo(nombre, titulo, padre, &capa);
    for (const auto &[etiquetaBarra, valor, parte] : barras)
        capa->addWidget(new BarraInforme(etiquetaBarra, valor, parte, color, tarjeta));
    return tarjeta;
}

// A detail table: text columns on the left, numbers aligned to the right; as tall as its
// rows (the page scrolls) and scrolling sideways when it does not fit.
Tarjeta *tarjetaDeTabla(const QString &nombre, const QString &titulo, const QStringList &columnas,
                        int columnasDeTexto, const QList<QStringList> &filas, QWidget *padre)
{
    QVBoxLayout *capa = nullptr;
    // The card takes the name plus "Tarjeta" while the table keeps `nombre`, e.g.
    // "detalleProductosTarjeta" holding "detalleProductos".
    Tarjeta *tarjeta = tarjetaConTitulo(nombre + QStringLiteral("Tarjeta"), titulo, padre, &capa);
    auto *modelo =
        new QStandardItemModel(static_cast<int>(filas.size()), static_cast<int>(columnas.size()), tarjeta);
    modelo->setHorizontalHeaderLabels(columnas);
    // Headers of the figure columns, from index columnasDeTexto on, align right to match their
    // cells.
    for (qsizetype c = columnasDeTexto; c < columnas.size(); ++c)
        modelo->horizontalHeaderItem(static_cast<int>(c))
            ->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (qsizetype f = 0; f < filas.size(); ++f) {
        for (qsizetype c = 0; c < columnas.size(); ++c) {
            // value(c) gives empty text when a row is shorter than the header, so short rows leave
            // blank cells instead of reading past their end.
            auto *celda = new QStandardItem(filas.at(f).value(c));
            celda->setEditable(false);
            celda->setTextAlignment(c < columnasDeTexto ? Qt::AlignLeft | Qt::AlignVCenter
                                                        : Qt::AlignRight | Qt::AlignVCenter);
            modelo->setItem(static_cast<int>(f), static_cast<int>(c), celda);
        }
    }
    auto *tabla = new QTableView(tarjeta);
    tabla->setObjectName(nombre);
    tabla->setModel(modelo);
    tabla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabla->setSelectionMode(QAbstractItemView::NoSelection);
    tabla->setFocusPolicy(Qt::NoFocus);
    tabla->setShowGrid(false);
    tabla->setFrameShape(QFrame::NoFrame);
    tabla->verticalHeader()->hide();
    tabla->setWordWrap(false);
    tabla->setTextElideMode(Qt::ElideNone);
    // No vertical scroll bar: the fixed height below fits every row, and the page itself scrolls.
    tabla->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabla->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tabla->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    tabla->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tabla->horizontalHeader()->setStretchLastSection(true);
    tabla->horizontalHeader()->setHighlightSections(false);
    tabla->setStyleSheet(
        QStringLiteral("QTableView { background: transparent; }"
                       "QTableView::item { border-bottom: 1px solid %1; padding: 0 %2px; }"
                       "QHeaderView::section { background: transparent; border: none;"
                       " border-bottom: 1px solid %1; padding: %3px; font-weight: 700; color: %4; }")
            .arg(AppColors::border.css())
            .arg(AppSpacing::items)
            .arg(AppSpacing::small)
            .arg(AppColors::secondaryText.css()));
    // Widths are fitted first so the height is measured on final columns; the hidden vertical
    // header's length is the sum of all row heights, and the horizontal scroll bar's height is
    // always reserved so a wide table does not cover its last row.
    tabla->resizeColumnsToContents();
    const int alto = tabla->horizontalHeader()->sizeHint().height() + tabla->verticalHeader()->length() +
                     tabla->horizontalScrollBar()->sizeHint().height() + 2 * tabla->frameWidth();
    tabla->setFixedHeight(alto);
    capa->addWidget(tabla);
    return tarjeta;
}

// Three touch targets of minimum height keep an empty page from collapsing to a single line.
QLabel *textoSinVentas(QWidget *padre)
{
    QLabel *texto =
        etiqueta(kSinVentas, AppFonts::font(AppType::bodyLarge, 600), AppColors::secondaryText, padre);
    texto->setObjectName(QStringLiteral("sinVentas"));
    texto->setAlignment(Qt::AlignCenter);
    // Same height rule on every empty page, so switching tabs does not make the layout jump.
    texto->setMinimumHeight(appTheme().touchTarget * 3);
    return texto;
}

// One tab page with no margins and section spacing; its layout goes back through `capa` for the
// caller to fill.
QWidget *pagina(const QString &nombre, QWidget *padre, QVBoxLayout **capa)
{
    auto *hoja = new QWidget(padre);
    hoja->setObjectName(nombre);
    *capa = new QVBoxLayout(hoja);
    (*capa)->setContentsMargins(0, 0, 0, 0);
    (*capa)->setSpacing(AppSpacing::sections);
    return hoja;
}

} // namespace

// The fraction is clamped to 0–1, so a value above its card's maximum or below zero never paints
// past the track or backwards; the bar expands sideways and keeps a fixed height.
BarraInforme::BarraInforme(const QString &etiqueta, const QString &valor, double fraccion,
                           const QColor &color, QWidget *parent)
    : QWidget(parent), _etiqueta(etiqueta), _valor(valor), _fraccion(std::clamp(fraccion, 0.0, 1.0)),
      _color(color)
{
    setObjectName(QStringLiteral("barra"));
    setFont(AppFonts::font(appTheme().bodyFontSize, 600));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Preferred width fits label and value side by side plus a gap; height is one text line, a small
// gap and the track.
QSize BarraInforme::sizeHint() const
{
    const QFontMetrics medidas(font());
    return {medidas.horizontalAdvance(_etiqueta + _valor) + AppSpacing::groups,
            medidas.height() + AppSpacing::small + kAltoBarra};
}

// The minimum width keeps only the value whole, because paintEvent elides the label into whatever
// room is left.
QSize BarraInforme::minimumSizeHint() const
{
    const QFontMetrics medidas(font());
    return {medidas.horizontalAdvance(_valor) + AppSpacing::groups, sizeHint().height()};
}

void BarraInforme::paintEvent(QPaintEvent *)
{
    QPainter pintor(this);
    pintor.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics medidas(font());
    const int altoTexto = medidas.height();
    const int anchoValor = medidas.horizontalAdvance(_valor);
    pintor.setFont(font());
    pintor.setPen(AppColors::ink);
    // The value is drawn first at the right edge; the label gets the remaining width minus a gap,
    // never less than zero.
    const QRect zonaValor(width() - anchoValor, 0, anchoValor, altoTexto);
    pintor.drawText(zonaValor, Qt::AlignRight | Qt::AlignVCenter, _valor);
    const int anchoEtiqueta = std::max(0, width() - anchoValor - AppSpacing::items);
    pintor.drawText(QRect(0, 0, anchoEtiqueta, altoTexto), Qt::AlignLeft | Qt::AlignVCenter,
                    medidas.elidedText(_etiqueta, Qt::ElideRight, anchoEtiqueta));

    // The grey track spans the full width just under the text line.
    const QRectF barra(0, altoTexto + AppSpacing::small, width(), kAltoBarra);
    const qreal radio = kAltoBarra / 2.0;
    pintor.setPen(Qt::NoPen);
    pintor.setBrush(AppColors::border);
    pintor.drawRoundedRect(barra, radio, radio);
    // The fill repeats the rounded track shape clipped to the fraction's width, so its left end
    // stays round and its right end is cut straight; 0.25 on a 200-pixel bar paints the first 50
    // pixels, and zero paints nothing.
    if (_fraccion > 0) {
        pintor.setBrush(_color);
        QPainterPath llena;
        llena.addRoundedRect(barra, radio, radio);
        pintor.setClipRect(QRectF(barra.left(), barra.top(), barra.width() * _fraccion, barra.height()));
        pintor.drawPath(llena);
    }
}

// Takes today from the system clock; the other constructor lets the caller supply the date source
// that every period range is counted from.
ReportsScreen::ReportsScreen(QWidget *parent) : ReportsScreen([] { return QDate::currentDate(); }, parent) {}

ReportsScreen::ReportsScreen(std::function<QDate()> hoy, QWidget *parent)
    : QWidget(parent), _hoy(std::move(hoy))
{
    setObjectName(QStringLiteral("reportsScreen"));
    // The range starts as today's; building follows, then the first load starts at once, its task
    // result dropped through an empty callback.
    const auto [desde, hasta] = rango(Periodo::hoy, _hoy());
    _desde = desde;
    _hasta = hasta;
    _construir();
    QCoro::connect(_load(), this, [] {});
}

ReportsScreen::~ReportsScreen() = default;

// Inclusive ranges counted back from `hoy`. With hoy 10 April: ayer is 9–9 April, semana 4–10
// April, mes30 12 March–10 April (30 days), esteMes 1–10 April, mesAnterior 1–31 March.
// personalizado falls back to today alone, its real range coming from setRangoPersonalizado.
QPair<QDate, QDate> ReportsScreen::rango(Periodo periodo, QDate hoy)
{
    switch (periodo) {
    case Periodo::hoy:
        return {hoy, hoy};
    case Periodo::ayer:
        return {hoy.addDays(-1), hoy.addDays(-1)};
    case Periodo::semana:
        return {hoy.addDays(-6), hoy};
    case Periodo::mes30:
        return {hoy.addDays(-29), hoy};
    case Periodo::esteMes:
        return {QDate(hoy.year(), hoy.month(), 1), hoy};
    case Periodo::mesAnterior: {
        // Stepping back from the 1st avoids short-month clipping; the end is the day before the
        // next 1st, e.g. hoy 10 January gives 1–31 December of the year before.
        const QDate primero = QDate(hoy.year(), hoy.month(), 1).addMonths(-1);
        return {primero, primero.addMonths(1).addDays(-1)};
    }
    case Periodo::personalizado:
        break;
    }
    return {hoy, hoy};
}

// One date for a single day, otherwise both ends joined by a dash, each in the "d MMM yyyy"
// pattern through Formats::date.
QString ReportsScreen::textoRango(QDate desde, QDate hasta)
{
    const QString patron = QStringLiteral("d MMM yyyy");
    QString texto = Formats::date(desde, patron);
    if (desde != hasta)
        texto += QStringLiteral(" – ") + Formats::date(hasta, patron);
    return texto;
}

// Three decimals from Formats::decimal, then trailing zeros and a bare decimal comma are cut:
// "2,500" becomes "2,5" and "10,000" becomes "10"; a result of "-0" from a tiny negative value is
// shown as "0".
QString ReportsScreen::numero(double valor)
{
    QString texto = Formats::decimal(valor, 3);
    while (texto.endsWith(QLatin1Char('0')))
        texto.chop(1);
    if (texto.endsWith(QLatin1Char(',')))
        texto.chop(1);
    return texto == QStringLiteral("-0") ? QStringLiteral("0") : texto;
}

// One decimal plus " %", using QString::number, so 25 of 200 gives "12.5 %"; a zero whole gives a
// dash instead of dividing by zero.
QString ReportsScreen::porcentaje(double parte, double todo)
{
    if (todo == 0)
        return QStringLiteral("—");
    return QString::number(parte / todo * 100.0, 'f', 1) + QStringLiteral(" %");
}

// Normalises the method text to one capital, e.g. "TARJETA" becomes "Tarjeta".
QString ReportsScreen::etiquetaMetodo(const QString &metodo)
{
    return conMayuscula(metodo.toLower());
}

// Runs once from the constructor: title band, tabs, reload bar, then the scrolling content column;
// it ends with _mostrar so every widget reflects the initial state before the first answer
// arrives.
void ReportsScreen::_construir()
{
    setAutoFillBackground(true);
    QPalette fondo = palette();
    fondo.setColor(QPalette::Window, AppColors::background);
    setPalette(fondo);

    auto *capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    auto *barra = new BarraTitulo(QStringLiteral("Informes"), this);
    _refrescar = barra->agregarAccion(QStringLiteral("refrescar"), QStringLiteral("Actualizar"));
    _refrescar->setObjectName(QStringLiteral("refrescar"));
    capa->addWidget(barra);
    _pestanas = new QTabBar(this);
    _pestanas->setObjectName(QStringLiteral("pestanas"));
    _pestanas->setExpanding(false);
    _pestanas->setDrawBase(false);
    // Its look is the application's rule for tabs on the title band.
    _pestanas->setProperty("barra", QStringLiteral("titulo"));
    _pestanas->setAutoFillBackground(true);
    for (const QString &pestana :
         {QStringLiteral("Ventas"), QStringLiteral("Productos"), QStringLiteral("Familias")})
        _pestanas->addTab(pestana);
    capa->addWidget(_pestanas);

    _progreso = new QProgressBar(this);
    _progreso->setObjectName(QStringLiteral("progresoRecarga"));
    // A 0–0 range makes the bar indeterminate, a busy animation with no amount.
    _progreso->setRange(0, 0);
    _progreso->setTextVisible(false);
    _progreso->setFixedHeight(kAltoProgreso);
    _progreso->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: %1; }"
                                            "QProgressBar::chunk { background: %2; }")
                                 .arg(AppColors::border.css(), AppColors::seed.css()));
    // Its room is kept while hidden, so the report does not jump when a reload starts.
    QSizePolicy sitio = _progreso->sizePolicy();
    sitio.setRetainSizeWhenHidden(true);
    _progreso->setSizePolicy(sitio);
    capa->addWidget(_progreso);

    auto *columna = new QWidget;
    auto *contenido = new QVBoxLayout(columna);
    contenido->setContentsMargins(AppSpacing::groups, AppSpacing::sections, AppSpacing::groups,
                                  AppSpacing::groups);
    contenido->setSpacing(AppSpacing::sections);

    auto *chips = new QWidget(columna);
    auto *fila = new QHBoxLayout(chips);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(AppSpacing::small);
    for (const Periodo periodo : {Periodo::hoy, Periodo::ayer, Periodo::semana, Periodo::mes30,
                                  Periodo::esteMes, Periodo::mesAnterior}) {
        auto *chip = new Chip(etiquetaPeriodo(periodo), AppColors::seed, chips);
        chip->setObjectName(QStringLiteral("periodo_") + nombrePeriodo(periodo));
        chip->setAlternable(false);
        // Only the chip of the current period starts selected; _mostrar keeps this in step after
        // every change.
        chip->setSeleccionado(periodo == _periodo);
        connect(chip, &Chip::clicked, this, [this, periodo] { _elegirPeriodo(periodo); });
        fila->addWidget(chip);
        _chips.append({periodo, chip});
    }
    auto *fechas = new Chip(QStringLiteral("Fechas…"), AppColors::ink, chips);
    fechas->setObjectName(QStringLiteral("fechas"));
    fechas->setAlternable(false);
    // The dialog runs as a coroutine started from the click; its result is applied inside
    // _elegirFechas.
    connect(fechas, &Chip::clicked, this, [this] { QCoro::connect(_elegirFechas(), this, [] {}); });
    fila->addWidget(fechas);
    fila->addStretch(1);
    // Narrow windows scroll the chips sideways instead of squeezing them.
    auto *deslizar = new QScrollArea(columna);
    deslizar->setWidget(chips);
    deslizar->setWidgetResizable(true);
    deslizar->setFrameShape(QFrame::NoFrame);
    deslizar->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    deslizar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    deslizar->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // Fixed to the chips' natural height, since the vertical scroll bar is off and the strip
    // should never grow.
    deslizar->setFixedHeight(chips->sizeHint().height());
    ScrollTactil::aplicar(deslizar);
    contenido->addWidget(deslizar);

    _rango = etiqueta(textoRango(_desde, _hasta), AppFonts::font(appTheme().listRow.subtitleFontSize, 600),
                      AppColors::secondaryText, columna);
    _rango->setObjectName(QStringLiteral("rango"));
    contenido->addWidget(_rango);

    _estado = new PanelEstado(columna);
    contenido->addWidget(_estado);
    _paginas = new QStackedWidget(columna);
    _paginas->setObjectName(QStringLiteral("paginas"));
    contenido->addWidget(_paginas);
    contenido->addStretch(1);

    // The column is capped by AnchoPc at its report width and then wrapped in a touch scroll area
    // that takes all the remaining height.
    auto *area = ScrollTactil::crear(new AnchoPc(columna, AnchoPc::kInformes), this);
    capa->addWidget(area, 1);

    // Refresh and the state panel's retry both start a new load for the same period and range.
    connect(_refrescar, &QToolButton::clicked, this, [this] { QCoro::connect(_load(), this, [] {}); });
    connect(_estado, &PanelEstado::reintentar, this, [this] { QCoro::connect(_load(), this, [] {}); });
    // Tab index equals page index; the guard covers the time before the first report, when the
    // stack is still empty and _rellenar later applies the current tab.
    connect(_pestanas, &QTabBar::currentChanged, _paginas, [this](int indice) {
        if (indice < _paginas->count())
            _paginas->setCurrentIndex(indice);
        _ajustarPaginas();
    });
    _mostrar();
}

// Sets the period and its range, then loads; chips and the range label update in the _mostrar call
// at the start of _load.
void ReportsScreen::_elegirPeriodo(Periodo periodo)
{
    _periodo = periodo;
    const auto [desde, hasta] = rango(periodo, _hoy());
    _desde = desde;
    _hasta = hasta;
    QCoro::connect(_load(), this, [] {});
}

void ReportsScreen::setRangoPersonalizado(QDate desde, QDate hasta)
{
    // Reversed ends are swapped, so 20 May to 3 May becomes 3–20 May and the range is always
    // ordered.
    if (hasta < desde)
        std::swap(desde, hasta);
    _periodo = Periodo::personalizado;
    _desde = desde;
    _hasta = hasta;
    QCoro::connect(_load(), this, [] {});
}

// Opens a dialog with two calendars preset to the current range; Apply closes it with both
// selected dates, which become a custom range through setRangoPersonalizado.
QCoro::Task<void> ReportsScreen::_elegirFechas()
{
    const QDate hoy = _hoy();
    const ColorScheme &colores = appTheme().scheme;
    // The month and year over each calendar read as the app's text on a light band, not
    // the style's own colours on the highlight.
    const QString estiloCalendario =
        QStringLiteral("QWidget#qt_calendar_navigationbar { background: %1; border-radius: %3px; }"
                       "QToolButton { color: %2; background: transparent; font-weight: 700; }"
                       "QToolButton::menu-indicator { image: none; }")
            .arg(colores.surfaceContainerHigh.name(), colores.onSurface.name())
            .arg(AppRadius::button);
    auto *contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("dialogoFechas"));
    auto *capa = new QVBoxLayout(contenido);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(AppSpacing::sections);
    auto *calendarios = new QHBoxLayout;
    calendarios->setSpacing(AppSpacing::groups);
    const auto calendario = [&](const QString &nombre, const QString &titulo, QDate fecha) {
        auto *bloque = new QVBoxLayout;
        bloque->addWidget(etiqueta(titulo, AppFonts::font(AppType::body, 700), AppColors::ink, contenido));
        auto *widget = new QCalendarWidget(contenido);
        widget->setObjectName(nombre);
        widget->setStyleSheet(estiloCalendario);
        widget->setLocale(QLocale(QLocale::Spanish, QLocale::Spain));
        widget->setFirstDayOfWeek(Qt::Monday);
        widget->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        // Five years back, from the 1st of January, up to today.
        widget->setDateRange(QDate(hoy.year() - 5, 1, 1), hoy);
        widget->setSelectedDate(fecha);
        bloque->addWidget(widget);
        calendarios->addLayout(bloque);
        return widget;
    };
    QCalendarWidget *desde = calendario(QStringLiteral("desde"), QStringLiteral("Desde"), _desde);
    QCalendarWidget *hasta = calendario(QStringLiteral("hasta"), QStringLiteral("Hasta"), _hasta);
    capa->addLayout(calendarios);
    auto *botones = new QHBoxLayout;
    botones->addStretch(1);
    auto *cancelar = new Boton(QStringLiteral("Cancelar"), Boton::Variante::texto, contenido);
    cancelar->setObjectName(QStringLiteral("cancelar"));
    auto *aceptar = new Boton(QStringLiteral("Aplicar"), Boton::Variante::relleno, contenido);
    aceptar->setObjectName(QStringLiteral("aplicar"));
    botones->addWidget(cancelar);
    botones->addWidget(aceptar);
    capa->addLayout(botones);
    connect(cancelar, &QPushButton::clicked, contenido, [contenido] { Superposicion::cerrarCon(contenido); });
    // The dates travel with the answer: the calendars leave with the dialog.
    connect(aceptar, &QPushButton::clicked, contenido, [contenido, desde, hasta] {
        Superposicion::cerrarCon(contenido, QVariantList{desde->selectedDate(), hasta->selectedDate()});
    });

    // The screen may be destroyed while the dialog is open, so `this` is checked through the
    // QPointer before any member is used after the await.
    QPointer<ReportsScreen> self(this);
    OpcionesDialogo opciones;
    opciones.titulo = QStringLiteral("Fechas");
    const QVariant valor = co_await mostrarDialogo(this, contenido, opciones);
    // An answer that is not a valid value, as Cancel gives, leaves period and range untouched.
    if (!self || !valor.isValid())
        co_return;
    const QVariantList fechas = valor.toList();
    setRangoPersonalizado(fechas.value(0).toDate(), fechas.value(1).toDate());
}

// Each call takes a new generation number; after the await, a result from a load that a newer one
// has superseded is dropped and reported with cargaAcabada(false), leaving the newer load to
// finish the job. Otherwise a report replaces the stored one and the pages are rebuilt, while a
// failure keeps the old report and records the message.
QCoro::Task<void> ReportsScreen::_load()
{
    QPointer<ReportsScreen> self(this);
    const int generacion = ++_generacion;
    _cargando = true;
    // Clearing the old error first means a retry swaps the error panel for the loading state or
    // the previous report.
    _error.reset();
    _mostrar();
    std::optional<SalesReport> informe;
    std::optional<QString> fallo;
    try {
        informe = co_await _servicio.load(_desde, _hasta);
    } catch (const std::exception &error) {
        fallo = displayMessage(error);
    }
    // Answers for a closed screen or an older load are dropped.
    if (!self)
        co_return;
    if (generacion != _generacion) {
        emit cargaAcabada(false);
        co_return;
    }
    if (informe) {
        _informe = std::move(informe);
        _rellenar();
    } else {
        // fallo was set in the catch, so it holds a value whenever informe is empty; the error now
        // takes precedence in _mostrar even though the previous report is kept.
        _error = withoutExceptionMarker(*fallo);
    }
    _cargando = false;
    _mostrar();
    emit cargaAcabada(true);
}

// Precedence is error, then no report yet (loading panel), then the pages. The reload bar shows
// only while reloading over an existing report with no error; the first load uses the panel's
// loading state instead.
void ReportsScreen::_mostrar()
{
    for (const auto &[periodo, chip] : std::as_const(_chips))
        chip->setSeleccionado(periodo == _periodo);
    _rango->setText(textoRango(_desde, _hasta));
    _refrescar->setEnabled(!_cargando);
    _progreso->setVisible(_cargando && _informe && !_error);
    if (_error) {
        _estado->mostrarError(*_error);
        _estado->show();
        _paginas->hide();
    } else if (!_informe) {
        _estado->mostrarCargando();
        _estado->show();
        _paginas->hide();
    } else {
        _estado->hide();
        _paginas->show();
    }
}

// Old pages are taken out of the stack and scheduled for deletion, then the three new ones are
// added in tab order so page index matches tab index.
void ReportsScreen::_rellenar()
{
    while (_paginas->count() > 0) {
        QWidget *vieja = _paginas->widget(0);
        _paginas->removeWidget(vieja);
        vieja->deleteLater();
    }
    _paginas->addWidget(_paginaVentas(*_informe));
    _paginas->addWidget(_paginaProductos(*_informe));
    _paginas->addWidget(_paginaFamilias(*_informe));
    // Keeps the tab that was open before the reload.
    _paginas->setCurrentIndex(_pestanas->currentIndex());
    _ajustarPaginas();
}

// The stack is as tall as the tab shown, not as the tallest one: the hidden pages take
// no room, and each page keeps its natural height with the rest left below it.
void ReportsScreen::_ajustarPaginas()
{
    for (int i = 0; i < _paginas->count(); ++i) {
        const bool actual = i == _paginas->currentIndex();
        _paginas->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                           actual ? QSizePolicy::Maximum : QSizePolicy::Ignored);
    }
    // Resizing and updating the geometry make the enclosing layout and scroll area take up the new
    // page height.
    _paginas->adjustSize();
    _paginas->updateGeometry();
}

// No tickets leaves only the empty text. Otherwise the page stacks key figures, an amendment note,
// daily bars, hourly bars and payment method bars, each bar sized against the largest value in its
// own card.
QWidget *ReportsScreen::_paginaVentas(const SalesReport &informe)
{
    QVBoxLayout *capa = nullptr;
    QWidget *hoja = pagina(QStringLiteral("ventas"), _paginas, &capa);
    if (informe.tickets.isEmpty()) {
        capa->addWidget(textoSinVentas(hoja));
        return hoja;
    }
    auto *kpis = new RejillaKpi(hoja);
    kpis->agregar(kIconoEuro, QStringLiteral("Total vendido"), Formats::money(informe.total),
                  ReportColors::green);
    kpis->agregar(kIconoTicket, QStringLiteral("Tickets"), numero(static_cast<double>(informe.ticketCount)),
                  ReportColors::blue);
    kpis->agregar(kIconoMedia, QStringLiteral("Ticket medio"), Formats::money(informe.averageTicket()),
                  ReportColors::orange);
    kpis->agregar(kIconoPorcentaje, QStringLiteral("IVA"), Formats::money(informe.tax), ReportColors::indigo);
    capa->addWidget(kpis);
    // Singular and plural by count: 1 gives "Incluye 1 rectificativa.", 3 gives "Incluye 3
    // rectificativas."
    if (informe.amendmentCount > 0) {
        QLabel *nota = etiqueta(QStringLiteral("Incluye %1 %2.")
                                    .arg(informe.amendmentCount)
                                    .arg(informe.amendmentCount == 1 ? QStringLiteral("rectificativa")
                                                                     : QStringLiteral("rectificativas")),
                                AppFonts::font(appTheme().listRow.subtitleFontSize, 600),
                                AppColors::secondaryText, hoja);
        nota->setObjectName(QStringLiteral("rectificativas"));
        capa->addWidget(nota);
    }

    // The daily card is built only for two or more days; with one day it would hold a single full
    // bar.
    if (informe.byDay.size() > 1) {
        double mayor = 0;
        for (const auto &dia : informe.byDay)
            mayor = std::max(mayor, dia.second);
        QList<std::tuple<QString, QString, double>> barras;
        for (const auto &[dia, importe] : informe.byDay)
            barras.append({conMayuscula(Formats::date(dia, QStringLiteral("ddd d MMM"))),
                           Formats::money(importe), fraccion(importe, mayor)});
        capa->addWidget(tarjetaDeBarras(QStringLiteral("ventasPorDia"), QStringLiteral("Ventas por día"),
                                        barras, ReportColors::green, hoja));
    }

    // The hourly maximum covers all 24 slots, so the largest hour fills its bar completely.
    double mayorHora = 0;
    for (const double importe : informe.byHour)
        mayorHora = std::max(mayorHora, importe);
    QList<std::tuple<QString, QString, double>> horas;
    // Hours with no sales are skipped; hour 9 becomes the label "09:00 – 09:59".
    for (int hora = 0; hora < 24; ++hora) {
        const double importe = informe.byHour.at(static_cast<std::size_t>(hora));
        if (importe == 0)
            continue;
        const QString hh = QStringLiteral("%1").arg(hora, 2, 10, QLatin1Char('0'));
        horas.append({hh + QStringLiteral(":00 – ") + hh + QStringLiteral(":59"), Formats::money(importe),
                      fraccion(importe, mayorHora)});
    }
    capa->addWidget(tarjetaDeBarras(QStringLiteral("ventasPorHora"), QStringLiteral("Ventas por hora"), horas,
                                    ReportColors::orange, hoja));

    double mayorMetodo = 0;
    for (const auto &metodo : informe.byPayment)
        mayorMetodo = std::max(mayorMetodo, metodo.second);
    QList<std::tuple<QString, QString, double>> metodos;
    for (const auto &[metodo, importe] : informe.byPayment)
        metodos.append({etiquetaMetodo(metodo), Formats::money(importe), fraccion(importe, mayorMetodo)});
    capa->addWidget(tarjetaDeBarras(QStringLiteral("formasDePago"), QStringLiteral("Formas de pago"), metodos,
                                    ReportColors::teal, hoja));
    return hoja;
}

// The first product row is taken as the best seller and as the unit reference for the bars, so the
// rows are read as ordered by units, largest first.
QWidget *ReportsScreen::_paginaProductos(const SalesReport &informe)
{
    QVBoxLayout *capa = nullptr;
    QWidget *hoja = pagina(QStringLiteral("productos"), _paginas, &capa);
    if (informe.products.isEmpty()) {
        capa->addWidget(textoSinVentas(hoja));
        return hoja;
    }
    auto *kpis = new RejillaKpi(hoja);
    kpis->agregar(kIconoCaja, QStringLiteral("Productos vendidos"),
                  numero(static_cast<double>(informe.products.size())), ReportColors::blue);
    kpis->agregar(kIconoMedia, QStringLiteral("Unidades"), numero(informe.units), ReportColors::green);
    kpis->agregar(kIconoEuro, QStringLiteral("Ingresos"), Formats::money(informe.total),
                  ReportColors::orange);
    kpis->agregar(kIconoEstrella, QStringLiteral("Más vendido"), informe.products.first().name,
                  ReportColors::indigo);
    capa->addWidget(kpis);

    const double primero = informe.products.first().units;
    QList<std::tuple<QString, QString, double>> top;
    // At most kMaxTop bars: 25 products give 10, 3 products give 3.
    for (qsizetype i = 0; i < std::min<qsizetype>(kMaxTop, informe.products.size()); ++i) {
        const ReportRow &fila = informe.products.at(i);
        top.append({fila.name, numero(fila.units), fraccion(fila.units, primero)});
    }
    capa->addWidget(tarjetaDeBarras(QStringLiteral("top10"), QStringLiteral("Top 10 más vendidos"), top,
                                    ReportColors::blue, hoja));

    QList<QStringList> filas;
    filas.reserve(informe.products.size());
    // Average price is amount over units, 0 when units are 0; the tickets column counts the row's
    // ticket entries.
    for (const ReportRow &fila : informe.products)
        filas.append({fila.name, fila.group, numero(fila.units), Formats::money(fila.amount),
                      Formats::money(fila.units == 0 ? 0.0 : fila.amount / fila.units),
                      numero(static_cast<double>(fila.tickets.size()))});
    // Two text columns, product and family, align left; the four figures align right.
    capa->addWidget(
        tarjetaDeTabla(QStringLiteral("detalleProductos"), QStringLiteral("Detalle de productos"),
                       {QStringLiteral("Producto"), QStringLiteral("Familia"), QStringLiteral("Cant."),
                        QStringLiteral("Total"), QStringLiteral("Precio medio"), QStringLiteral("Tickets")},
                       2, filas, hoja));
    return hoja;
}

// Bars are sized against the first family's amount, and the percentage column is each family's
// share of the sum of all family amounts, e.g. amounts 300 and 100 give bars 1.0 and 0.33 and
// shares "75.0 %" and "25.0 %".
QWidget *ReportsScreen::_paginaFamilias(const SalesReport &informe)
{
    QVBoxLayout *capa = nullptr;
    QWidget *hoja = pagina(QStringLiteral("familias"), _paginas, &capa);
    if (informe.families.isEmpty()) {
        capa->addWidget(textoSinVentas(hoja));
        return hoja;
    }
    const double primera = informe.families.first().amount;
    double suma = 0;
    for (const ReportRow &fila : informe.families)
        suma += fila.amount;
    QList<std::tuple<QString, QString, double>> barras;
    QList<QStringList> filas;
    for (const ReportRow &fila : informe.families) {
        barras.append({fila.name, Formats::money(fila.amount), fraccion(fila.amount, primera)});
        filas.append({fila.name, numero(fila.units), Formats::money(fila.amount),
                      porcentaje(fila.amount, suma), numero(static_cast<double>(fila.tickets.size()))});
    }
    capa->addWidget(tarjetaDeBarras(QStringLiteral("ventasPorFamilia"), QStringLiteral("Ventas por familia"),
                                    barras, ReportColors::indigo, hoja));
    // One text column, the family name, aligns left; units, total, share and tickets align right.
    capa->addWidget(
        tarjetaDeTabla(QStringLiteral("detalleFamilias"), QStringLiteral("Detalle de familias"),
                       {QStringLiteral("Familia"), QStringLiteral("Unidades"), QStringLiteral("Total"),
                        QStringLiteral("% ventas"), QStringLiteral("Tickets")},
                       1, filas, hoja));
    return hoja;
}
