/*
 * Builds the frame that administration list screens share. It has a title bar with a refresh
 * action, and a body whose stacked layout starts with the state panel and is driven by a Carga.
 * Carga's start and end signals turn the refresh action off and on and call the subclass's
 * `_mostrar`. A finished load also emits `cargada`. Subclasses supply `_load` and `_mostrar` and
 * build their pages with the helpers here: a scrolling column with pull to refresh, a floating add
 * button, opening a child screen and reloading on its result, and running a change, or a confirmed
 * deletion, that shows its failure as a toast or reloads the list.
 */
#include "widgets/pantallalista.h"

#include "core/errors.h"
#include "theme/anchopc.h"
#include "theme/apptheme.h"
#include "widgets/barratitulo.h"
#include "widgets/botonflotante.h"
#include "widgets/carga.h"
#include "widgets/mensajero.h"
#include "widgets/navigator.h"
#include "widgets/panelestado.h"
#include "widgets/scrolltactil.h"
#include "widgets/superposicion.h"

#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

PantallaLista::PantallaLista(const QString &titulo, QWidget *parent,
                             const std::function<void(BarraTitulo *)> &antes)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _barra = new BarraTitulo(titulo, this);
    // `antes` runs before the refresh action is added, so the actions it adds sit to its left.
    if (antes)
        antes(_barra);
    _refrescar = _barra->agregarAccion(QStringLiteral("refrescar"), QStringLiteral("Actualizar"));
    _refrescar->setObjectName(QStringLiteral("refrescar"));
    layout->addWidget(_barra);

    _cuerpoVista = new QWidget(this);
    _cuerpo = new QStackedLayout(_cuerpoVista);
    _estado = new PanelEstado(_cuerpoVista);
    _cuerpo->addWidget(_estado);
    layout->addWidget(_cuerpoVista, 1);

    _carga = new Carga(this);
    _carga->mostrarEn(_cuerpo, _estado);
    connect(_carga, &Carga::empezada, this, [this] {
        _refrescar->setEnabled(false);
        // A pull keeps the content on screen under its own spinner.
        if (!_carga->tirando())
            _mostrar();
    });
    connect(_carga, &Carga::terminada, this, [this] {
        _refrescar->setEnabled(true);
        _mostrar();
        emit cargada();
    });
    // The load's task is started and its result ignored by the empty callback; it is tied to this
    // object's lifetime.
    connect(_refrescar, &QToolButton::clicked, this, [this] { QCoro::connect(_load(), this, [] {}); });
}

bool PantallaLista::cargando() const
{
    return _carga->cargando();
}

QCoro::Task<void> PantallaLista::recargar()
{
    return _load();
}

void PantallaLista::vaciar(QLayout *layout, int desde)
{
    // Always takes the item at `desde`, because each removal shifts the next one into that slot.
    // For example, with 5 items and `desde` 2, three items are removed.
    while (layout->count() > desde) {
        QLayoutItem *item = layout->takeAt(desde);
        if (QWidget *widget = item->widget()) {
            // Deletion is deferred, so the widget is hidden first to make it disappear at once.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

void PantallaLista::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), appTheme().background);
}

void PantallaLista::_empezar()
{
    QCoro::connect(_load(), this, [] {});
}

PantallaLista::Lista PantallaLista::_crearLista(int margen, int abajo, int espaciado, QWidget *encima)
{
    auto *contenido = new QWidget;
    auto *margenes = new QVBoxLayout(contenido);
    margenes->setContentsMargins(margen, margen, margen, abajo);
    auto *columna = new QWidget;
    auto *filas = new QVBoxLayout(columna);
    filas->setContentsMargins(0, 0, 0, 0);
    filas->setSpacing(espaciado);
    if (encima) {
        encima->setParent(contenido);
        margenes->addWidget(encima);
    }
    // The column is wrapped in AnchoPc with `kGeneral`, which sets the width the header comment
    // describes.
    margenes->addWidget(new AnchoPc(columna, AnchoPc::kGeneral, contenido));
    margenes->addStretch(1);
    QScrollArea *scroll = ScrollTactil::crear(contenido, _cuerpoVista);
    // Every list made here gets pull to refresh.
    _tirarParaRefrescar(scroll);
    return {scroll, columna, filas};
}

void PantallaLista::_tirarParaRefrescar(QAbstractScrollArea *area)
{
    // The lambda hands back a fresh `_load` task each time the user pulls.
    _carga->seguir(new TirarParaRefrescar(area, [this] { return _load(); }));
}

BotonFlotante *PantallaLista::_crearAnadir(const QString &texto, const QString &nombre, const QIcon &icono)
{
    auto *boton = new BotonFlotante(texto, icono, this);
    boton->setObjectName(nombre);
    return boton;
}

QCoro::Task<void> PantallaLista::_abrir(QWidget *pantalla, Aceptar cambio)
{
    // The guard notices if this screen is destroyed while the pushed screen is open.
    QPointer<PantallaLista> self(this);
    Navigator *navigator = Navigator::of(this);
    if (!pantalla)
        co_return;
    // Without a navigator the screen is never shown, so it is deleted here.
    if (!navigator) {
        delete pantalla;
        co_return;
    }
    const QVariant resultado = co_await navigator->push(pantalla);
    // By default, a load runs again only when the result converts to true. For example, a null
    // QVariant gives false, so nothing reloads.
    if (!self || !(cambio ? cambio(resultado) : resultado.toBool()))
        co_return;
    co_await _load();
}

QCoro::Task<bool> PantallaLista::_cambiar(Cambio cambio, QString hecho)
{
    QPointer<PantallaLista> self(this);
    QString error;
    // Only std::exception is caught; its display message becomes the toast.
    try {
        co_await cambio();
    } catch (const std::exception &fallo) {
        error = displayMessage(fallo);
    }
    // If the screen went away during the change, nothing is shown and the result is false.
    if (!self)
        co_return false;
    if (!error.isEmpty()) {
        Mensajero::avisar(this, error, Mensajero::Tipo::error);
        co_return false;
    }
    if (!hecho.isEmpty())
        Mensajero::avisar(this, hecho);
    co_await _load();
    // True only after the reload has finished.
    co_return true;
}

QCoro::Task<bool> PantallaLista::_borrar(QString titulo, QString pregunta, QString aceptar, Cambio borrado,
                                         QString hecho)
{
    QPointer<PantallaLista> self(this);
    // The final `true` asks for the confirming button in red.
    const bool seguro = co_await confirmar(this, titulo, pregunta, aceptar, true);
    if (!self || !seguro)
        co_return false;
    // After confirmation this is the same path as any other change, including the toast and the
    // reload.
    co_return co_await _cambiar(std::move(borrado), std::move(hecho));
}
