#pragma once

#include "models/tpvopenorder.h"

#include <QWidget>

#include <optional>

class Boton;
class QLabel;

// The band over a table's order that says how many units have not reached the kitchen (a send
// whose printing failed leaves them so) and offers to send them. Hidden while there are none.
//
// Object names: "sinMarchar", "textoSinMarchar", "enviarSinMarchar".
class AvisoSinMarchar : public QWidget
{
    Q_OBJECT
public:
    explicit AvisoSinMarchar(QWidget *parent = nullptr);

    // Units of the order's lines not yet sent to the kitchen.
    static qint64 unidadesSinMarchar(const TpvOpenOrder &pedido);
    // "1 unidad sin marchar", "3 unidades sin marchar".
    static QString texto(qint64 unidades);

    void mostrar(const std::optional<TpvOpenOrder> &pedido);
    void setEnviando(bool enviando);

signals:
    void enviar();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *_texto;
    Boton *_enviar;
};
