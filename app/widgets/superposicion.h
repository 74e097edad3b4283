#pragma once

#include "widgets/boton.h"
#include "widgets/resultado.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QVariantAnimation;

// A modal layer over the whole window: a shade (scrim) and a panel holding the
// caller's content. While it is open, clicks and keys meant for the rest of the
// window are dropped. It closes with a value (an invalid QVariant when it was
// dismissed) that the opener awaits; it never runs a nested event loop.
//
// Content closes its layer with Superposicion::cerrarCon(this, valor).
// A layer that is not `cancelable` ignores the scrim, dragging and Escape.
class Superposicion : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal opacidadFondo READ opacidadFondo WRITE setOpacidadFondo)
public:
    ~Superposicion() override;

    // Closes with `valor`; the opener resumes at once, the layer leaves with its animation.
    void cerrar(QVariant valor = {});
    bool abierta() const { return !_resultado->completado(); }
    bool cancelable() const { return _cancelable; }
    QWidget *contenido() const { return _contenido; }
    QWidget *panel() const { return _panel; }
    QCoro::Task<QVariant> resultado();

    // The layer that holds `dentro`, or null.
    static Superposicion *de(const QWidget *dentro);
    static void cerrarCon(const QWidget *dentro, QVariant valor = {});
    // The layers open now, oldest first.
    static QList<Superposicion *> abiertas();

    // Test seam: the next layer that opens is answered with `valor` (or with what
    // `respuesta` returns when given the open layer) right after it shows, as a
    // person would answer it. Answers queue up in order.
    static void responderSiguiente(QVariant valor);
    static void responderSiguiente(std::function<QVariant(Superposicion *)> respuesta);
    static void olvidarRespuestas();

    qreal opacidadFondo() const { return _opacidadFondo; }
    void setOpacidadFondo(qreal opacidad);

signals:
    void cerrada(const QVariant &valor);

protected:
    Superposicion(QWidget *contexto, QWidget *contenido, bool cancelable);

    // Shows the layer over the window; subclasses call it once they are built.
    void abrir();
    // Places the panel for the current window size.
    virtual void colocarPanel() = 0;
    virtual void animarEntrada();
    // Plays the exit and then calls `fin`.
    virtual void animarSalida(std::function<void()> fin);
    bool animacionesActivas() const;

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    QWidget *_panel;
    QWidget *_contenido;

private:
    void _quitar();

    bool _cancelable;
    qreal _opacidadFondo = 1.0;
    std::shared_ptr<Resultado<QVariant>> _resultado;
    QVariantAnimation *_fondo;
};

struct OpcionesHoja
{
    // Largest height, as a fraction of the window's height.
    double alturaMaxima = 0.9;
    // When set, the sheet opens at this fraction and can be dragged up to alturaMaxima.
    std::optional<double> alturaInicial;
    bool cancelable = true;
    bool asa = true;
    // The theme's panel colour when unset.
    std::optional<QColor> fondo;
};

// A panel that rises from the bottom of the window, with a drag handle; dragging
// it down far enough dismisses it.
class HojaInferior : public Superposicion
{
    Q_OBJECT
public:
    HojaInferior(QWidget *contexto, QWidget *contenido, OpcionesHoja opciones = {});

    const OpcionesHoja &opciones() const { return _opciones; }
    // The height the sheet has when no drag is under way.
    int altura() const { return _altura; }

protected:
    void colocarPanel() override;
    void animarEntrada() override;
    void animarSalida(std::function<void()> fin) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int _alturaNatural() const;
    int _alturaMaximaPx() const;
    void _moverPanel(int desplazamiento);
    void _soltar();

    OpcionesHoja _opciones;
    QScrollArea *_scroll;
    int _altura = 0;
    int _desplazamiento = 0;
    bool _arrastrando = false;
    int _arrastreInicioY = 0;
    int _arrastreInicioAltura = 0;
    QVariantAnimation *_movimiento;
};

struct BotonDialogo
{
    QString texto;
    QVariant valor;
    Boton::Variante variante = Boton::Variante::texto;
    QString objectName = {};
};

struct OpcionesDialogo
{
    QString titulo;
    QList<BotonDialogo> botones;
    bool cancelable = true;
};

// A white card in the middle of the window with a title, the content and a row
// of buttons that close it with their value.
class Dialogo : public Superposicion
{
    Q_OBJECT
public:
    Dialogo(QWidget *contexto, QWidget *contenido, OpcionesDialogo opciones);

protected:
    void colocarPanel() override;
    void animarEntrada() override;
    void animarSalida(std::function<void()> fin) override;
};

// Shows `contenido` in a sheet over the window of `contexto` and completes with
// the value it was closed with (invalid when dismissed).
QCoro::Task<QVariant> mostrarHoja(QWidget *contexto, QWidget *contenido, OpcionesHoja opciones = {});
// Shows `contenido` in a dialog over the window of `contexto` and completes with
// the value of the button or of cerrarCon (invalid when dismissed).
QCoro::Task<QVariant> mostrarDialogo(QWidget *contexto, QWidget *contenido, OpcionesDialogo opciones);
// A question with two answers; true only for `aceptar`. `peligro` paints it red.
QCoro::Task<bool> confirmar(QWidget *contexto, QString titulo, QString texto, QString aceptar,
                            bool peligro = false, QString cancelar = QStringLiteral("Cancelar"));
// A list of options; the index of the one chosen, none when dismissed.
QCoro::Task<std::optional<int>> elegirOpcion(QWidget *contexto, QString titulo, QStringList opciones);

// The value of type T in `valor`, none when it was dismissed.
template <typename T> std::optional<T> valorDe(const QVariant &valor)
{
    if (!valor.isValid())
        return std::nullopt;
    return valor.value<T>();
}
