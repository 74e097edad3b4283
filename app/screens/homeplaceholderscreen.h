#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

class Boton;
class QLabel;

// The place of the home screen: who is logged in and a way to log out.
// Object names: "nombreUsuario", "cerrarSesion".
class HomePlaceholderScreen : public QWidget
{
    Q_OBJECT
public:
    explicit HomePlaceholderScreen(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _mostrarUsuario();
    QCoro::Task<void> _cerrarSesion();

    QLabel *_nombre;
    QLabel *_negocio;
    Boton *_salir;
};
