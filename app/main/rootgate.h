#pragma once

#include "providers/authprovider.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QStackedLayout;

// The root switch: a progress screen while the stored session is checked, then
// the login screen or the home screen, following the session state. The shown
// screen is kept while the status stays the same, so a login in progress keeps
// its screen.
class RootGate : public QWidget
{
    Q_OBJECT
public:
    explicit RootGate(AuthProvider *auth, QWidget *parent = nullptr);

    // The screen shown now.
    QWidget *actual() const { return _actual; }

signals:
    void cambiado(QWidget *actual);

private:
    void _reconstruir();

    QPointer<AuthProvider> _auth;
    QStackedLayout *_pila;
    QPointer<QWidget> _actual;
    std::optional<AuthStatus> _mostrado;
};
