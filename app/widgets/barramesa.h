#pragma once

#include <QWidget>

class QLabel;

// The bar of the table the order goes to ("barraMesa"): its name ("nombreBarraMesa") and the
// buttons "moverBarraMesa", "verCuenta" and "soltarMesa".
class BarraMesa : public QWidget
{
    Q_OBJECT
public:
    explicit BarraMesa(QWidget *parent = nullptr);

    void setNombre(const QString &nombre);

signals:
    void mover();
    void verCuenta();
    void soltar();

private:
    QLabel *_nombre;
};
