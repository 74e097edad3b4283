/*
 * Draws the strip of open tables on the home screen. MesasColgadas keeps a sideways-scrolling
 * inner widget in which each table is a Papeleta button painted as a ticket stub with a toothed
 * lower edge; once a load brings no tables, a dashed HuecoDiscontinuo outline shows instead.
 * setMesas reuses stubs by table id, creates and connects new ones, removes vanished ones, lays
 * them out in a row through _colocar and can animate new stubs dropping in. altoCambiado then
 * tells the owner to read altoPreferido again.
 */
#include "widgets/mesascolgadas.h"

#include "core/formats.h"
#include "theme/apptheme.h"
#include "widgets/efectos.h"
#include "widgets/etiqueta.h"
#include "widgets/scrolltactil.h"

#include <QEasingCurve>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPauseAnimation>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QSequentialAnimationGroup>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

using Estilo = EstiloMesasColgadas;

// Horizontal text padding inside a stub, on each side.
constexpr int kRelleno = 10;
// Height kept free at the bottom of a stub for the two shadow copies of its outline.
constexpr int kSombra = 4;

QString unidades(qint64 n)
{
    return QStringLiteral("%1 sin marchar").arg(n);
}

// The largest font of `base` up to its own size whose rendering of `texto` fits `ancho`.
QFont ajustada(QFont base, const QString &texto, int ancho)
{
    // Counts down one pixel at a time from the base size and keeps the first size that fits; if
    // none fits above the lower limit, the last size tried is kept.
    int size = base.pixelSize();
    while (size > 10) {
        base.setPixelSize(size);
        if (QFontMetrics(base).horizontalAdvance(texto) <= ancho)
            break;
        --size;
    }
    return base;
}

} // namespace

Papeleta::Papeleta(const MesaColgada &mesa, QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // A fixed size, so that every stub takes the same step in the row.
    setFixedSize(Estilo::kAnchoPapeleta, Estilo::kAltoPapeleta);
    setMesa(mesa);
}

void Papeleta::setMesa(const MesaColgada &mesa)
{
    _mesa = mesa;
    setObjectName(QStringLiteral("papeleta_%1").arg(mesa.tableId));
    setAccessibleName(nombreAccesible(mesa));
    setToolTip(accessibleName());
    update();
}

QColor Papeleta::fondo() const
{
    // A pending colour while there are units not sent, plain paper otherwise.
    return _mesa.unitsNotSent > 0 ? QColor::fromRgba(Estilo::kPendiente) : QColor(AppColors::paper);
}

QStringList Papeleta::lineas() const
{
    QStringList lines{_mesa.tableName};
    if (_mesa.spaceName)
        lines.append(*_mesa.spaceName);
    lines.append(Formats::money(_mesa.total));
    if (_mesa.unitsNotSent > 0)
        lines.append(unidades(_mesa.unitsNotSent));
    return lines;
}

int Papeleta::dientes(double ancho)
{
    // E.g. 78 pixels → 7.8 → 8 teeth; the lower bound of 1 keeps the tooth width in corteDientes
    // from dividing by zero.
    const double n = std::round(ancho / Estilo::kAnchoDiente);
    return static_cast<int>(std::clamp(n, 1.0, 1000.0));
}

QPainterPath Papeleta::corteDientes(const QRectF &rect)
{
    const int n = dientes(rect.width());
    const double diente = rect.width() / n;
    // The y of the notches between teeth, kProfundidadDiente above the bottom edge.
    const double valle = rect.bottom() - Estilo::kProfundidadDiente;
    QPainterPath path(rect.topLeft());
    path.lineTo(rect.topRight());
    path.lineTo(rect.right(), valle);
    // Walks right to left: for each tooth, a point at its middle on the bottom edge, then up to
    // the notch at its left edge. A 40-pixel body with 4 teeth has points at x = 35, 25, 15, 5;
    // closeSubpath then draws the left side.
    for (int i = n - 1; i >= 0; --i) {
        path.lineTo(rect.left() + (i + 0.5) * diente, rect.bottom());
        path.lineTo(rect.left() + i * diente, valle);
    }
    path.closeSubpath();
    return path;
}

QString Papeleta::nombreAccesible(const MesaColgada &mesa)
{
    QStringList parts;
    // The prefix applies only to names that start with a digit, so "5" reads "Mesa 5" while
    // "Barra" stays as it is.
    const bool digito = !mesa.tableName.isEmpty() && mesa.tableName.at(0).isDigit();
    parts.append(digito ? QStringLiteral("Mesa ") + mesa.tableName : mesa.tableName);
    if (mesa.spaceName)
        parts.append(*mesa.spaceName);
    parts.append(Formats::money(mesa.total));
    if (mesa.unitsNotSent > 0)
        parts.append(unidades(mesa.unitsNotSent));
    return parts.join(QStringLiteral(", "));
}

QSize Papeleta::sizeHint() const
{
    return {Estilo::kAnchoPapeleta, Estilo::kAltoPapeleta};
}

void Papeleta::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset 1 pixel at each side and shortened by kSombra, leaving room for the shadow copies
    // drawn 2 and 3.5 pixels lower.
    const QRectF body(1, 0, width() - 2, height() - kSombra);
    const QPainterPath outline = corteDientes(body);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(Estilo::kSombraCerca));
    painter.drawPath(outline.translated(0, 2));
    painter.setBrush(QColor::fromRgba(Estilo::kSombraLejos));
    painter.drawPath(outline.translated(0, 3.5));
    // A pressed stub is drawn slightly darker.
    painter.setBrush(isDown() ? fondo().darker(106) : fondo());
    painter.drawPath(outline);
    if (hasFocus()) {
        painter.setPen(QPen(QColor::fromRgba(AppColors::ink), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(outline);
    }

    const QColor ink = QColor::fromRgba(AppColors::ink);
    const QColor secondary = QColor::fromRgba(AppColors::secondaryText);
    const int textWidth = width() - 2 * kRelleno;
    // Text starts 4 pixels below kSolape and moves down one line at a time.
    int y = Estilo::kSolape + 4;
    painter.setPen(ink);
    // The table name shrinks to fit the text width rather than being elided.
    const QFont nameFont =
        ajustada(AppFonts::font(AppType::poster, 700, AppFonts::extraCondensed), _mesa.tableName, textWidth);
    painter.setFont(nameFont);
    const int nameHeight = QFontMetrics(nameFont).height();
    painter.drawText(QRect(kRelleno, y, textWidth, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     _mesa.tableName);
    y += nameHeight;
    if (_mesa.spaceName) {
        const QFont small = AppFonts::font(AppType::caption, 600);
        painter.setFont(small);
        painter.setPen(secondary);
        const QFontMetrics metrics(small);
        painter.drawText(QRect(kRelleno, y, textWidth, metrics.height()), Qt::AlignLeft,
                         metrics.elidedText(*_mesa.spaceName, Qt::ElideRight, textWidth));
        y += metrics.height();
    }
    // Lower text block ends 6 pixels above the notches of the teeth.
    const int bottom = height() - kSombra - Estilo::kProfundidadDiente - 6;
    if (_mesa.unitsNotSent > 0) {
        const QFont small = AppFonts::font(AppType::caption, 700);
        const QFontMetrics metrics(small);
        painter.setFont(small);
        painter.setPen(ink);
        painter.drawText(QRect(kRelleno, bottom - metrics.height(), textWidth, metrics.height()),
                         Qt::AlignLeft,
                         metrics.elidedText(unidades(_mesa.unitsNotSent), Qt::ElideRight, textWidth));
    }
    const QFont money =
        ajustada(AppFonts::font(AppType::titleSmall, 800), Formats::money(_mesa.total), textWidth);
    const QFontMetrics metrics(money);
    // The total sits directly above the units line when there is one, otherwise at the bottom; the
    // max with y keeps it from overlapping the name or space lines on a crowded stub.
    const int moneyBottom = _mesa.unitsNotSent > 0
                                ? bottom - QFontMetrics(AppFonts::font(AppType::caption, 700)).height()
                                : bottom;
    painter.setFont(money);
    painter.setPen(ink);
    painter.drawText(
        QRect(kRelleno, std::max(y, moneyBottom - metrics.height()), textWidth, metrics.height()),
        Qt::AlignLeft, Formats::money(_mesa.total));
}

HuecoDiscontinuo::HuecoDiscontinuo(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("huecoMesas"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(AppSpacing::dialogPadding, Estilo::kSolape + AppSpacing::items,
                               AppSpacing::dialogPadding, AppSpacing::sections);
    auto *text = new QLabel(QStringLiteral("Las mesas que abras aparecerán colgadas aquí."), this);
    text->setObjectName(QStringLiteral("textoHueco"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    colorEtiqueta(text, AppColors::secondaryText);
    text->setFont(AppFonts::font(AppType::label, 600));
    layout->addWidget(text);
    setFixedHeight(Estilo::kAltoHueco);
}

QPainterPath HuecoDiscontinuo::contorno(const QRectF &rect)
{
    const double r = Estilo::kRadioHueco;
    QPainterPath path(rect.topLeft());
    path.lineTo(rect.left(), rect.bottom() - r);
    // Rounded bottom corners of radius kRadioHueco; the path is never closed, which leaves the top
    // open.
    path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * r, 2 * r, 2 * r), 180, 90);
    path.lineTo(rect.right() - r, rect.bottom());
    path.arcTo(QRectF(rect.right() - 2 * r, rect.bottom() - 2 * r, 2 * r, 2 * r), 270, 90);
    path.lineTo(rect.topRight());
    return path;
}

void HuecoDiscontinuo::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor::fromRgba(Estilo::kTrazoHueco), 2);
    // Dash and gap lengths are in pen widths: 6 and 5 pixels.
    pen.setDashPattern({3.0, 2.5});
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Inset 1 pixel at the sides and bottom so the 2-pixel pen is not clipped by the widget's
    // edge.
    painter.drawPath(contorno(QRectF(rect()).adjusted(1, 0, -1, -1)));
}

MesasColgadas::MesasColgadas(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mesasColgadas"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _hueco = new HuecoDiscontinuo(this);
    _hueco->hide();
    layout->addWidget(_hueco);
    // Created without a parent; setWidget reparents it into the scroll area.
    _interior = new QWidget;
    _interior->setObjectName(QStringLiteral("papeletas"));
    _scroll = new QScrollArea(this);
    _scroll->setWidget(_interior);
    // Not resizable: _colocar sets the inner size from the number of stubs.
    _scroll->setWidgetResizable(false);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    ScrollTactil::aplicar(_scroll);
    _scroll->hide();
    layout->addWidget(_scroll);
    // The whole strip stays hidden until the first setMesas, matching altoPreferido's 0 before
    // loading.
    hide();
}

QList<Papeleta *> MesasColgadas::papeletas() const
{
    QList<Papeleta *> list;
    // QPointer entries turn null for stubs already destroyed; those are skipped.
    for (const auto &papeleta : _orden) {
        if (papeleta)
            list.append(papeleta);
    }
    return list;
}

int MesasColgadas::altoPreferido() const
{
    // The 6 extra pixels match the scroll area's fixed height set in _colocar.
    if (!_cargadas)
        return 0;
    if (_orden.isEmpty())
        return Estilo::kAltoHueco;
    return Estilo::kAltoPapeleta + 6;
}

void MesasColgadas::setMesas(const QList<MesaColgada> &mesas, bool entrada)
{
    _cargadas = true;
    // Existing stubs by table id; take() removes each reused one, so whatever remains belongs to
    // tables no longer present. A repeated id in `mesas` gets a new stub on its second occurrence.
    QHash<qint64, Papeleta *> previas;
    for (const auto &papeleta : std::as_const(_orden)) {
        if (papeleta)
            previas.insert(papeleta->mesa().tableId, papeleta);
    }
    _orden.clear();
    QList<Papeleta *> nuevas;
    for (const MesaColgada &mesa : mesas) {
        Papeleta *papeleta = previas.take(mesa.tableId);
        if (papeleta) {
            papeleta->setMesa(mesa);
        } else {
            papeleta = new Papeleta(mesa, _interior);
            // The table is read when clicked, so changes made by later setMesa calls reach the
            // signal.
            connect(papeleta, &QAbstractButton::clicked, this, [this, papeleta] {
                emit mesaPulsada(papeleta->mesa().tableId, papeleta->mesa().tableName);
            });
            // A child added after its parent is visible needs an explicit show.
            papeleta->show();
            nuevas.append(papeleta);
        }
        _orden.append(papeleta);
    }
    for (Papeleta *gone : std::as_const(previas))
        gone->deleteLater();

    const bool vacia = _orden.isEmpty();
    _hueco->setVisible(vacia);
    _scroll->setVisible(!vacia);
    setVisible(true);
    // Laid out before animating, because each drop ends at the stub's laid-out position.
    _colocar();

    if (entrada && Efectos::activos()) {
        for (int i = 0; i < _orden.size(); ++i) {
            Papeleta *papeleta = _orden.at(i);
            if (!nuevas.contains(papeleta))
                continue;
            const QPoint end = papeleta->pos();
            // Starts one stub height above. The pause uses the stub's position among all stubs,
            // not among new ones; e.g. index 2 waits 250 + 140 = 390 ms.
            papeleta->move(end.x(), end.y() - Estilo::kAltoPapeleta);
            // Parented to the stub so it dies with it; DeleteWhenStopped removes it once done,
            // which is what _colocar checks for.
            auto *group = new QSequentialAnimationGroup(papeleta);
            group->addPause(250 + 70 * i);
            auto *drop = new QPropertyAnimation(papeleta, "pos", group);
            drop->setStartValue(papeleta->pos());
            drop->setEndValue(end);
            drop->setDuration(560);
            drop->setEasingCurve(QEasingCurve::OutCubic);
            group->addAnimation(drop);
            group->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }
    // Emitted on every call, whether or not the height changed.
    emit altoCambiado();
}

void MesasColgadas::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _colocar();
}

void MesasColgadas::_colocar()
{
    const int paso = Estilo::kAnchoPapeleta + Estilo::kSeparacion;
    // n stubs take n steps minus the last gap; the inner widget is kept at least 1 pixel wide even
    // when empty.
    const int ancho = _orden.isEmpty() ? 0 : static_cast<int>(_orden.size()) * paso - Estilo::kSeparacion;
    _interior->resize(std::max(ancho, 1), Estilo::kAltoPapeleta + 6);
    for (int i = 0; i < _orden.size(); ++i) {
        Papeleta *papeleta = _orden.at(i);
        // A stub still dropping in keeps its animation; the rest take their place at once.
        if (papeleta && !papeleta->findChild<QSequentialAnimationGroup *>())
            papeleta->move(i * paso, 0);
    }
    // Matches the inner widget's height, so the strip never scrolls vertically.
    _scroll->setFixedHeight(Estilo::kAltoPapeleta + 6);
}
