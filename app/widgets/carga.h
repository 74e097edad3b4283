#pragma once

#include "core/errors.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class PanelEstado;
class QStackedLayout;
class TirarParaRefrescar;

// One screen's loads: each begins in the loading state and ends in its failure (with
// "Reintentar") or its content; an answer that comes after a newer load began is dropped.
// Use: `co_await _carga->cargar<T>(pedir, aplicar)` with `pedir` the screen's coroutine that asks
// the services and `aplicar` keeping the answer; draw on `empezada`/`terminada` with mostrarEstado().
class Carga : public QObject
{
    Q_OBJECT
public:
    explicit Carga(QObject *parent);

    // Loading and failure show in `panel`, a page of `cuerpo`; its "Reintentar" runs the last load again.
    void mostrarEn(QStackedLayout *cuerpo, PanelEstado *panel);
    // While `tirar` refreshes, its own spinner stands for the loading state and the content stays.
    void seguir(TirarParaRefrescar *tirar);

    bool cargando() const { return _cargando; }
    const QString &error() const { return _error; }
    bool tirando() const;
    // Shows the loading (unless a pull is refreshing) or the failure in the panel and says so;
    // false when the content is what to show.
    bool mostrarEstado() const;

    // Runs `pedir`; `aplicar` takes its answer unless a newer load began meanwhile.
    template <typename T>
    QCoro::Task<void> cargar(std::function<QCoro::Task<T>()> pedir, std::function<void(T)> aplicar)
    {
        _repetir = [this, pedir, aplicar] { return cargar<T>(pedir, aplicar); };
        QPointer<Carga> self(this);
        const int generacion = _empezar();
        std::optional<T> respuesta;
        QString error;
        try {
            respuesta = co_await pedir();
        } catch (const std::exception &fallo) {
            error = displayMessage(fallo);
        }
        if (!self)
            co_return;
        if (generacion != _generacion) {
            emit descartada();
            co_return;
        }
        if (respuesta)
            aplicar(std::move(*respuesta));
        _terminar(error);
    }

signals:
    // A load began: draw the loading state (unless tirando()).
    void empezada();
    // The latest load ended: its answer is applied, or error() says why not.
    void terminada();
    // An answer came after a newer load had begun; nothing of it was applied.
    void descartada();

private:
    int _empezar();
    void _terminar(const QString &error);

    bool _cargando = false;
    int _generacion = 0;
    QString _error;
    QList<QPointer<TirarParaRefrescar>> _tirones;
    QStackedLayout *_cuerpo = nullptr;
    PanelEstado *_panel = nullptr;
    std::function<QCoro::Task<void>()> _repetir;
};
