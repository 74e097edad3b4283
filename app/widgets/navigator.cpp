/*
 * Keeps the application's screen stack: each Route pairs a screen with a shared Resultado that its
 * push awaits, plus an optional back handler. Every change updates the QStackedLayout, shows and
 * focuses the top, emits changed, and only then completes the results of the screens that left, so
 * code resuming from push sees the new stack. Removed screens leave the layout at once and are
 * deleted later. One navigator can be registered as root for widgets outside any stack.
 */
#include "widgets/navigator.h"

#include "widgets/superposicion.h"

#include <QKeyEvent>
#include <QStackedLayout>

#include <algorithm>

namespace {
QPointer<Navigator> &rootNavigator()
{
    // A QPointer, so root() turns null once the registered navigator is destroyed.
    static QPointer<Navigator> navigator;
    return navigator;
}
} // namespace

Navigator::Navigator(QWidget *parent) : QWidget(parent), _stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("navigator"));
    _stack->setContentsMargins(0, 0, 0, 0);
}

Navigator::~Navigator()
{
    // Screens go first, so that the code waiting on them sees them gone when it resumes.
    const QList<Route> routes = std::exchange(_routes, {});
    for (auto it = routes.rbegin(); it != routes.rend(); ++it)
        delete it->screen.data();
    for (auto it = routes.rbegin(); it != routes.rend(); ++it)
        it->result->completar(QVariant());
}

QCoro::Task<QVariant> Navigator::push(QWidget *screen)
{
    auto result = Resultado<QVariant>::crear();
    _addRoute(screen, result);
    emit changed();
    // Suspends until close, replaceTop, replaceAll or the destructor completes this route's
    // result.
    co_return co_await Resultado<QVariant>::esperar(result);
}

void Navigator::_addRoute(QWidget *screen, std::shared_ptr<Resultado<QVariant>> result)
{
    _routes.append({screen, std::move(result), {}});
    // Added to the layout, which reparents it into this navigator.
    _stack->addWidget(screen);
    _showTop();
}

void Navigator::_showTop()
{
    if (QWidget *screen = top()) {
        _stack->setCurrentWidget(screen);
        // Focus moves to the new top so its keys, and an Escape it leaves unhandled, work without
        // a click.
        screen->setFocus(Qt::OtherFocusReason);
    }
}

void Navigator::_discard(QWidget *screen)
{
    if (!screen)
        return;
    _stack->removeWidget(screen);
    screen->hide();
    // Deleted later, as the close may be running from code inside that screen.
    screen->deleteLater();
}

bool Navigator::pop(QVariant result)
{
    // The bottom route stays: pop never empties the stack.
    if (_routes.size() <= 1)
        return false;
    return close(_routes.last().screen, std::move(result));
}

void Navigator::back()
{
    if (_routes.isEmpty())
        return;
    // A handler set for the top screen replaces the default pop entirely.
    if (const auto handler = _routes.last().backHandler) {
        handler();
        return;
    }
    pop();
}

void Navigator::setBackHandler(QWidget *screen, std::function<void()> handler)
{
    for (Route &route : _routes) {
        if (route.screen == screen)
            route.backHandler = std::move(handler);
    }
}

bool Navigator::close(QWidget *screen, QVariant result)
{
    qsizetype index = -1;
    // No break: with a screen listed twice, the topmost entry is the one closed.
    for (qsizetype i = 0; i < _routes.size(); ++i) {
        if (_routes[i].screen == screen)
            index = i;
    }
    if (index < 0)
        return false;
    // Example: stack A B C D and close(B, x) gives closed = B C D with A on top; D and C complete
    // empty, then B with x.
    QList<Route> closed = _routes.mid(index);
    _routes.resize(index);
    for (const Route &route : closed)
        _discard(route.screen);
    _showTop();
    emit changed();
    // Screens above the closed one complete without a value; the closed one with `result`.
    for (qsizetype i = closed.size() - 1; i > 0; --i)
        closed[i].result->completar(QVariant());
    closed.first().result->completar(std::move(result));
    return true;
}

void Navigator::replaceTop(QWidget *screen)
{
    if (_routes.isEmpty()) {
        replaceAll(screen);
        return;
    }
    const Route replaced = _routes.takeLast();
    // The new route goes in before the old screen leaves, so the layout has a widget to show
    // throughout.
    _addRoute(screen, Resultado<QVariant>::crear());
    _discard(replaced.screen);
    emit changed();
    replaced.result->completar(QVariant());
}

void Navigator::replaceAll(QWidget *screen)
{
    // Sheets and dialogs over these screens go too, before the screens themselves.
    for (Superposicion *layer : Superposicion::abiertas()) {
        if (layer->window() == window())
            layer->cerrar();
    }
    const QList<Route> removed = std::exchange(_routes, {});
    _addRoute(screen, Resultado<QVariant>::crear());
    for (const Route &route : removed)
        _discard(route.screen);
    emit changed();
    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
        it->result->completar(QVariant());
}

QWidget *Navigator::top() const
{
    return _routes.isEmpty() ? nullptr : _routes.last().screen.data();
}

QList<QWidget *> Navigator::screens() const
{
    QList<QWidget *> list;
    for (const Route &route : _routes)
        list.append(route.screen);
    return list;
}

bool Navigator::isRoute(const QWidget *widget) const
{
    return widget && std::any_of(_routes.begin(), _routes.end(),
                                 [widget](const Route &route) { return route.screen == widget; });
}

Navigator *Navigator::of(const QWidget *widget)
{
    // Starts at the parent, so a navigator passed itself finds the one above it, or the root.
    for (QObject *o = widget ? widget->parent() : nullptr; o; o = o->parent()) {
        if (auto *navigator = qobject_cast<Navigator *>(o))
            return navigator;
    }
    // Sheets and dialogs float over the window, outside any stack: they use the root one.
    return root();
}

Navigator *Navigator::root()
{
    return rootNavigator();
}

void Navigator::setRoot(Navigator *navigator)
{
    rootNavigator() = navigator;
}

void Navigator::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape is consumed here even when back has nothing to close.
        event->accept();
        back();
        return;
    }
    QWidget::keyPressEvent(event);
}
