/*
 * Shows the screen for the current session status and swaps it whenever AuthProvider emits
 * changed. The constructor calls _reconstruir once so that a screen exists from the start.
 */
#include "main/rootgate.h"

#include "main/rutas.h"
#include "widgets/indicadorprogreso.h"

#include <QStackedLayout>

RootGate::RootGate(AuthProvider *auth, QWidget *parent)
    : QWidget(parent), _auth(auth), _pila(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("rootGate"));
    _pila->setContentsMargins(0, 0, 0, 0);
    connect(auth, &AuthProvider::changed, this, &RootGate::_reconstruir);
    _reconstruir();
}

void RootGate::_reconstruir()
{
    if (!_auth)
        return;
    const AuthStatus status = _auth->status();
    // A repeated notice with an unchanged status keeps the screen, and any half-filled form on it.
    if (_mostrado == status && _actual)
        return;
    _mostrado = status;
    QWidget *next = nullptr;
    switch (status) {
    case AuthStatus::unknown:
        next = new PantallaProgreso;
        break;
    case AuthStatus::authenticated:
        next = Rutas::crearInicio();
        break;
    case AuthStatus::unauthenticated:
        next = Rutas::crearLogin();
        break;
    }
    // The new screen is added and shown before the old one is removed, so the stack is never
    // empty. The QPointer skips an old screen that is already gone.
    QPointer<QWidget> previous = _actual;
    _actual = next;
    _pila->addWidget(next);
    _pila->setCurrentWidget(next);
    next->setFocus(Qt::OtherFocusReason);
    if (previous) {
        // The old screen may be the sender of this very notification: it goes later.
        _pila->removeWidget(previous);
        previous->hide();
        previous->deleteLater();
    }
    emit cambiado(next);
}
