#pragma once

#include "services/storageservice.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class Boton;
class CampoTexto;
class QAction;
class QCheckBox;
class QLabel;
class Tarjeta;

// Log-in with the business account: user and password, optional remembering of
// both, and the session state's login. Lives while nobody is logged in, as the
// root switch's choice or as a screen of its own after a logout or a lost session.
//
// Object names for tests and tools: "usuario", "contrasena", "verContrasena",
// "recordar", "iniciarSesion", "errorUsuario", "errorContrasena", "avisoLlavero"; the card is
// "tarjetaLogin" until the first failure and "form_<n>" after the n-th.
class LoginScreen : public QWidget
{
    Q_OBJECT
public:
    explicit LoginScreen(QWidget *parent = nullptr);

    int fallos() const { return _fallos; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _construir();
    void _entrada();
    void _enviar();
    bool _validar();
    void _alCambiarSesion();
    void _tarjetaNueva();
    QCoro::Task<void> _cargarRecordadas();
    QCoro::Task<void> _iniciarSesion(QString usuario, QString contrasena, bool recordar);

    StorageService _storage;
    CampoTexto *_usuario = nullptr;
    CampoTexto *_contrasena = nullptr;
    QAction *_ojo = nullptr;
    QCheckBox *_recordar = nullptr;
    Boton *_boton = nullptr;
    QLabel *_avisoLlavero = nullptr;
    Tarjeta *_tarjeta = nullptr;
    QWidget *_contenedorTarjeta = nullptr;
    QWidget *_logo = nullptr;
    QWidget *_titulos = nullptr;
    bool _enviando = false;
    bool _entradaHecha = false;
    int _fallos = 0;
};
