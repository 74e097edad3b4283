#pragma once

#include "models/carrito.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class Boton;
class QLabel;
class QVBoxLayout;

// The cart tab: the lines with their steppers, notes and swipe to remove, the four
// cart actions, the total and the send button. It shows a Carrito and reports what
// the waiter asks for; the screen changes the cart and calls mostrar again.
//
// Object names: "carritoVacio", "carritoCabecera", "lineaCarrito_<clave>" (with
// "nombreLinea_", "precioLinea_", "menosLinea_", "cantidadLinea_", "masLinea_",
// "totalLinea_", "notaLinea_" + clave), "accionManual", "accionVerTicket",
// "accionMesa", "accionCajon", "totalCarrito", "enviar".
class CarritoPanel : public QWidget
{
    Q_OBJECT
public:
    enum class Accion { manual, verTicket, mesa, cajon };

    explicit CarritoPanel(QWidget *parent = nullptr);

    void mostrar(const Carrito &carrito, std::optional<double> ivaFijo, const std::optional<qint64> &mesaId,
                 const std::optional<QString> &mesaNombre, bool enviando);

    // The text of the send button for this state.
    static QString textoEnviar(bool enviando, const std::optional<qint64> &mesaId,
                               const std::optional<QString> &mesaNombre);

signals:
    void sumar(qint64 clave);
    void restar(qint64 clave);
    void quitar(qint64 clave);
    void editarNota(qint64 clave);
    void accion(CarritoPanel::Accion accion);
    void enviar();

private:
    QWidget *_accionesFila(QWidget *parent);
    void _ponerAcciones(const std::optional<qint64> &mesaId, const std::optional<QString> &mesaNombre);

    QWidget *_vacio;
    QWidget *_lleno;
    QLabel *_cabecera;
    QVBoxLayout *_lineasLayout;
    QWidget *_lineasCaja;
    QLabel *_total;
    Boton *_enviar;
    QList<QWidget *> _filasAcciones;
};
