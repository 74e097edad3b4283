#pragma once

// A window as the root object has it: a navigation stack that is the application's root and
// a toast presenter, so a screen pushed here runs as it does in the application. The stack
// stops being the root when the window goes. A test that includes this links app_ui.

#include "widgets/mensajero.h"
#include "widgets/navigator.h"

#include <QCoro/QCoroTask>
#include <QSize>
#include <QVBoxLayout>
#include <QVariant>
#include <QWidget>

class VentanaPrueba
{
public:
    // What lies under the first screen pushed: nothing, or a blank page, so that screen can
    // be popped like any screen opened from another.
    enum class Fondo { ninguno, paginaEnBlanco };

    explicit VentanaPrueba(QSize tamano, Fondo fondo = Fondo::ninguno)
    {
        _ventana.resize(tamano);
        auto *layout = new QVBoxLayout(&_ventana);
        layout->setContentsMargins(0, 0, 0, 0);
        _navigator = new Navigator(&_ventana);
        layout->addWidget(_navigator);
        if (fondo == Fondo::paginaEnBlanco)
            _navigator->push(new QWidget);
        Navigator::setRoot(_navigator);
        _mensajero = new Mensajero(&_ventana);
        _ventana.show();
    }
    ~VentanaPrueba() { Navigator::setRoot(nullptr); }
    VentanaPrueba(const VentanaPrueba &) = delete;
    VentanaPrueba &operator=(const VentanaPrueba &) = delete;

    QWidget &ventana() { return _ventana; }
    Navigator *navigator() const { return _navigator; }
    Mensajero *mensajero() const { return _mensajero; }

    // Puts `pantalla` on top of the stack; what it answers when it closes is not awaited.
    template <typename T> T *abrir(T *pantalla)
    {
        QCoro::connect(_navigator->push(pantalla), _navigator, [](const QVariant &) {});
        return pantalla;
    }

private:
    QWidget _ventana;
    Navigator *_navigator = nullptr;
    Mensajero *_mensajero = nullptr;
};
