#pragma once

#include "main/rootgate.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class AuthProvider;
class Mensajero;
class Navigator;

// The root application object: applies the theme, owns the session state (and
// starts checking the stored session at once), the root navigation stack whose
// first screen is the root switch, and the window's toast presenter.
class RozezezoDozerIzu : public QWidget
{
    Q_OBJECT
public:
    static inline const QString kTitulo = QStringLiteral("Vezozuvi Zodiv");

    // Put it inside the window it fills: toasts, sheets and dialogs use that window.
    explicit RozezezoDozerIzu(QWidget *parent = nullptr);
    ~RozezezoDozerIzu() override;

    AuthProvider *authProvider() const { return _auth; }
    // The "navigatorKey" of the application.
    Navigator *navigator() const { return _navigator; }
    // The "mensajero" of the application.
    Mensajero *mensajero() const { return _mensajero; }
    // The root switch while it is on the stack (null after a lost session replaced it).
    RootGate *gate() const { return _gate; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AuthProvider *_auth;
    Navigator *_navigator;
    Mensajero *_mensajero;
    QPointer<RootGate> _gate;
};
