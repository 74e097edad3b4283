/*
 * Implements the selectable chip: the constructor sets the font, cursor, Tab focus and fixed size,
 * and falls back to the accent colour when the colour given is invalid. sizeHint makes the widget
 * as tall as the touch target, while _forma gives the smaller visible shape centred inside it.
 * paintEvent draws that shape, the icon and the text. hitButton lets the whole rectangle take
 * taps.
 */
#include "widgets/chip.h"

#include "theme/anillofoco.h"
#include "theme/apptheme.h"
#include "widgets/accesible.h"
#include "widgets/iconos.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QPainter>

namespace {
constexpr int kIcon = 18;
constexpr int kIconGap = AppSpacing::small;
} // namespace

Chip::Chip(const QString &texto, const QColor &color, QWidget *parent)
    : QAbstractButton(parent), _color(color.isValid() ? color : QColor(AppColors::accent))
{
    setText(texto);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    const auto &theme = appTheme().chip;
    setFont(AppFonts::font(theme.fontSize, theme.weight));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Chip::focusInEvent(QFocusEvent *event)
{
    // Qt marks the window when a Tab key press or a shortcut moved the focus; a hidden
    // control passing its focus on also says "Tab", without the mark.
    const Qt::FocusReason motivo = event->reason();
    const bool deTeclado =
        motivo == Qt::TabFocusReason || motivo == Qt::BacktabFocusReason || motivo == Qt::ShortcutFocusReason;
    // Recomputed on every focus-in, so focus later handed over by a program clears a ring that a
    // Tab had turned on.
    _anilloFoco = deTeclado && window()->testAttribute(Qt::WA_KeyboardFocusChange);
    QAbstractButton::focusInEvent(event);
}

void Chip::setColor(const QColor &color)
{
    _color = color;
    update();
}

void Chip::setAlternable(bool alternable)
{
    _alternable = alternable;
}

void Chip::setIcono(const QString &icono)
{
    _icono = icono;
    // Needed because sizeHint adds the icon's width and gap once an icon is set.
    updateGeometry();
    update();
}

void Chip::nextCheckState()
{
    // Skipping the base call leaves isChecked unchanged while QAbstractButton still emits clicked,
    // so the owner can set the selection itself.
    if (_alternable)
        QAbstractButton::nextCheckState();
}

QSize Chip::sizeHint() const
{
    const auto &theme = appTheme().chip;
    const int text = QFontMetrics(font()).horizontalAdvance(this->text());
    const int icon = _icono.isEmpty() ? 0 : kIcon + kIconGap;
    // Width example: text 60 px with an icon gives 60 + 18 + the small gap + 2 × paddingH; the
    // height is always the touch target, never the chip's height.
    return {text + icon + 2 * theme.paddingH, appTheme().touchTarget};
}

QRectF Chip::_forma() const
{
    const int h = appTheme().chip.height;
    // The half-pixel offset and one-pixel shrink put the 1-pixel antialiased border on whole
    // pixels; the shape is chip.height tall, centred in the taller widget.
    return QRectF(0.5, (height() - h) / 2.0 + 0.5, width() - 1.0, h - 1.0);
}

bool Chip::hitButton(const QPoint &pos) const
{
    // The whole 48-pixel target counts, not only the visible shape.
    return rect().contains(pos);
}

void Chip::paintEvent(QPaintEvent *)
{
    const auto &theme = appTheme().chip;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = _forma();
    const bool selected = isChecked();
    QColor border = _color;
    border.setAlphaF(static_cast<float>(theme.unselectedBorderOpacity));
    p.setPen(selected ? QPen(_color, 1) : QPen(border, 1));
    p.setBrush(selected ? _color : QColor(AppColors::surface));
    if (isDown()) {
        // When pressed, a selected chip darkens its fill by 10 %, and an unselected one is tinted
        // with its colour at alpha 24 of 255.
        p.setBrush(selected ? _color.darker(110) : QColor(_color.red(), _color.green(), _color.blue(), 24));
    }
    p.drawRoundedRect(shape, theme.radius, theme.radius);

    const QColor ink = selected ? QColor(AppColors::onColor) : _color;
    int x = theme.paddingH;
    if (!_icono.isEmpty()) {
        const QPixmap icon = Iconos::pixmap(_icono, ink, kIcon, devicePixelRatioF());
        p.drawPixmap(QPointF(x, (height() - kIcon) / 2.0), icon);
        x += kIcon + kIconGap;
    }
    // Disabled text keeps its hue at alpha 97 of 255.
    p.setPen(isEnabled() ? ink : QColor(ink.red(), ink.green(), ink.blue(), 97));
    p.setFont(font());
    // The text box stops paddingH short of the right edge (plus one pixel), so long text is
    // clipped instead of running into the padding.
    p.drawText(QRectF(x, 0, width() - x - theme.paddingH + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
               text());
    if (hasFocus() && _anilloFoco) {
        // Around the shape inside the 48-pixel target: the chip's sides are the widget's.
        const qreal fuera = AnilloFoco::ancho + 1;
        // The ring spans the widget's full width and reaches fuera above and below the shape.
        const QRectF anillo(0, shape.top() - fuera, width(), shape.height() + 2 * fuera);
        Accesible::pintarAnilloFoco(p, anillo, theme.radius + fuera);
    }
}
