/*
 * Draws a screen's title bar as a row: a back arrow, then the title label taking the spare width,
 * then a nested row of actions at the right end. The arrow starts hidden; each time the bar is
 * shown, it looks up its Navigator and shows the arrow only when the screen holding the bar is
 * past the first entry of the navigator's list, or when the arrow was taken over manually. A click
 * always emits atras and, unless manual, also calls back() on the navigator.
 */
#include "widgets/barratitulo.h"

#include "theme/apptheme.h"
#include "widgets/accesible.h"
#include "widgets/etiqueta.h"
#include "widgets/iconos.h"
#include "widgets/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace {
// Round icon buttons sized to the theme's touch target, drawn in the title bar's foreground
// colour, with a lighter tint on hover and a stronger one on press.
QToolButton *iconButton(const QString &icon, const QString &tooltip, QWidget *parent)
{
    const auto &theme = appTheme();
    auto *button = new QToolButton(parent);
    button->setIcon(Iconos::icono(icon, theme.titleBar.foreground));
    button->setIconSize(QSize(24, 24));
    Accesible::nombrarIcono(button, tooltip);
    Accesible::pulsarConEnter(button);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(theme.touchTarget, theme.touchTarget);
    button->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: %1px; background: transparent; }"
                       "QToolButton:hover { background: %2; }"
                       "QToolButton:pressed { background: %3; }")
            .arg(AppRadius::circle(theme.touchTarget))
            .arg(AppColors::onDarkHover.css(), AppColors::onDarkPressed.css()));
    return button;
}
} // namespace

BarraTitulo::BarraTitulo(const QString &titulo, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("barraTitulo"));
    const auto &theme = appTheme().titleBar;
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(AppSpacing::tight, AppSpacing::tight, AppSpacing::items, AppSpacing::tight);
    layout->setSpacing(AppSpacing::tight);

    _atras = iconButton(QStringLiteral("atras"), QStringLiteral("Atrás"), this);
    _atras->setObjectName(QStringLiteral("atras"));
    // atras is emitted before navigating, so its listeners run while this screen is still on the
    // stack; with no Navigator above the bar, the click only emits.
    connect(_atras, &QToolButton::clicked, this, [this] {
        emit atras();
        if (!_atrasManual) {
            if (Navigator *navigator = Navigator::of(this))
                navigator->back();
        }
    });
    layout->addWidget(_atras);

    _titulo = new QLabel(titulo, this);
    _titulo->setTextFormat(Qt::PlainText);
    _titulo->setObjectName(QStringLiteral("titulo"));
    _titulo->setFont(AppFonts::font(theme.fontSize, theme.weight));
    // A long title is cut at the actions, never pushing them out of the bar.
    _titulo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    colorEtiqueta(_titulo, theme.foreground);
    layout->addSpacing(AppSpacing::items);
    layout->addWidget(_titulo, 1);

    // A layout of its own after the stretching title, so every added action or widget lands at the
    // right end, in the order added.
    _acciones = new QHBoxLayout;
    _acciones->setSpacing(0);
    layout->addLayout(_acciones);
    // Hidden until the first show, when _actualizarAtras decides.
    _atras->hide();
}

void BarraTitulo::setTitulo(const QString &titulo)
{
    // Set again because the two-line form switches the label to rich text.
    _titulo->setTextFormat(Qt::PlainText);
    _titulo->setText(titulo);
}

void BarraTitulo::setTitulo(const QString &titulo, const QString &linea)
{
    // The second line (a terminal's name, say) is cut short; the tool tip keeps it whole.
    constexpr int kLineaMaxima = 48;
    // For example, a 60-character line becomes its first 47 characters plus an ellipsis, 48 in
    // all; a 48-character line stays whole.
    const QString corta = linea.size() > kLineaMaxima ? linea.left(kLineaMaxima - 1) + QChar(0x2026) : linea;
    _titulo->setTextFormat(Qt::RichText);
    // Both parts are HTML-escaped because the label now reads rich text. The two-argument arg
    // fills %1 and %2, and the last arg fills the remaining %3 with the caption size.
    _titulo->setText(QStringLiteral("%1<br><span style=\"font-size: %3px; font-weight: 600;\">%2</span>")
                         .arg(titulo.toHtmlEscaped(), corta.toHtmlEscaped())
                         .arg(AppType::caption));
    _titulo->setToolTip(linea);
}

QString BarraTitulo::titulo() const
{
    return _titulo->text();
}

QToolButton *BarraTitulo::agregarAccion(const QString &icono, const QString &tooltip)
{
    QToolButton *button = iconButton(icono, tooltip, this);
    _acciones->addWidget(button);
    return button;
}

void BarraTitulo::agregarWidget(QWidget *widget)
{
    _acciones->addWidget(widget);
}

QSize BarraTitulo::sizeHint() const
{
    // The width comes from the layout's own hint; the height is always the theme's title bar
    // height.
    return {QWidget::sizeHint().width(), appTheme().titleBar.height};
}

void BarraTitulo::paintEvent(QPaintEvent *)
{
    // A plain QWidget paints no background of its own, so the band is filled here.
    QPainter(this).fillRect(rect(), appTheme().titleBar.background);
}

void BarraTitulo::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    _actualizarAtras();
}

void BarraTitulo::_actualizarAtras()
{
    // The arrow shows when the screen holding this bar has another screen below it.
    Navigator *navigator = Navigator::of(this);
    bool canGoBack = false;
    if (navigator) {
        const QList<QWidget *> screens = navigator->screens();
        // Index 0 is skipped, so the first screen in the list never gets the arrow. A match is
        // either the bar's own entry or any listed screen that contains the bar.
        for (qsizetype i = 1; i < screens.size(); ++i) {
            if (screens[i] && (screens[i] == this || screens[i]->isAncestorOf(this)))
                canGoBack = true;
        }
    }
    _atras->setVisible(canGoBack || _atrasManual);
}
