#pragma once

#include "models/tpvspace.h"
#include "models/tpvtable.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;
class TirarParaRefrescar;

// The tables of the premises grouped by space: a header with the space's colour dot and
// name, then a grid of tiles of one height that spans the list's width (as many
// columns of at least 200 as fit on a wide window, two otherwise) with the state, the
// amount of the open order and, for occupied tables, the pencil and "Mover". Pulling the
// list down runs `recargar`.
//
// Object names: "listaMesas", "grupoMesas_<spaceId>", "mesa_<id>" (with "estadoMesa_",
// "importeMesa_", "marcaMesa_", "modificarMesa_", "moverMesa_" + id).
class MesasPanel : public QWidget
{
    Q_OBJECT
public:
    MesasPanel(std::function<QCoro::Task<void>()> recargar, QWidget *parent = nullptr);

    void mostrar(const QList<TpvTable> &mesas, const QList<TpvSpace> &espacios,
                 const QHash<qint64, double> &totales, std::optional<qint64> seleccionada, bool ancho);
    TirarParaRefrescar *tirar() const { return _tirar; }

signals:
    void tocada(qint64 id, const QString &nombre);
    void modificar(qint64 id, const QString &nombre);
    void mover(qint64 id, const QString &nombre);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Typing a table's name picks it: at once when no other name goes on from what was
    // typed, with Enter otherwise ("1" among "1", "10" and "11").
    void keyPressEvent(QKeyEvent *event) override;

private:
    void _construir();
    int _columnas() const;

    QScrollArea *_scroll;
    QWidget *_contenido;
    QVBoxLayout *_layout;
    TirarParaRefrescar *_tirar;
    QList<TpvTable> _mesas;
    QList<TpvSpace> _espacios;
    QHash<qint64, double> _totales;
    std::optional<qint64> _seleccionada;
    bool _ancho = false;
    int _columnasHechas = 0;
    QString _tecleado;
    QElapsedTimer _desdeTecla;
};
