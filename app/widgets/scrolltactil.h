#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractScrollArea;
class QScrollArea;
class QWidget;
class IndicadorProgreso;

// The application's scroll behaviour: lists and scroll views follow a drag of
// the mouse as well as of a finger or a pen, and keep moving after a flick.
namespace ScrollTactil {
void aplicar(QAbstractScrollArea *area);
// A frameless, transparent vertical scroll area around `contenido`, with the
// behaviour above.
QScrollArea *crear(QWidget *contenido, QWidget *parent = nullptr);
// A row that scrolls sideways only: a mouse wheel turned up or down moves it
// left or right (most mice have no sideways wheel), besides the drag above.
void aplicarFila(QAbstractScrollArea *area);
} // namespace ScrollTactil

// Pull-down-to-refresh for a scroll area: pulling the content down past its top
// by kDistancia runs the action, with a spinner at the top until it ends.
// A pull while a refresh runs starts nothing.
class TirarParaRefrescar : public QObject
{
    Q_OBJECT
public:
    using Accion = std::function<QCoro::Task<void>()>;
    static constexpr int kDistancia = 80;

    TirarParaRefrescar(QAbstractScrollArea *area, Accion accion);

    // Runs the action as a pull would.
    QCoro::Task<void> refrescar();
    bool refrescando() const { return _refrescando; }
    // How far the content is pulled down now (0 when it is not).
    int tirado() const { return _tirado; }

signals:
    void refrescoIniciado();
    void refrescoTerminado();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _colocarIndicador();
    void _alSoltar();

    // Children of the area: they live exactly as long as this object.
    QAbstractScrollArea *_area;
    QWidget *_viewport;
    Accion _accion;
    QWidget *_globo;
    IndicadorProgreso *_indicador;
    bool _refrescando = false;
    int _tirado = 0;
    int _maximoTirado = 0;
};
