#pragma once

#include <QCoro/QCoroTask>
#include <QIcon>
#include <QString>
#include <QWidget>

#include <functional>

class BarraTitulo;
class BotonFlotante;
class Carga;
class PanelEstado;
class QAbstractScrollArea;
class QLayout;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

// What the administration lists share: the title bar with "Actualizar", a body that shows the
// loading, the failure with "Reintentar" (panel "panelEstado") or the screen's own pages, pull
// to refresh, the floating add button, and changes — a deletion asked first — that toast their
// failure or load the list again. A screen loads in `_load` through `_carga`, passing the
// coroutine that asks its services, and draws in `_mostrar`.
class PantallaLista : public QWidget
{
    Q_OBJECT
public:
    bool cargando() const;
    // Loads again, as the refresh action does; completes when it is shown.
    QCoro::Task<void> recargar();

    // Takes every item out of `layout` from `desde` on, hiding and deleting their widgets.
    static void vaciar(QLayout *layout, int desde = 0);

signals:
    // A load ended (shown, or its failure shown).
    void cargada();

protected:
    // `antes` adds the screen's own actions to the title bar, left of "Actualizar".
    PantallaLista(const QString &titulo, QWidget *parent,
                  const std::function<void(BarraTitulo *)> &antes = {});

    void paintEvent(QPaintEvent *event) override;

    virtual QCoro::Task<void> _load() = 0;
    virtual void _mostrar() = 0;
    // The first load; the screen starts it at the end of its constructor.
    void _empezar();

    // A scrolling column of cards as wide as the theme allows, `margen` around and `abajo`
    // below, that refreshes when pulled. `encima` (if any) goes above the column.
    struct Lista
    {
        QScrollArea *scroll;
        QWidget *columna;
        QVBoxLayout *filas;
    };
    Lista _crearLista(int margen, int abajo, int espaciado, QWidget *encima = nullptr);
    void _tirarParaRefrescar(QAbstractScrollArea *area);
    BotonFlotante *_crearAnadir(const QString &texto, const QString &nombre, const QIcon &icono);
    // Pushes `pantalla` (nothing when null) and loads again once it closes with a value `cambio`
    // accepts (by default, true).
    using Aceptar = std::function<bool(const QVariant &)>;
    QCoro::Task<void> _abrir(QWidget *pantalla, Aceptar cambio = {});

    // A change to the back office, given as the coroutine that makes it. Callers that are
    // coroutines keep it in a variable first: a lambda converted in a co_await expression is
    // destroyed twice by the compiler we build with.
    using Cambio = std::function<QCoro::Task<void>()>;
    // Runs `cambio`; its failure is toasted, else `hecho` (when given) is and the list loads
    // again. True once it is loaded again.
    QCoro::Task<bool> _cambiar(Cambio cambio, QString hecho = {});
    // Asks `pregunta` first (red `aceptar`), then as _cambiar.
    QCoro::Task<bool> _borrar(QString titulo, QString pregunta, QString aceptar, Cambio borrado,
                              QString hecho = {});

    BarraTitulo *_barra;
    QToolButton *_refrescar;
    QWidget *_cuerpoVista;
    QStackedLayout *_cuerpo;
    PanelEstado *_estado;
    Carga *_carga;
};
