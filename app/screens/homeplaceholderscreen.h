#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

class Boton;
class QLabel;

// The place of the home screen: who is logged in, the way into each area and a
// way to log out. Object names: "nombreUsuario", "cerrarSesion", "abrirComandera",
// "abrirCaja", "abrirImpresoras", "abrirDiseno", "mesasAbiertas", "mesaAbierta_<id>".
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
    // Pushes `screen` and, when it closes, reloads the open tables.
    QCoro::Task<void> _abrir(QWidget *screen);
    QCoro::Task<void> _cargarMesasAbiertas();

    QWidget *_mesas;
    QLabel *_estadoMesas;
    int _generacionMesas = 0;
    QLabel *_nombre;
    QLabel *_negocio;
    Boton *_salir;
};
