/*
 * Paints a bottom bar of destinations, each with an icon, a label and an optional badge, and turns
 * taps, arrow keys and accessibility presses into a choice. Destinations keep their insertion
 * index. Hidden ones keep that index but take no cell, so _visibles() maps visible positions to
 * indices and _celda() lays those positions out across the width. Every choice goes through
 * elegir(), which ignores hidden destinations, marks the current one and emits elegido().
 */
#include "widgets/barradestinos.h"

#include "theme/apptheme.h"
#include "widgets/accesible.h"
#include "widgets/iconos.h"
#include "widgets/mensajero.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {
constexpr int kIcon = 24;
constexpr int kMaxCell = 168;

// The destinations as page tabs named by their label (and badge), the current one
// selected; pressing one chooses it as a tap does.
class BarraAccesible : public ContenedorAccesible
{
public:
    explicit BarraAccesible(QWidget *barra) : ContenedorAccesible(barra, QAccessible::PageTabList) {}

    // The accessible children are the visible destinations only, so a child's row is its visible
    // position and not its destination index.
    int elementos() const override { return static_cast<int>(barra()->visibles().size()); }
    int partes(int) const override { return 0; }
    std::optional<Elemento> elemento(int fila, int parte) const override
    {
        const QList<int> visibles = barra()->visibles();
        // Destinations have no parts, so any parte other than -1, or a row past the visible ones,
        // yields nothing.
        if (parte >= 0 || fila < 0 || fila >= visibles.size())
            return std::nullopt;
        const int indice = visibles.at(fila);
        Elemento e;
        e.rol = QAccessible::PageTab;
        e.nombre = barra()->etiqueta(indice);
        // A badge is added to the name, so label "Mesas" with badge "3" is read as "Mesas, 3".
        if (const QString insignia = barra()->insignia(indice); !insignia.isEmpty())
            e.nombre += QStringLiteral(", %1").arg(insignia);
        e.rect = barra()->rectDestino(indice);
        e.estado.focusable = true;
        e.estado.selectable = true;
        e.estado.selected = indice == barra()->actual();
        // Focus is reported on the selected tab only, because the bar itself holds the focus and
        // the arrow keys move the selection.
        e.estado.focused = e.estado.selected && barra()->hasFocus();
        e.estado.invisible = !barra()->isVisible();
        return e;
    }
    void pulsar(int fila, int) override
    {
        auto *b = static_cast<BarraDestinos *>(widget());
        const QList<int> visibles = b->visibles();
        if (fila >= 0 && fila < visibles.size())
            b->elegir(visibles.at(fila));
    }

private:
    const BarraDestinos *barra() const { return static_cast<const BarraDestinos *>(widget()); }
};
} // namespace

BarraDestinos::BarraDestinos(QWidget *parent) : QWidget(parent)
{
    // Runs for every bar that is built, before any assistive query can ask for the bar's
    // interface.
    Accesible::registrar("BarraDestinos",
                         [](QWidget *w) -> QAccessibleInterface * { return new BarraAccesible(w); });
    setObjectName(QStringLiteral("barraDestinos"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Tab focus only: a click does not take focus, but Tab does, and then the arrow and Enter keys
    // drive the bar.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    Mensajero::apartarDe(this);
}

int BarraDestinos::agregar(const QString &icono, const QString &etiqueta)
{
    // A new destination starts visible with no badge; the index returned is the one every other
    // method takes.
    _destinos.append({icono, etiqueta, {}, true});
    update();
    return static_cast<int>(_destinos.size()) - 1;
}

void BarraDestinos::setActual(int indice)
{
    // An out-of-range or unchanged index is ignored, which avoids a needless repaint; this does
    // not emit anything.
    if (indice < 0 || indice >= cantidad() || indice == _actual)
        return;
    _actual = indice;
    update();
}

void BarraDestinos::setInsignia(int indice, const QString &texto)
{
    if (indice < 0 || indice >= cantidad())
        return;
    _destinos[indice].insignia = texto;
    update();
}

QString BarraDestinos::insignia(int indice) const
{
    return indice >= 0 && indice < cantidad() ? _destinos[indice].insignia : QString();
}

void BarraDestinos::setDestinoVisible(int indice, bool visible)
{
    if (indice < 0 || indice >= cantidad())
        return;
    _destinos[indice].visible = visible;
    update();
}

bool BarraDestinos::destinoVisible(int indice) const
{
    return indice >= 0 && indice < cantidad() && _destinos[indice].visible;
}

QSize BarraDestinos::sizeHint() const
{
    return {static_cast<int>(_visibles().size()) * 96, appTheme().bottomBar.height};
}

QSize BarraDestinos::minimumSizeHint() const
{
    return {static_cast<int>(_visibles().size()) * appTheme().touchTarget, appTheme().bottomBar.height};
}

QString BarraDestinos::etiqueta(int indice) const
{
    return indice >= 0 && indice < cantidad() ? _destinos[indice].etiqueta : QString();
}

QRect BarraDestinos::rectDestino(int indice) const
{
    const QList<int> visibles = _visibles();
    const int pos = static_cast<int>(visibles.indexOf(indice));
    return pos < 0 ? QRect() : _celda(pos, static_cast<int>(visibles.size()));
}

void BarraDestinos::elegir(int indice)
{
    // A hidden or out-of-range index does nothing. Choosing the current destination still emits
    // elegido(), because setActual() returns early only to skip the repaint.
    if (!destinoVisible(indice))
        return;
    setActual(indice);
    emit elegido(indice);
}

QList<int> BarraDestinos::_visibles() const
{
    QList<int> list;
    for (int i = 0; i < cantidad(); ++i) {
        if (_destinos[i].visible)
            list.append(i);
    }
    return list;
}

QRect BarraDestinos::_celda(int posicionVisible, int visibles) const
{
    // Cells share the width but stay close together on wide windows.
    const int cell = std::min(kMaxCell, visibles > 0 ? width() / visibles : width());
    // For a width of 1000 with 4 visible destinations, 250 is capped to 168 and left = (1000 −
    // 672) / 2 = 164. The cells then start at 164, 332, 500 and 668.
    const int left = (width() - cell * visibles) / 2;
    return {left + posicionVisible * cell, 0, cell, height()};
}

int BarraDestinos::_indiceEn(const QPoint &pos) const
{
    const QList<int> visibles = _visibles();
    for (int i = 0; i < visibles.size(); ++i) {
        if (_celda(i, static_cast<int>(visibles.size())).contains(pos))
            return visibles[i];
    }
    return -1;
}

void BarraDestinos::paintEvent(QPaintEvent *)
{
    const auto &theme = appTheme().bottomBar;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), theme.background);
    p.fillRect(QRect(0, 0, width(), appTheme().divider.width), appTheme().divider.color);

    const QList<int> visibles = _visibles();
    const QFont normal = AppFonts::font(theme.labelFontSize, 600);
    const QFont bold = AppFonts::font(theme.labelFontSize, 800);
    for (int i = 0; i < visibles.size(); ++i) {
        const int index = visibles[i];
        const Destino &d = _destinos[index];
        const QRect cell = _celda(i, static_cast<int>(visibles.size()));
        const bool selected = index == _actual;
        const QColor ink = selected ? theme.selected : theme.unselected;
        // The pill sits a fixed 12 pixels from the top; the icon is centred on it and the label is
        // drawn 4 pixels below it.
        const int top = 12;
        const QRectF pill(cell.center().x() - theme.indicatorWidth / 2.0, top, theme.indicatorWidth,
                          theme.indicatorHeight);
        // The pill is solid for the current destination and at half opacity for one that is
        // pressed but not yet chosen.
        if (selected || index == _presionado) {
            QColor fill = theme.indicator;
            if (!selected)
                fill.setAlphaF(0.5f);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(pill, AppRadius::circle(theme.indicatorHeight),
                              AppRadius::circle(theme.indicatorHeight));
        }
        const QRectF iconRect(pill.center().x() - kIcon / 2.0, pill.center().y() - kIcon / 2.0, kIcon, kIcon);
        p.drawPixmap(iconRect.topLeft(), Iconos::pixmap(d.icono, ink, kIcon, devicePixelRatioF()));

        if (!d.insignia.isEmpty()) {
            const QFont badgeFont = AppFonts::font(AppType::badge, 700);
            const int textWidth = QFontMetrics(badgeFont).horizontalAdvance(d.insignia);
            const qreal h = 16;
            // The badge is at least as wide as it is tall, so short text gives a circle and longer
            // text a pill with 4 pixels of padding on each side.
            const qreal w = std::max<qreal>(h, textWidth + 8);
            const QRectF badge(iconRect.right() - 6, iconRect.top() - 4, w, h);
            // An outline in the bar's background colour separates the badge from the icon it
            // overlaps.
            p.setPen(QPen(theme.background, 1.5));
            p.setBrush(theme.badge);
            p.drawRoundedRect(badge, h / 2, h / 2);
            p.setPen(AppColors::onColor);
            p.setFont(badgeFont);
            p.drawText(badge, Qt::AlignCenter, d.insignia);
        }

        p.setPen(ink);
        p.setFont(selected ? bold : normal);
        p.drawText(QRectF(cell.left() + 4, pill.bottom() + 4, cell.width() - 8, 20),
                   Qt::AlignHCenter | Qt::AlignTop, d.etiqueta);
    }
    if (hasFocus() && _actual >= 0) {
        const int pos = static_cast<int>(visibles.indexOf(_actual));
        if (pos >= 0) {
            p.setPen(QPen(appTheme().scheme.primary, 2));
            p.setBrush(Qt::NoBrush);
            constexpr int m = AppSpacing::tight;
            p.drawRoundedRect(QRectF(_celda(pos, static_cast<int>(visibles.size()))).adjusted(m, m, -m, -m),
                              AppRadius::button, AppRadius::button);
        }
    }
}

void BarraDestinos::mousePressEvent(QMouseEvent *event)
{
    // The press records the destination under the left button, or -1 when it lands off every cell
    // or comes from another button.
    _presionado = event->button() == Qt::LeftButton ? _indiceEn(event->position().toPoint()) : -1;
    update();
}

void BarraDestinos::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap chooses only when the release lands on the destination that was pressed, so dragging
    // off cancels it; the press highlight is cleared either way.
    const int pressed = std::exchange(_presionado, -1);
    update();
    if (pressed >= 0 && pressed == _indiceEn(event->position().toPoint()))
        elegir(pressed);
}

void BarraDestinos::keyPressEvent(QKeyEvent *event)
{
    const QList<int> visibles = _visibles();
    const int pos = static_cast<int>(visibles.indexOf(_actual));
    if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) && pos >= 0) {
        // The arrow keys stop at either end instead of wrapping, so Left on the first destination
        // chooses it again.
        const int next = std::clamp(pos + (event->key() == Qt::Key_Left ? -1 : 1), 0,
                                    static_cast<int>(visibles.size()) - 1);
        elegir(visibles[next]);
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
        pos >= 0) {
        elegir(_actual);
        return;
    }
    // Other keys reach the base handler, and so do all keys when the current destination is hidden
    // or none is set.
    QWidget::keyPressEvent(event);
}
