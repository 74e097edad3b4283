#pragma once

#include "models/tpvterminal.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QWidget;

// Makes sure this device charges on a till terminal: the only active one or the one
// already chosen; otherwise, while `contexto` is open and some terminal is active, asks
// with the picker that cannot be dismissed. None when there is no terminal to work with
// (a failing terminal list included, silently).
QCoro::Task<std::optional<TpvTerminal>> asegurarTpv(QWidget *contexto);

// The sheet "¿En qué TPV estás?" with one card per active terminal ("tpv_<id>"); the chosen
// terminal becomes the current one. None when dismissed ("Cancelar", only when
// `cancelable`) or when `contexto` closed while the lists were loading.
QCoro::Task<std::optional<TpvTerminal>> mostrarSelectorTpv(QWidget *contexto, bool cancelable = true);

// A small button with the current terminal ("Elegir TPV" without one) and the word
// "Cambiar"; it opens the picker and calls `alCambiar` after a choice. It takes no room
// while fewer than two terminals are active. Object name "tpvChip".
class TpvChip : public QAbstractButton
{
    Q_OBJECT
public:
    explicit TpvChip(std::function<void()> alCambiar, QWidget *parent = nullptr);

    // Inside a title bar it is drawn in white on translucent white.
    void setEnBarraTitulo(bool enBarra);
    // What it shows now: the terminal's name or "Elegir TPV".
    QString nombreMostrado() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _seguir();
    QCoro::Task<void> _elegir();

    std::function<void()> _alCambiar;
    bool _enBarra = false;
    bool _abierto = false;
};
