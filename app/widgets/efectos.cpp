/*
 * Animates widgets by moving them a short offset away from where their layout places them, then
 * back. The offset currently applied is kept in the "_efectoDesplazamiento" property. `setOffset`
 * finds the resting position from the widget's layout item, or subtracts the stored offset, before
 * it moves, so animations that repeat or overlap do not drift. Each effect does nothing when UI
 * effects are off, animates a value from 0 to 1 and deletes itself once it stops. When it
 * finishes, it puts the offset back to zero.
 */
#include "widgets/efectos.h"

#include <QApplication>
#include <QLayout>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>
#include <numbers>

namespace {
QLayoutItem *findItem(QLayout *layout, const QWidget *widget)
{
    // Depth-first search through nested layouts; a null layout ends that branch with nothing
    // found.
    for (int i = 0; layout && i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == widget)
            return item;
        if (QLayoutItem *inner = findItem(item->layout(), widget))
            return inner;
    }
    return nullptr;
}

// Where the layout puts the widget, so that an offset never accumulates.
QPoint homePosition(QWidget *widget, QPoint applied)
{
    if (QWidget *parent = widget->parentWidget()) {
        // The layout item's geometry is used only while it is valid. Otherwise the widget's
        // position minus the last offset is used: at (10,30) with (0,20) applied, the resting
        // position is (10,10).
        if (QLayoutItem *item = findItem(parent->layout(), widget); item && item->geometry().isValid())
            return item->geometry().topLeft();
    }
    return widget->pos() - applied;
}

void setOffset(QWidget *widget, QPoint offset)
{
    const QPoint applied = widget->property("_efectoDesplazamiento").toPoint();
    const QPoint home = homePosition(widget, applied);
    // The new offset is recorded before the move so the next call subtracts the right amount.
    widget->setProperty("_efectoDesplazamiento", offset);
    widget->move(home + offset);
}
} // namespace

bool Efectos::activos()
{
    return QApplication::isEffectEnabled(Qt::UI_General);
}

void Efectos::aparecer(QWidget *widget, std::chrono::milliseconds retraso, int subida,
                       std::chrono::milliseconds duracion)
{
    // Nothing happens with a rise of 0, since there would be nothing to move.
    if (!activos() || subida == 0)
        return;
    auto *animation = new QVariantAnimation(widget);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(static_cast<int>(duracion.count()));
    animation->setEasingCurve(QEasingCurve::OutCubic);
    QPointer<QWidget> target(widget);
    QObject::connect(animation, &QVariantAnimation::valueChanged, widget,
                     [target, subida](const QVariant &v) {
                         if (!target)
                             return;
                         const qreal t = v.toReal();
                         // The value arrives already eased by OutCubic. With a rise of 20, an
                         // eased 0 places the widget 20 px low and an eased 0.5 places it 10 px
                         // low.
                         setOffset(target, QPoint(0, static_cast<int>(std::lround((1.0 - t) * subida))));
                     });
    QObject::connect(animation, &QVariantAnimation::finished, widget, [target] {
        if (!target)
            return;
        setOffset(target, QPoint());
    });
    // The starting offset is applied at once, so during any delay the widget already waits lowered
    // instead of showing in its final place.
    setOffset(widget, QPoint(0, subida));
    if (retraso.count() > 0) {
        // The animation is guarded because it belongs to the widget and can be destroyed with it
        // before the timer fires.
        QPointer<QVariantAnimation> pending(animation);
        QTimer::singleShot(retraso, widget, [pending] {
            if (pending)
                pending->start(QAbstractAnimation::DeleteWhenStopped);
        });
    } else {
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void Efectos::sacudir(QWidget *widget, std::chrono::milliseconds duracion, int amplitud)
{
    if (!activos())
        return;
    constexpr double kOscillationsPerSecond = 4.0;
    auto *animation = new QVariantAnimation(widget);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(static_cast<int>(duracion.count()));
    const double seconds = static_cast<double>(duracion.count()) / 1000.0;
    QPointer<QWidget> target(widget);
    QObject::connect(animation, &QVariantAnimation::valueChanged, widget,
                     [target, seconds, amplitud](const QVariant &v) {
                         if (!target)
                             return;
                         const double t = v.toReal();
                         // Four swings per second across the whole duration: 500 ms gives two full
                         // swings.
                         const double phase = 2.0 * std::numbers::pi * kOscillationsPerSecond * seconds * t;
                         // The amplitude falls linearly to zero, so with an amplitude of 10 the
                         // swing is at most 5 px halfway through.
                         const double x = amplitud * (1.0 - t) * std::sin(phase);
                         setOffset(target, QPoint(static_cast<int>(std::lround(x)), 0));
                     });
    QObject::connect(animation, &QVariantAnimation::finished, widget, [target] {
        if (target)
            setOffset(target, QPoint());
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
