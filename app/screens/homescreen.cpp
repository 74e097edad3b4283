/*
 * Builds the home screen from two parts. A dark header shows the avatar, business, greeting, date,
 * update and log-out. Below it sit the service card with its strip of hanging tables, a no-access
 * notice, and three menu sections; _reconstruir shows or hides the entries from the current user
 * rights. _cargarServicio makes sure a terminal exists, and only when the user may take orders
 * does it fetch the open cash session and the open orders side by side. The _generacion counter
 * lets only the newest load write _cajaAbiertaDesde, _mesas and _espacios. Reloads come from live
 * ticket notices, a timer while visible, the app becoming active, pull-to-refresh, session changes
 * and returning from any screen opened here.
 */
#include "screens/homescreen.h"

#include "core/formats.h"
#include "flows/userrights.h"
#include "models/tpvopenorder.h"
#include "models/tpvtable.h"
#include "providers/authprovider.h"
#include "services/actualizacion.h"
#include "services/avisosenvivo.h"
#include "services/cashsessionservice.h"
#include "services/tpvopenorderservice.h"
#include "services/tpvspacesservice.h"
#include "services/tpvterminalservice.h"
#include "theme/anchopc.h"
#include "theme/apptheme.h"
#include "theme/estiloinicio.h"
#include "widgets/etiqueta.h"
#include "widgets/iconosinicio.h"
#include "widgets/mensajero.h"
#include "widgets/navigator.h"
#include "widgets/scrolltactil.h"
#include "widgets/superposicion.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>

#include <algorithm>

namespace {

// One menu entry: the destination it opens, the object name of its row, title, subtitle, accent
// colour and icon name.
struct Entrada
{
    Destino destino;
    QString objeto;
    QString titulo;
    QString subtitulo;
    QColor color;
    QString icono;
};

// Function-local statics are built on first use and live for the whole program. The list order is
// the order in which rows are placed in the grid.
const QList<Entrada> &entradasServicio()
{
    static const QList<Entrada> list{
        {Destino::caja, QStringLiteral("menu_caja"), QStringLiteral("Caja"),
         QStringLiteral("Apertura, arqueo y cierre del día"), EstiloInicio::kColorCaja,
         QStringLiteral("pagos")},
        {Destino::informes, QStringLiteral("menu_informes"), QStringLiteral("Informes"),
         QStringLiteral("Ventas, productos y familias"), EstiloInicio::kColorInformes,
         QStringLiteral("grafica")},
    };
    return list;
}

const QList<Entrada> &entradasCarta()
{
    static const QList<Entrada> list{
        {Destino::articulos, QStringLiteral("menu_articulos"), QStringLiteral("Artículos"),
         QStringLiteral("Productos, precios e IVA"), EstiloInicio::kColorArticulos,
         QStringLiteral("caja-inventario")},
        {Destino::familias, QStringLiteral("menu_familias"), QStringLiteral("Familias"),
         QStringLiteral("Colores, combinados y notas rápidas"), EstiloInicio::kColorFamilias,
         QStringLiteral("categorias")},
    };
    return list;
}

const QList<Entrada> &entradasSala()
{
    static const QList<Entrada> list{
        {Destino::espacios, QStringLiteral("menu_espacios"), QStringLiteral("Espacios y mesas"),
         QStringLiteral("Salón, terraza y sus mesas"), EstiloInicio::kColorEspacios, QStringLiteral("mesa")},
        {Destino::meseros, QStringLiteral("menu_meseros"), QStringLiteral("Meseros"),
         QStringLiteral("Quién puede usar la comandera"), EstiloInicio::kColorMeseros,
         QStringLiteral("credencial")},
        {Destino::impresoras, QStringLiteral("menu_impresoras"), QStringLiteral("Impresoras"),
         QStringLiteral("Barra, cocina y qué imprime cada una"), EstiloInicio::kColorImpresoras,
         QStringLiteral("impresora")},
        {Destino::tpv, QStringLiteral("menu_tpv"), QStringLiteral("TPV"),
         QStringLiteral("Puestos de cobro y sus impresoras"), EstiloInicio::kColorTpv, QStringLiteral("tpv")},
    };
    return list;
}

// A small round dot of one colour.
class Punto : public QWidget
{
public:
    explicit Punto(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(10, 10); }
    void setColor(const QColor &color)
    {
        // The colour is kept as a dynamic property and read back in paintEvent; update() schedules
        // the repaint with the new colour.
        setProperty("colorPunto", color);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(property("colorPunto").value<QColor>());
        painter.drawEllipse(rect());
    }
};

// A translucent pill on the service card: an indicator and a short text.
class Pildora : public QWidget
{
public:
    // The pill styles the label it receives: it sets colour, font and plain text. The indicator
    // sits at the left, and the text takes the remaining width.
    Pildora(QWidget *indicador, QLabel *texto, QWidget *parent) : QWidget(parent)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(EstiloInicio::kPildoraIzquierda, EstiloInicio::kPildoraV,
                                EstiloInicio::kPildoraDerecha, EstiloInicio::kPildoraV);
        row->setSpacing(EstiloInicio::kPildoraHueco);
        row->addWidget(indicador, 0, Qt::AlignVCenter);
        colorEtiqueta(texto, AppColors::onColor);
        texto->setFont(AppFonts::font(AppType::label, 700));
        texto->setTextFormat(Qt::PlainText);
        row->addWidget(texto, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(EstiloInicio::kPildoraFondo));
        // A radius of half the height gives fully round ends at any height.
        const qreal radius = height() / 2.0;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
};

QWidget *pildora(QWidget *indicador, QLabel *texto, QWidget *parent)
{
    return new Pildora(indicador, texto, parent);
}

// The large card into the order-taking screen.
class ServiceHero : public QAbstractButton
{
public:
    explicit ServiceHero(QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        // _enfocarPrincipal looks this object name up to find the card.
        setObjectName(QStringLiteral("abrirComandera"));
        setText(QStringLiteral("Abrir comandera"));
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(EstiloInicio::kAltoTarjetaServicio);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(rect().topLeft(), rect().bottomRight());
        const QColor accent = AppColors::accent;
        // The gradient runs from the top-left to the bottom-right corner, and the far end is 18%
        // darker. While pressed, both ends are first darkened by 10%.
        fill.setColorAt(0, isDown() ? accent.darker(110) : accent);
        fill.setColorAt(1, (isDown() ? accent.darker(110) : accent).darker(118));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), EstiloInicio::kRadioTarjetaServicio,
                                EstiloInicio::kRadioTarjetaServicio);
        // The focus ring is inset 2 px, and its radius is reduced by the same 2 so it follows the
        // card's corners.
        if (hasFocus()) {
            painter.setPen(QPen(AppColors::onColor, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2),
                                    EstiloInicio::kRadioTarjetaServicio - 2,
                                    EstiloInicio::kRadioTarjetaServicio - 2);
        }
    }
};

// One entry of a menu section: its icon on a tinted square, title and a subtitle of at most
// two lines.
class MenuRow : public QAbstractButton
{
public:
    MenuRow(const Entrada &entrada, QWidget *parent) : QAbstractButton(parent), _entrada(entrada)
    {
        setObjectName(entrada.objeto);
        setText(entrada.titulo);
        setAccessibleName(entrada.titulo);
        setAccessibleDescription(entrada.subtitulo);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(EstiloInicio::kAltoFila);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // The width is only a hint; the Expanding policy lets the grid stretch the row while its
    // height stays fixed.
    QSize sizeHint() const override { return {160, EstiloInicio::kAltoFila}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = _entrada.color;
        // The background tint is drawn only on hover or press: alpha 0.05 while hovered and 0.10
        // while pressed, inset 2 px from the edge.
        if (isDown() || underMouse()) {
            QColor hover = color;
            hover.setAlphaF(isDown() ? 0.10 : 0.05);
            painter.setPen(Qt::NoPen);
            painter.setBrush(hover);
            painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), EstiloInicio::kRadioFila,
                                    EstiloInicio::kRadioFila);
        }
        const int pad = EstiloInicio::kRellenoFila;
        const QRect square(pad, pad, EstiloInicio::kCuadroIcono, EstiloInicio::kCuadroIcono);
        QColor tint = color;
        tint.setAlphaF(EstiloInicio::kTinte);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(QRectF(square), EstiloInicio::kRadioCuadroIcono,
                                EstiloInicio::kRadioCuadroIcono);
        constexpr int inset = EstiloInicio::kMargenIcono;
        IconosInicio::icono(_entrada.icono, color)
            .paint(&painter, square.adjusted(inset, inset, -inset, -inset));

        // Title and subtitle share the padding on both sides, so the text gets the full width less
        // twice pad.
        const int textWidth = width() - 2 * pad;
        const QFont title = AppFonts::font(AppType::titleSmall, 800);
        painter.setFont(title);
        painter.setPen(QColor(AppColors::ink));
        const QFontMetrics titleMetrics(title);
        // The title sits kIconoATitulo below the icon square and is elided at the right when wider
        // than textWidth.
        int y = square.bottom() + EstiloInicio::kIconoATitulo;
        painter.drawText(QRect(pad, y, textWidth, titleMetrics.height()), Qt::AlignLeft,
                         titleMetrics.elidedText(_entrada.titulo, Qt::ElideRight, textWidth));
        y += titleMetrics.height() + EstiloInicio::kTituloASubtitulo;
        const QFont sub = AppFonts::font(AppType::label, 400);
        painter.setFont(sub);
        painter.setPen(QColor(AppColors::secondaryText));
        const QFontMetrics subMetrics(sub);
        // Two lines at most: the second is cut short when the rest does not fit.
        const QRect room(pad, y, textWidth, 10000);
        // The height of two lines is measured with "A\nA" in a 10000-high box, so the measurement
        // is never clipped.
        const int twoLinesHigh =
            subMetrics.boundingRect(room, Qt::TextWordWrap, QStringLiteral("A\nA")).height();
        const QRect twoLines(pad, y, textWidth, twoLinesHigh);
        QString text = _entrada.subtitulo;
        // If the subtitle wraps taller than two lines, one character is chopped at a time until
        // the text plus "…" fits, and then the ellipsis is appended. A subtitle that empties
        // entirely is shown as "…" alone.
        if (subMetrics.boundingRect(room, Qt::TextWordWrap, text).height() > twoLinesHigh) {
            while (!text.isEmpty() &&
                   subMetrics.boundingRect(room, Qt::TextWordWrap, text + QStringLiteral("…")).height() >
                       twoLinesHigh)
                text.chop(1);
            text += QStringLiteral("…");
        }
        painter.drawText(twoLines, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    }

private:
    Entrada _entrada;
};

// The service card with the strip of hanging tables tucked under its lower edge.
class BloqueServicio : public QWidget
{
public:
    // Both children are reparented here and laid out by hand rather than by a layout. The card is
    // raised so it is drawn over the top of the strip.
    BloqueServicio(QWidget *hero, MesasColgadas *tira, QWidget *parent)
        : QWidget(parent), _hero(hero), _tira(tira)
    {
        setObjectName(QStringLiteral("bloqueServicio"));
        _tira->setParent(this);
        _hero->setParent(this);
        _hero->raise();
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // A change in strip height repositions both children and calls updateGeometry, so the
        // parent layout reads the new fixed height.
        QObject::connect(tira, &MesasColgadas::altoCambiado, this, [this] {
            _colocar();
            updateGeometry();
        });
    }

    int alto() const
    {
        const int strip = _tira->altoPreferido();
        // With an empty strip the block is exactly the card height. Otherwise the strip adds its
        // height less the overlap; e.g. a 60 strip with a 12 overlap adds 48.
        return EstiloInicio::kAltoTarjetaServicio + (strip > 0 ? strip - EstiloMesasColgadas::kSolape : 0);
    }
    QSize sizeHint() const override { return {300, alto()}; }
    QSize minimumSizeHint() const override { return {200, alto()}; }

protected:
    void resizeEvent(QResizeEvent *) override { _colocar(); }

private:
    void _colocar()
    {
        _hero->setGeometry(0, 0, width(), EstiloInicio::kAltoTarjetaServicio);
        const int strip = _tira->altoPreferido();
        // The stubs hang from behind the card: their tops hide under its lower edge.
        _tira->setGeometry(EstiloInicio::kMargen,
                           EstiloInicio::kAltoTarjetaServicio - EstiloMesasColgadas::kSolape,
                           std::max(0, width() - 2 * EstiloInicio::kMargen), strip);
        // The card is raised again after the geometry changes so the overlapping top of the strip
        // stays hidden behind it.
        _hero->raise();
        // The block sets its own fixed height on every placement so it always matches alto().
        setFixedHeight(alto());
    }

    QWidget *_hero;
    MesasColgadas *_tira;
};

// The dark band at the top of home.
class Cabecera : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(AppColors::ink)); }
};

// The period lives in a function-local static, so setPeriodoRecarga changes the interval of
// screens built afterwards. A timer that is already running keeps the interval it was given.
int &periodoRecarga()
{
    static int ms = HomeScreen::kRecargaMs;
    return ms;
}

QStringList piezas(const QString &nombre)
{
    // The name is trimmed and split on runs of whitespace with empty parts dropped, e.g. "  a  b c
    // " gives ["a", "b", "c"].
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return nombre.trimmed().split(blanks, Qt::SkipEmptyParts);
}

} // namespace

HomeScreen::HomeScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("homeScreen"));
    // The widgets are built before any signal is connected, so every handler below finds its
    // members in place.
    _construir();

    AvisosEnVivo &avisos = AvisosEnVivo::instance();
    // iniciar is paired with detener in the destructor, which runs only while the subscription
    // connection is valid.
    avisos.iniciar();
    _suscripcion = connect(&avisos, &AvisosEnVivo::ticketCreado, this, [this] { _cargarServicio(); });
    _fechasListas = true;

    _reloj.setInterval(periodoRecarga());
    // Timer ticks are ignored while the screen is hidden, for instance behind a pushed screen.
    // Returning from that screen reloads through _abrirPantalla instead.
    connect(&_reloj, &QTimer::timeout, this, [this] {
        if (!isVisible())
            return;
        _reconstruir();
        _cargarServicio();
    });
    _reloj.start();
    _ciclo =
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive)
                return;
            _reconstruir();
            _cargarServicio();
        });
    if (AuthProvider *auth = AuthProvider::instance())
        connect(auth, &AuthProvider::changed, this, &HomeScreen::_alCambiarSesion);
    connect(&TpvTerminalService::instance(), &TpvTerminalService::currentTerminalIdChanged, this,
            &HomeScreen::_reconstruir);
    connect(&TpvTerminalService::instance(), &TpvTerminalService::terminalsChanged, this,
            &HomeScreen::_reconstruir);
    // Only the labels and sections are filled here. The first network load waits for the first
    // show, in showEvent.
    _reconstruir();
}

void HomeScreen::setPeriodoRecarga(int ms)
{
    periodoRecarga() = ms;
}

HomeScreen::~HomeScreen()
{
    // The application-state connection is removed explicitly because qApp outlives this screen.
    _reloj.stop();
    disconnect(_ciclo);
    if (_suscripcion) {
        disconnect(_suscripcion);
        AvisosEnVivo::instance().detener();
    }
}

QString HomeScreen::_initialsFor(const QString &nombre)
{
    // Blank gives "?", one word gives its first letter, and more words give the first letters of
    // the first two; e.g. "x y z" gives "XY", all upper-cased.
    const QStringList words = piezas(nombre);
    if (words.isEmpty())
        return QStringLiteral("?");
    if (words.size() == 1)
        return words.first().left(1).toUpper();
    return (words.at(0).left(1) + words.at(1).left(1)).toUpper();
}

QString HomeScreen::primerNombre(const QString &nombre)
{
    const QStringList words = piezas(nombre);
    // Returns the first whitespace-separated word, or an empty string for a blank name.
    return words.isEmpty() ? QString() : words.first();
}

QString HomeScreen::_fecha(const QDateTime &ahora)
{
    // The time is converted to local time before formatting. Only the first character is raised to
    // upper case, and an empty result stays empty.
    QString text = Formats::date(ahora.toLocalTime(), QStringLiteral("dddd d 'de' MMMM, HH:mm"));
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

QString HomeScreen::textoMesas(const QList<MesaColgada> &mesas)
{
    // Example: two tables with totals 12.5 and 7.5 give "2 mesas abiertas, " followed by
    // Formats::money(20). A single table uses the singular text.
    if (mesas.isEmpty())
        return QStringLiteral("Sin mesas abiertas");
    double total = 0;
    for (const MesaColgada &mesa : mesas)
        total += mesa.total;
    const QString count = mesas.size() == 1 ? QStringLiteral("1 mesa abierta")
                                            : QStringLiteral("%1 mesas abiertas").arg(mesas.size());
    return count + QStringLiteral(", ") + Formats::money(total);
}

void HomeScreen::_construir()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_construirCabecera());

    _contenido = new QWidget;
    _contenido->setObjectName(QStringLiteral("contenidoInicio"));
    // The column layout starts vertical; _aplicarAncho at the end of construction sets the real
    // direction, spacing and stretches.
    _columnas = new QBoxLayout(QBoxLayout::TopToBottom, _contenido);
    _columnas->setContentsMargins(EstiloInicio::kMargen, EstiloInicio::kMargen, EstiloInicio::kMargen,
                                  EstiloInicio::kMargenInferior);

    // The left column holds, in order, the service block, the no-access notice, the spacer, the
    // "Servicio" section and a stretch.
    _izquierda = new QWidget(_contenido);
    _izquierdaLayout = new QVBoxLayout(_izquierda);
    _izquierdaLayout->setContentsMargins(0, 0, 0, 0);
    _izquierdaLayout->setSpacing(0);
    _bloqueServicio = _construirServicio();
    _izquierdaLayout->addWidget(_bloqueServicio);
    _sinAcceso = new QWidget(_izquierda);
    _sinAcceso->setObjectName(QStringLiteral("sinAccesoComandera"));
    _sinAcceso->setAttribute(Qt::WA_StyledBackground);
    // The rule is scoped to the object name, so the child labels do not get the border or
    // background. arg fills the lowest marker first: border goes to %1, radius to %2 and surface
    // to %3.
    _sinAcceso->setStyleSheet(
        QStringLiteral("#sinAccesoComandera { background: %3; border: 1px solid %1; border-radius: %2px; }")
            .arg(AppColors::border.css())
            .arg(EstiloInicio::kRadioSeccion)
            .arg(AppColors::surface.css()));
    {
        auto *box = new QVBoxLayout(_sinAcceso);
        box->setContentsMargins(EstiloInicio::kRellenoServicioH, EstiloInicio::kRellenoServicioV,
                                EstiloInicio::kRellenoServicioH, EstiloInicio::kRellenoServicioV);
        box->setSpacing(EstiloInicio::kLineasServicio);
        auto *icon = new QLabel(_sinAcceso);
        icon->setPixmap(
            IconosInicio::icono(QStringLiteral("credencial"), QColor(AppColors::warning)).pixmap(40, 40));
        box->addWidget(icon);
        auto *title = new QLabel(QStringLiteral("Tu cuenta no tiene acceso a la comandera"), _sinAcceso);
        title->setObjectName(QStringLiteral("tituloSinAcceso"));
        title->setWordWrap(true);
        title->setFont(AppFonts::font(AppType::headlineSmall, 800));
        colorEtiqueta(title, AppColors::ink);
        box->addWidget(title);
        _textoSinAcceso = new QLabel(_sinAcceso);
        _textoSinAcceso->setObjectName(QStringLiteral("textoSinAcceso"));
        _textoSinAcceso->setTextFormat(Qt::PlainText);
        _textoSinAcceso->setWordWrap(true);
        _textoSinAcceso->setFont(AppFonts::font(AppType::bodyLarge, 500));
        colorEtiqueta(_textoSinAcceso, AppColors::secondaryText);
        box->addWidget(_textoSinAcceso);
    }
    _sinAcceso->hide();
    _izquierdaLayout->addWidget(_sinAcceso);
    // A pointer to the spacer is kept so _reconstruir can resize it depending on whether the
    // service block shows.
    _huecoServicio =
        new QSpacerItem(0, EstiloInicio::kTrasServicio, QSizePolicy::Minimum, QSizePolicy::Fixed);
    _izquierdaLayout->addSpacerItem(_huecoServicio);

    _derecha = new QWidget(_contenido);
    _derechaLayout = new QVBoxLayout(_derecha);
    _derechaLayout->setContentsMargins(0, 0, 0, 0);
    _derechaLayout->setSpacing(EstiloInicio::kEntreSecciones);

    // Each section is a title over a bordered card with a grid. Rows are created and recorded in
    // target.entradas but not placed in the grid; _reconstruir places only the visible ones.
    const auto seccion = [this](Seccion &target, const QString &objeto, const QString &titulo,
                                const QList<Entrada> &entradas, QVBoxLayout *column) {
        target.widget = new QWidget;
        target.widget->setObjectName(objeto);
        auto *box = new QVBoxLayout(target.widget);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(EstiloInicio::kTituloSeccion);
        auto *title = new QLabel(titulo, target.widget);
        title->setFont(AppFonts::font(AppType::barTitle, 800));
        colorEtiqueta(title, AppColors::ink);
        box->addWidget(title);
        target.tarjeta = new QWidget(target.widget);
        target.tarjeta->setObjectName(objeto + QStringLiteral("_tarjeta"));
        target.tarjeta->setAttribute(Qt::WA_StyledBackground);
        // The two-string arg fills %1 and %2 with the object name and border; radius then fills %3
        // and surface %4.
        target.tarjeta->setStyleSheet(
            QStringLiteral("#%1 { background: %4; border: 1px solid %2; border-radius: %3px; }")
                .arg(target.tarjeta->objectName(), AppColors::border.css())
                .arg(EstiloInicio::kRadioSeccion)
                .arg(AppColors::surface.css()));
        auto *grid = new QGridLayout(target.tarjeta);
        grid->setContentsMargins(EstiloInicio::kRellenoSeccion, EstiloInicio::kRellenoSeccion,
                                 EstiloInicio::kRellenoSeccion, EstiloInicio::kRellenoSeccion);
        grid->setSpacing(EstiloInicio::kEntreFilas);
        for (const Entrada &entrada : entradas) {
            auto *row = new MenuRow(entrada, target.tarjeta);
            const Destino destino = entrada.destino;
            connect(row, &QAbstractButton::clicked, this, [this, destino] { abrir(destino); });
            target.entradas.append({row, destino});
        }
        box->addWidget(target.tarjeta);
        column->addWidget(target.widget);
    };
    seccion(_servicio, QStringLiteral("seccion_servicio"), QStringLiteral("Servicio"), entradasServicio(),
            _izquierdaLayout);
    // The stretch keeps the left column's content at the top when the right column is taller.
    _izquierdaLayout->addStretch(1);
    seccion(_carta, QStringLiteral("seccion_carta"), QStringLiteral("Carta"), entradasCarta(),
            _derechaLayout);
    seccion(_sala, QStringLiteral("seccion_sala"), QStringLiteral("Sala y equipo"), entradasSala(),
            _derechaLayout);
    _derechaLayout->addStretch(1);

    // The 5 and 4 stretches hold in the two-column layout; in one column _aplicarAncho sets both
    // to 0.
    _columnas->addWidget(_izquierda, 5);
    _columnas->addWidget(_derecha, 4);

    auto *scroll = ScrollTactil::crear(new AnchoPc(_contenido, AnchoPc::kInicio), this);
    scroll->setObjectName(QStringLiteral("desplazamientoInicio"));
    // The pull-to-refresh callback holds a QPointer and does nothing once the screen is gone.
    _tirar = new TirarParaRefrescar(scroll, [self = QPointer<HomeScreen>(this)]() -> QCoro::Task<void> {
        if (self)
            co_await self->_cargarServicio();
    });
    layout->addWidget(scroll, 1);
    // Called last, after every member _aplicarAncho reads exists. Its early return on a null
    // _columnas covers any call before this point.
    _aplicarAncho();
}

QWidget *HomeScreen::_construirCabecera()
{
    auto *band = new Cabecera(this);
    band->setObjectName(QStringLiteral("cabeceraInicio"));
    auto *inner = new QWidget;
    auto *rows = new QVBoxLayout(inner);
    rows->setContentsMargins(EstiloInicio::kMargen, EstiloInicio::kBandaV, EstiloInicio::kMargen,
                             EstiloInicio::kBandaV);
    rows->setSpacing(EstiloInicio::kBandaFilas);
    auto *top = new QHBoxLayout;
    top->setSpacing(EstiloInicio::kBandaHueco);

    _avatar = new QLabel(inner);
    _avatar->setObjectName(QStringLiteral("avatar"));
    _avatar->setFixedSize(EstiloInicio::kAvatar, EstiloInicio::kAvatar);
    _avatar->setAlignment(Qt::AlignCenter);
    _avatar->setTextFormat(Qt::PlainText);
    _avatar->setFont(AppFonts::font(AppType::titleSmall, 800));
    // The single arg fills %1 with the radius, and the two-string arg then fills %2 and %3 with
    // background and text colour.
    _avatar->setStyleSheet(QStringLiteral("background: %2; color: %3; border-radius: %1px;")
                               .arg(AppRadius::circle(EstiloInicio::kAvatar))
                               .arg(EstiloInicio::kAvatarFondo.css(), AppColors::onColor.css()));
    top->addWidget(_avatar, 0, Qt::AlignVCenter);

    auto *names = new QVBoxLayout;
    names->setSpacing(AppSpacing::textLines);
    _negocio = new QLabel(inner);
    _negocio->setObjectName(QStringLiteral("nombreNegocio"));
    _negocio->setTextFormat(Qt::PlainText);
    _negocio->setFont(AppFonts::font(AppType::barTitle, 800));
    colorEtiqueta(_negocio, AppColors::onColor);
    // An Ignored horizontal policy stops a long business name from widening the header; the label
    // takes whatever width the row leaves.
    _negocio->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    names->addWidget(_negocio);
    _saludo = new QLabel(inner);
    _saludo->setObjectName(QStringLiteral("saludo"));
    _saludo->setTextFormat(Qt::PlainText);
    _saludo->setFont(AppFonts::font(AppType::body, 500));
    colorEtiqueta(_saludo, EstiloInicio::kSaludo);
    _saludo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    names->addWidget(_saludo);
    top->addLayout(names, 1);

    auto *update = new QToolButton(inner);
    update->setObjectName(QStringLiteral("actualizar"));
    update->setText(QStringLiteral("Actualizar (v") + Actualizacion::kVersionActual + QStringLiteral(")"));
    update->setIcon(IconosInicio::icono(QStringLiteral("actualizar"), AppColors::onColor));
    update->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    update->setCursor(Qt::PointingHandCursor);
    update->setFont(AppFonts::font(AppType::label, 700));
    update->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none;"
                                         " padding: %2px %3px; border-radius: %4px; }"
                                         " QToolButton:hover { background: %5; }")
                              .arg(AppColors::onColor.css())
                              .arg(EstiloInicio::kActualizarV)
                              .arg(EstiloInicio::kActualizarH)
                              .arg(EstiloInicio::kRadioActualizar)
                              .arg(EstiloInicio::kBandaHover.css()));
    connect(update, &QToolButton::clicked, this, [this] {
        // The manual update action is an optional hook in the Destinos table. Without it, a notice
        // is shown instead.
        if (const auto &manual = Destinos::tabla().actualizarManual)
            manual(this);
        else
            Mensajero::avisar(this, QStringLiteral("Disponible próximamente"));
    });
    top->addWidget(update, 0, Qt::AlignVCenter);

    auto *logout = new QToolButton(inner);
    logout->setObjectName(QStringLiteral("cerrarSesion"));
    logout->setToolTip(QStringLiteral("Cerrar sesión"));
    logout->setAccessibleName(QStringLiteral("Cerrar sesión"));
    logout->setIcon(IconosInicio::icono(QStringLiteral("salir"), AppColors::onColor));
    logout->setIconSize(QSize(22, 22));
    logout->setCursor(Qt::PointingHandCursor);
    // The log-out button is a touch-target square, and its hover background is a circle of that
    // size.
    logout->setFixedSize(appTheme().touchTarget, appTheme().touchTarget);
    logout->setStyleSheet(
        QStringLiteral("QToolButton { background: transparent; border: none; border-radius: %1px; }"
                       " QToolButton:hover { background: %2; }")
            .arg(AppRadius::circle(appTheme().touchTarget))
            .arg(EstiloInicio::kBandaHover.css()));
    connect(logout, &QToolButton::clicked, this, [this] { _handleLogout(); });
    top->addWidget(logout, 0, Qt::AlignVCenter);
    rows->addLayout(top);

    _fechaLinea = new QLabel(inner);
    _fechaLinea->setObjectName(QStringLiteral("fecha"));
    _fechaLinea->setTextFormat(Qt::PlainText);
    _fechaLinea->setFont(AppFonts::font(AppType::label, 600));
    colorEtiqueta(_fechaLinea, EstiloInicio::kFecha);
    rows->addWidget(_fechaLinea);

    auto *bandLayout = new QVBoxLayout(band);
    bandLayout->setContentsMargins(0, 0, 0, 0);
    bandLayout->addWidget(new AnchoPc(inner, AnchoPc::kInicio, band));
    return band;
}

QWidget *HomeScreen::_construirServicio()
{
    auto *hero = new ServiceHero;
    auto *content = new QVBoxLayout(hero);
    content->setContentsMargins(EstiloInicio::kRellenoServicioH, EstiloInicio::kRellenoServicioV,
                                EstiloInicio::kRellenoServicioH, EstiloInicio::kRellenoServicioV);
    content->setSpacing(EstiloInicio::kLineasServicio);
    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Abrir comandera"), hero);
    title->setFont(AppFonts::font(AppType::displaySmall, 800, AppFonts::condensed));
    colorEtiqueta(title, AppColors::onColor);
    titleRow->addWidget(title, 1);
    auto *arrow = new QLabel(hero);
    arrow->setPixmap(IconosInicio::icono(QStringLiteral("flecha"), AppColors::onColor).pixmap(28, 28));
    arrow->setStyleSheet(QStringLiteral("background: transparent;"));
    titleRow->addWidget(arrow, 0, Qt::AlignTop);
    content->addLayout(titleRow);
    auto *line = new QLabel(QStringLiteral("Toma pedidos, envía a cocina y cobra las mesas"), hero);
    line->setFont(AppFonts::font(AppType::body, 500));
    line->setWordWrap(true);
    colorEtiqueta(line, EstiloInicio::kLineaServicio);
    content->addWidget(line);
    content->addStretch(1);

    auto *pills = new QHBoxLayout;
    pills->setSpacing(EstiloInicio::kEntrePildoras);
    auto *dot = new Punto;
    dot->setObjectName(QStringLiteral("puntoCaja"));
    // The dot starts in the loading colour; _reconstruir recolours it once the cash state is
    // known.
    dot->setColor(QColor(EstiloInicio::kCajaCargando));
    _puntoCaja = dot;
    _textoCaja = new QLabel;
    _textoCaja->setObjectName(QStringLiteral("estadoCaja"));
    pills->addWidget(pildora(dot, _textoCaja, hero), 0);
    auto *tableIcon = new QLabel;
    tableIcon->setPixmap(IconosInicio::icono(QStringLiteral("mesa"), AppColors::onColor).pixmap(16, 16));
    tableIcon->setStyleSheet(QStringLiteral("background: transparent;"));
    _textoMesas = new QLabel;
    _textoMesas->setObjectName(QStringLiteral("estadoMesas"));
    pills->addWidget(pildora(tableIcon, _textoMesas, hero), 0);
    pills->addStretch(1);
    content->addLayout(pills);
    // Every child of the card is made transparent to the mouse, so a press anywhere reaches the
    // card's button. It runs after all children exist; a child added later would not get it.
    for (QWidget *child : hero->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(hero, &QAbstractButton::clicked, this, [this] { abrir(Destino::comandera); });

    _tira = new MesasColgadas;
    connect(_tira, &MesasColgadas::mesaPulsada, this, [this](qint64 tableId, const QString &tableName) {
        // Destinos::crearMesa may return null, in which case a notice is shown instead of a
        // screen.
        if (QWidget *screen = Destinos::crearMesa(tableId, tableName))
            _abrirPantalla(screen);
        else
            Mensajero::avisar(this, QStringLiteral("Disponible próximamente"));
    });
    return new BloqueServicio(hero, _tira, nullptr);
}

// Rebuilds every label, colour and section from the current auth, rights, terminal and cached load
// results. It makes no network request, so it can be called freely from any handler.
void HomeScreen::_reconstruir()
{
    const AuthProvider *auth = AuthProvider::instance();
    const std::optional<AppUser> user = auth ? auth->user() : std::nullopt;
    const EmployeePermissions permissions = auth ? auth->permissions() : EmployeePermissions();
    // With no user, "usuario" stands in, so the avatar shows "U" and the greeting uses that word.
    const QString fuente = user ? user->displayName() : QStringLiteral("usuario");
    _avatar->setText(_initialsFor(fuente));
    _negocio->setText(user ? user->ticketHeaderName() : QStringLiteral("Duzorodo"));
    QString greeting = QStringLiteral("Hola, ") + primerNombre(fuente);
    // The terminal name is appended only when it is not blank after trimming, giving "Hola, <first
    // name> en <terminal>".
    if (const auto terminal = TpvTerminalService::instance().currentTerminal()) {
        const QString name = terminal->name.trimmed();
        if (!name.isEmpty())
            greeting += QStringLiteral(" en ") + name;
    }
    _saludo->setText(greeting);
    // The date line stays empty until the constructor sets _fechasListas.
    _fechaLinea->setText(_fechasListas ? _fecha(QDateTime::currentDateTime()) : QString());

    const UserRights rights = UserRights::current();
    const bool owner = rights.owner;
    const bool servicio = rights.takeOrders;
    const bool articulos = rights.manageCatalogue;
    const bool espacios = rights.manageSpaces;
    // Catalogue entries follow manageCatalogue, spaces follow manageSpaces, and every other
    // destination shows only for the owner.
    const auto visible = [&](Destino destino) {
        switch (destino) {
        case Destino::articulos:
        case Destino::familias:
            return articulos;
        case Destino::espacios:
            return espacios;
        default:
            return owner;
        }
    };
    _bloqueServicio->setVisible(servicio);
    // Only once the permissions are in: until then a waiter would read a refusal for a moment.
    const bool sinAcceso = rights.refused;
    if (sinAcceso)
        _textoSinAcceso->setText(textoSinAcceso(permissions, user->ticketHeaderName()));
    _sinAcceso->setVisible(sinAcceso);
    // The gap under the left group is kTrasServicio when the service block shows and kSinServicio
    // otherwise.
    _huecoServicio->changeSize(0, servicio ? EstiloInicio::kTrasServicio : EstiloInicio::kSinServicio,
                               QSizePolicy::Minimum, QSizePolicy::Fixed);
    // Every row is taken out of the grid, and the visible ones are put back two per grid row in
    // list order, so hidden entries leave no hole. Example: with the first of three entries
    // hidden, the others go to (0,0) and (0,1). A section with no visible entry is hidden whole.
    for (Seccion *section : {&_servicio, &_carta, &_sala}) {
        auto *grid = static_cast<QGridLayout *>(section->tarjeta->layout());
        int shown = 0;
        for (const auto &[row, destino] : std::as_const(section->entradas)) {
            grid->removeWidget(row);
            const bool show = visible(destino);
            row->setVisible(show);
            if (show) {
                grid->addWidget(row, shown / 2, shown % 2);
                ++shown;
            }
        }
        for (int column = 0; column < 2; ++column)
            grid->setColumnStretch(column, 1);
        section->widget->setVisible(shown > 0);
    }

    _textoCaja->setText(_estadoCaja());
    // Not loaded yet gives the loading colour, an open session gives positive, and no session
    // gives negative.
    static_cast<Punto *>(_puntoCaja)
        ->setColor(!_cajaCargada       ? QColor(EstiloInicio::kCajaCargando)
                   : _cajaAbiertaDesde ? QColor(AppColors::positive)
                                       : QColor(AppColors::negative));
    _textoMesas->setText(_estadoMesas());
    // Visibility may have changed above and could leave the left column empty, so the column
    // layout is reapplied.
    _aplicarAncho();
}

QString HomeScreen::_estadoCaja() const
{
    if (!_cajaCargada)
        return QStringLiteral("Comprobando la caja…");
    if (!_cajaAbiertaDesde)
        return QStringLiteral("Caja cerrada");
    // Example: a session opened at 08:05 local time gives "Caja abierta desde las 08:05".
    return QStringLiteral("Caja abierta desde las ") +
           _cajaAbiertaDesde->toLocalTime().toString(QStringLiteral("HH:mm"));
}

bool HomeScreen::_puedeVerMesas() const
{
    return UserRights::current().takeOrders;
}

void HomeScreen::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Focus arriving on the screen itself is passed on to its main control with the same reason.
    _enfocarPrincipal(event->reason());
}

void HomeScreen::_enfocarPrincipal(Qt::FocusReason motivo)
{
    QWidget *principal = nullptr;
    // The service card is preferred whenever it is meant to show. Otherwise the focus chain is
    // walked from this widget for the first descendant that takes tab focus and is visible and
    // enabled; the walk stops on returning to this widget or leaving it.
    if (auto *hero = findChild<QAbstractButton *>(QStringLiteral("abrirComandera"));
        hero && hero->isVisibleTo(this))
        principal = hero;
    for (QWidget *w = nextInFocusChain(); !principal && w != this && isAncestorOf(w);
         w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled())
            principal = w;
    }
    if (!principal)
        return;
    // The chosen widget is remembered so _alCambiarSesion can tell whether the person has moved
    // focus since.
    _focoPuesto = principal;
    principal->setFocus(motivo);
}

void HomeScreen::_alCambiarSesion()
{
    _reconstruir();
    // Late permissions may show "Abrir comandera": the focus goes there unless the person moved it.
    if (_focoPuesto && _focoPuesto->hasFocus())
        _enfocarPrincipal(Qt::OtherFocusReason);
    // Permissions arrive after the user: a reload that went without the tables for want of them
    // is done again as soon as they allow the tables.
    if (!_primeraVez && !_mesasPedidas && _puedeVerMesas())
        _cargarServicio();
}

// The first paragraph depends on the catalogue and spaces permissions, with four cases. The second
// always names the business and tells the person how to get till access.
QString HomeScreen::textoSinAcceso(const EmployeePermissions &permisos, const QString &negocio)
{
    QString puedes;
    if (permisos.tpvArticulos && permisos.tpvEspacios)
        puedes =
            QStringLiteral("Desde aquí puedes gestionar la carta (artículos y familias) y los espacios y "
                           "mesas.");
    else if (permisos.tpvArticulos)
        puedes = QStringLiteral("Desde aquí puedes gestionar la carta: artículos y familias.");
    else if (permisos.tpvEspacios)
        puedes = QStringLiteral("Desde aquí puedes gestionar los espacios y las mesas.");
    else
        puedes =
            QStringLiteral("Por ahora tu cuenta no puede tomar pedidos, cobrar ni cambiar nada en este TPV.");
    return puedes + QStringLiteral("\n\nPara tomar pedidos y cobrar, pide a la persona responsable de ") +
           negocio +
           QStringLiteral(" que active tu «Acceso a la comandera» en «Meseros». Después cierra sesión y "
                          "vuelve a entrar.");
}

QString HomeScreen::_estadoMesas() const
{
    // Until the first table load succeeds, a loading text is shown instead of the count.
    return _mesasCargadas ? textoMesas(_mesas) : QStringLiteral("Cargando mesas…");
}

void HomeScreen::_aplicarAncho()
{
    if (!_columnas)
        return;
    // The current mode is stored so resizeEvent can react only when the width crosses the
    // threshold.
    _dosColumnas = esPantallaAncha(width());
    // Whether they are meant to show, not whether they show: once the column is hidden its
    // children never count as visible, and the column would stay hidden for good.
    const bool izquierdaVacia =
        _bloqueServicio->isHidden() && _sinAcceso->isHidden() && _servicio.widget->isHidden();
    // The column's visibility is changed only when it differs from what is wanted, so repeated
    // calls do not toggle it.
    if (izquierdaVacia != _izquierda->isHidden())
        _izquierda->setVisible(!izquierdaVacia);
    // Wide: side by side at 5:4, with the right column lowered by kBajadaDerecha. Narrow: stacked
    // with no stretch, and the right column's top gap depends on whether the left column is empty.
    if (_dosColumnas) {
        _columnas->setDirection(QBoxLayout::LeftToRight);
        _columnas->setSpacing(EstiloInicio::kSeparacionColumnas);
        _columnas->setStretch(0, 5);
        _columnas->setStretch(1, 4);
        _derechaLayout->setContentsMargins(0, EstiloInicio::kBajadaDerecha, 0, 0);
    } else {
        _columnas->setDirection(QBoxLayout::TopToBottom);
        _columnas->setSpacing(0);
        _columnas->setStretch(0, 0);
        _columnas->setStretch(1, 0);
        _derechaLayout->setContentsMargins(
            0, izquierdaVacia ? EstiloInicio::kSinServicio : EstiloInicio::kEntreSecciones, 0, 0);
    }
    // The gap before "Servicio" counts only when the left group shows something above it.
    _izquierdaLayout->invalidate();
}

void HomeScreen::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), QColor(AppColors::background));
}

void HomeScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The layout is reapplied only when the width crosses the wide-screen threshold; other resizes
    // leave it alone.
    if (esPantallaAncha(width()) != _dosColumnas)
        _aplicarAncho();
}

void HomeScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show starts the initial load; later shows rely on the timer, notices and
    // returns from pushed screens.
    if (!_primeraVez)
        return;
    _primeraVez = false;
    // After the first frame: the updater's entry check and the first load.
    QTimer::singleShot(0, this, [this] {
        if (const auto &alEntrar = Destinos::tabla().actualizarAlEntrar)
            alEntrar(this);
        _cargarServicio();
    });
}

QCoro::Task<void> HomeScreen::abrir(Destino destino)
{
    // Destinos::crear may return null for a destination with no screen, which shows a notice
    // instead.
    QWidget *screen = Destinos::crear(destino);
    if (!screen) {
        Mensajero::avisar(this, QStringLiteral("Disponible próximamente"));
        co_return;
    }
    co_await _abrirPantalla(screen);
}

QCoro::Task<void> HomeScreen::_abrirPantalla(QWidget *pantalla)
{
    QPointer<HomeScreen> self(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        // No navigator can take the screen, so it is deleted here to avoid leaving it without an
        // owner.
        delete pantalla;
        co_return;
    }
    // After the push completes the data is reloaded, so anything changed in that screen shows on
    // return.
    co_await navigator->push(pantalla);
    if (!self)
        co_return;
    co_await _cargarServicio();
}

QCoro::Task<void> HomeScreen::_cargarServicio()
{
    QPointer<HomeScreen> self(this);
    // Each load takes a new number. Every later write checks that the number is still the latest,
    // so an older load that finishes late changes nothing.
    const int generation = ++_generacion;
    // The flag is raised before the wait so a session change during it does not start a second
    // load. After the wait it is set to whether the tables were actually requested.
    _mesasPedidas = true;
    try {
        // A failed terminal check is ignored, and the load goes on without a terminal name.
        co_await TpvTerminalService::instance().ensureTerminal();
    } catch (const std::exception &) {
        // The greeting simply goes without a terminal.
    }
    if (!self || generation != _generacion)
        co_return;
    // Decided now, not before the wait: the permissions may have arrived meanwhile. Without till
    // rights the service block is hidden and neither the cash nor the tables are asked for.
    const bool tables = _puedeVerMesas();
    _mesasPedidas = tables;
    _reconstruir();
    if (!tables)
        co_return;
    // Both tasks are created before either is awaited, so the two requests run at the same time.
    // Awaiting them in turn only waits until both have finished.
    QCoro::Task<void> cash = _cargarCaja(generation);
    QCoro::Task<void> list = _cargarMesas(generation);
    co_await std::move(cash);
    co_await std::move(list);
}

QCoro::Task<void> HomeScreen::_cargarCaja(int generation)
{
    QPointer<HomeScreen> self(this);
    std::optional<CashSession> session;
    try {
        session = co_await CashSessionService().getOpenSession();
    } catch (const std::exception &) {
        // On failure the previous cash state stays, and no servicioCargado is emitted for this
        // part.
        co_return;
    }
    if (!self || generation != _generacion)
        co_return;
    _cajaAbiertaDesde = session ? std::optional<QDateTime>(session->openedAt) : std::nullopt;
    _cajaCargada = true;
    _reconstruir();
    // Both the cash part and the tables part emit this signal, so one full load can emit it twice.
    emit servicioCargado();
}

QCoro::Task<void> HomeScreen::_cargarMesas(int generation)
{
    QPointer<HomeScreen> self(this);
    QList<TpvOpenOrder> orders;
    try {
        orders = co_await TpvOpenOrderService().listOpenOrders();
    } catch (const std::exception &) {
        // If the orders request fails, the previous tables stay as they were.
        co_return;
    }
    // Between the two requests only the screen's existence is checked; the generation is checked
    // once both answers are in.
    if (!self)
        co_return;
    // Starting from the cached space names lets a failed tables request keep the last known ones.
    QHash<qint64, QString> spaces = _espacios;
    try {
        const QList<TpvTable> list = co_await TpvSpacesService().getTables();
        QHash<qint64, QString> fresh;
        for (const TpvTable &table : list)
            fresh.insert(table.id, table.spaceName);
        spaces = fresh;
    } catch (const std::exception &) {
        // The previous names stay.
    }
    if (!self || generation != _generacion)
        co_return;
    // Orders are sorted by id so the strip keeps a stable order from one load to the next.
    std::sort(orders.begin(), orders.end(),
              [](const TpvOpenOrder &a, const TpvOpenOrder &b) { return a.id < b.id; });
    _espacios = spaces;
    QList<MesaColgada> hanging;
    for (const TpvOpenOrder &order : std::as_const(orders)) {
        MesaColgada mesa;
        mesa.tableId = order.tableId;
        mesa.tableName = order.tableName;
        const QString space = spaces.value(order.tableId);
        // The space name is set only when one is known for that table.
        if (!space.isEmpty())
            mesa.spaceName = space;
        mesa.total = order.totalAmount;
        // unitsNotSent adds up the quantities of the lines not yet sent to the kitchen.
        for (const TpvOpenOrderLine &line : order.lines) {
            if (!line.sentToKitchen)
                mesa.unitsNotSent += line.quantity;
        }
        hanging.append(mesa);
    }
    _mesas = hanging;
    // _entrada is passed to the strip on every load. After the first successful load it is cleared
    // kFinEntradaMs later, so later loads pass false.
    const bool first = !_mesasCargadas;
    _mesasCargadas = true;
    _tira->setMesas(_mesas, _entrada);
    _reconstruir();
    if (first) {
        QTimer::singleShot(kFinEntradaMs, this, [this] { _entrada = false; });
    }
    emit servicioCargado();
}

QCoro::Task<void> HomeScreen::_handleLogout()
{
    QPointer<HomeScreen> self(this);
    const bool sure = co_await confirmar(this, QStringLiteral("Cerrar sesión"),
                                         QStringLiteral("¿Seguro que quieres cerrar sesión?"),
                                         QStringLiteral("Cerrar sesión"), true);
    if (!sure || !self)
        co_return;
    AuthProvider *auth = AuthProvider::instance();
    // Without a provider there is nothing to log out of, and the code goes straight to the
    // navigator check.
    if (auth)
        co_await auth->logout();
    if (!self)
        co_return;
    // Inside the root switch the login screen has already taken this place; as a screen of its
    // own, this one gives way to it.
    Navigator *navigator = Navigator::of(this);
    if (navigator && navigator->isRoute(this)) {
        // If no login screen can be built, the current screen stays in place.
        if (QWidget *login = Destinos::crear(Destino::login))
            navigator->replaceTop(login);
    }
}
