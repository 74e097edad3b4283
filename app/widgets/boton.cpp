/*
 * Implements the application's button. setVariante publishes the variant as a style-sheet
 * property. Two busy modes share one 16 ms repaint timer and one elapsed clock that drive the
 * spinner. setCargando replaces the whole content with a centred spinner and disables the button.
 * setOcupado, configured beforehand with setTextoOcupado, can swap in a busy text and draws a
 * small spinner where the icon was.
 */
#include "widgets/boton.h"

#include "theme/apptheme.h"
#include "widgets/accesible.h"
#include "widgets/indicadorprogreso.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {
// These strings are the values the theme's style sheet matches on the "variante" property; the
// final return covers a value outside the enum.
const char *variantName(Boton::Variante variante)
{
    switch (variante) {
    case Boton::Variante::relleno:
        return "relleno";
    case Boton::Variante::accion:
        return "accion";
    case Boton::Variante::peligro:
        return "peligro";
    case Boton::Variante::exito:
        return "exito";
    case Boton::Variante::contorno:
        return "contorno";
    case Boton::Variante::texto:
        return "texto";
    case Boton::Variante::textoPeligro:
        return "textoPeligro";
    }
    return "relleno";
}

// Filled variants get a spinner in the on-colour; the others get one in the scheme's primary
// colour.
bool isFilled(Boton::Variante variante)
{
    return variante == Boton::Variante::relleno || variante == Boton::Variante::accion ||
           variante == Boton::Variante::peligro || variante == Boton::Variante::exito;
}

constexpr int kSpinnerSize = 22;
} // namespace

Boton::Boton(const QString &texto, Variante variante, QWidget *parent) : QPushButton(texto, parent)
{
    setCursor(Qt::PointingHandCursor);
    // The keyboard reaches buttons with Tab; a tap leaves the focus where it was (a
    // field being typed in keeps it).
    setFocusPolicy(Qt::TabFocus);
    Accesible::instalar();
    setVariante(variante);
    // 16 ms gives about 60 repaints a second while a spinner turns.
    _animacion.setInterval(16);
    connect(&_animacion, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void Boton::setVariante(Variante variante)
{
    _variante = variante;
    setProperty("variante", QString::fromLatin1(variantName(variante)));
    // Unpolish and polish make the style sheet re-read the changed property; setting the property
    // alone does not restyle the button.
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void Boton::setCargando(bool cargando)
{
    // Repeating the same state neither restarts the clock nor emits cargandoChanged.
    if (_cargando == cargando)
        return;
    _cargando = cargando;
    setProperty("cargando", cargando);
    setEnabled(!cargando);
    style()->unpolish(this);
    style()->polish(this);
    if (cargando) {
        _reloj.start();
        _animacion.start();
    } else {
        _animacion.stop();
    }
    update();
    emit cargandoChanged(cargando);
}

void Boton::setTextoOcupado(const QString &texto, bool indicador)
{
    _textoOcupado = texto;
    _indicadorOcupado = indicador;
}

void Boton::setOcupado(bool ocupado)
{
    if (_ocupado == ocupado)
        return;
    _ocupado = ocupado;
    if (!_textoOcupado.isEmpty()) {
        // The free text is captured at the moment the button turns busy, so a text set while busy
        // is replaced when the button turns free.
        if (ocupado)
            _textoLibre = text();
        setText(ocupado ? _textoOcupado : _textoLibre);
        setEnabled(!ocupado);
    }
    if (!_indicadorOcupado) {
        update();
        return;
    }
    if (ocupado) {
        // A transparent icon keeps the text where it was while the spinner is drawn over it.
        _iconoGuardado = icon();
        QPixmap hueco(16, 16);
        hueco.fill(Qt::transparent);
        setIcon(QIcon(hueco));
        _reloj.start();
        _animacion.start();
    } else {
        setIcon(_iconoGuardado);
        // The timer keeps running while the loading spinner still needs it.
        if (!_cargando)
            _animacion.stop();
    }
    update();
}

void Boton::keyPressEvent(QKeyEvent *event)
{
    // The keypad's Enter carries the keypad modifier, which is allowed; any other modifier falls
    // through to QPushButton. A disabled button still swallows the key.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & ~Qt::KeypadModifier)) {
        if (isEnabled())
            click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void Boton::paintEvent(QPaintEvent *event)
{
    if (!_cargando) {
        QPushButton::paintEvent(event);
        if (_ocupado && _indicadorOcupado) {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            // The spinner sits where the transparent icon is, at the left of the centred
            // icon-plus-text group. With a 16-pixel icon, 4 pixels of gap and 80 of text, the
            // group is 100 wide, and on a 200-wide button it starts at x = 50.
            const int grupo = iconSize().width() + 4 + fontMetrics().horizontalAdvance(text());
            const qreal x = (width() - grupo) / 2.0;
            IndicadorProgreso::pintar(painter, QRectF(x, (height() - 16) / 2.0, 16, 16),
                                      palette().color(QPalette::Disabled, QPalette::ButtonText), 2.2,
                                      _reloj.elapsed());
        }
        if (hasFocus()) {
            QPainter painter(this);
            Accesible::pintarAnilloFoco(painter, QRectF(rect()), AppRadius::button);
        }
        return;
    }
    // The button keeps its size and background; a spinner takes the place of the text.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Text and icon are cleared so the style draws only the frame and background.
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);
    const QColor color = isFilled(_variante) ? QColor(AppColors::onColor) : appTheme().scheme.primary;
    const QRectF spinner((width() - kSpinnerSize) / 2.0, (height() - kSpinnerSize) / 2.0, kSpinnerSize,
                         kSpinnerSize);
    IndicadorProgreso::pintar(painter, spinner, color, 2.5, _reloj.elapsed());
}
