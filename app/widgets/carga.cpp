/*
 * Tracks one screen's loads with a generation counter. _empezar bumps the counter and clears the
 * error, _terminar records the outcome, and cargar compares generations to drop stale answers.
 * mostrarEstado turns that state into a page of the stacked body.
 */
#include "widgets/carga.h"

#include "widgets/panelestado.h"
#include "widgets/scrolltactil.h"

#include <QStackedLayout>

#include <algorithm>

Carga::Carga(QObject *parent) : QObject(parent) {}

void Carga::mostrarEn(QStackedLayout *cuerpo, PanelEstado *panel)
{
    _cuerpo = cuerpo;
    _panel = panel;
    connect(panel, &PanelEstado::reintentar, this, [this] {
        // A copy: the load it starts replaces `_repetir`.
        if (const auto repetir = _repetir)
            QCoro::connect(repetir(), this, [] {});
    });
}

void Carga::seguir(TirarParaRefrescar *tirar)
{
    _tirones.append(tirar);
}

bool Carga::tirando() const
{
    // A deleted pull becomes null in its QPointer and counts as not refreshing.
    return std::any_of(_tirones.cbegin(), _tirones.cend(), [](const QPointer<TirarParaRefrescar> &tirar) {
        return tirar && tirar->refrescando();
    });
}

bool Carga::mostrarEstado() const
{
    if (!_panel || !_cuerpo)
        return false;
    // Loading wins over an error, and a load in progress has already cleared the previous error.
    if (_cargando && !tirando()) {
        _panel->mostrarCargando();
        _cuerpo->setCurrentWidget(_panel);
        return true;
    }
    if (!_error.isEmpty()) {
        _panel->mostrarError(_error);
        _cuerpo->setCurrentWidget(_panel);
        return true;
    }
    return false;
}

int Carga::_empezar()
{
    // Each load takes the next number; cargar applies an answer only if no later call has raised
    // it meanwhile.
    const int generacion = ++_generacion;
    _cargando = true;
    _error.clear();
    emit empezada();
    return generacion;
}

void Carga::_terminar(const QString &error)
{
    _cargando = false;
    _error = error;
    emit terminada();
}
