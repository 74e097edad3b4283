#pragma once

#include "widgets/resultado.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

class QStackedLayout;

// The stack of screens of the root window. A screen is any widget: `push`
// shows it on top and completes, when it closes, with the value it was closed
// with. Back (Escape, or the title bar's arrow) closes the top screen with no
// value; the bottom screen is never closed by back.
class Navigator : public QWidget
{
    Q_OBJECT
public:
    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    // Shows `screen` on top (the navigator takes it). Completes with the value
    // given to pop(), or an invalid QVariant when it was closed by back,
    // removed by replaceAll, or the navigator went away.
    QCoro::Task<QVariant> push(QWidget *screen);
    // Closes the top screen with `result`; false when it is the only one.
    bool pop(QVariant result = {});
    // What back (Escape, the title bar's arrow) does: the top screen's own
    // handler when it set one, else pop() with no value.
    void back();
    // Lets `screen` decide what back does while it is on top (for example, ask
    // before leaving unsaved changes). An empty handler restores the default.
    void setBackHandler(QWidget *screen, std::function<void()> handler);
    // Closes `screen` (and every screen above it) with `result`.
    bool close(QWidget *screen, QVariant result = {});
    // Puts `screen` in place of the top screen; the replaced one completes with no value.
    void replaceTop(QWidget *screen);
    // Removes every screen (and the sheets and dialogs over them) and makes
    // `screen` the only one.
    void replaceAll(QWidget *screen);

    int depth() const { return static_cast<int>(_routes.size()); }
    QWidget *top() const;
    QList<QWidget *> screens() const;
    // True when `widget` is one of the screens of this stack (not a part of one).
    bool isRoute(const QWidget *widget) const;

    // The navigator that shows `widget`; the root one for widgets outside any
    // stack (sheets, dialogs); null when there is none.
    static Navigator *of(const QWidget *widget);
    // The root navigation stack of the application (null until the root exists).
    static Navigator *root();
    static void setRoot(Navigator *navigator);

signals:
    // The stack changed (push, pop, replace).
    void changed();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Route
    {
        QPointer<QWidget> screen;
        std::shared_ptr<Resultado<QVariant>> result;
        std::function<void()> backHandler;
    };

    void _addRoute(QWidget *screen, std::shared_ptr<Resultado<QVariant>> result);
    void _showTop();
    // Takes the screen out of the stack and deletes it later.
    void _discard(QWidget *screen);

    QStackedLayout *_stack;
    QList<Route> _routes;
};
