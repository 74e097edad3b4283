#pragma once

#include "models/tpvopenorder.h"
#include "services/tpvopenorderservice.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class Boton;
class QLabel;
class QToolButton;
class Tarjeta;

// The split-bill sheets of a table's bill. They never call the back office: they price what
// they are given (with the business's fixed ticket rate, when it has one) and the caller
// charges or prints what they answer.

// "Toda la mesa" (true) or "Elegir artículos" (false); none when dismissed.
// Object names: "todaLaMesa", "elegirArticulos".
QCoro::Task<std::optional<bool>> elegirTodoOParte(QWidget *contexto, QString titulo, QString subtitulo);

// Which lines, and how many units of each, go on this bill: line id → units (1 … the
// line's quantity), in the order of `lineas`; none when dismissed, never empty.
QCoro::Task<std::optional<TpvOpenOrderService::PartialLines>> elegirLineas(QWidget *contexto,
                                                                           QString etiqueta,
                                                                           QList<TpvOpenOrderLine> lineas,
                                                                           std::optional<double> ivaFijo);

// The content of the line-choice sheet. Object names: "linea_<id>" (each card),
// "menos_<id>", "unidades_<id>", "mas_<id>", "resumenUnidades", "totalSeleccion",
// "confirmarSeleccion".
class SeleccionLineas : public QWidget
{
    Q_OBJECT
public:
    SeleccionLineas(QString etiqueta, QList<TpvOpenOrderLine> lineas, std::optional<double> ivaFijo,
                    QWidget *parent = nullptr);

    // Sets the units of a line, clamped between 0 and its quantity; 0 drops the line.
    void poner(qint64 lineId, qint64 unidades);
    qint64 unidadesDe(qint64 lineId) const { return _eleccion.value(lineId, 0); }
    // The choice in the order of the lines.
    TpvOpenOrderService::PartialLines eleccion() const;
    qint64 unidades() const;
    // What charging the choice charges (models/pricing.h).
    double total() const;
    // One unit of the line with tax: the fixed ticket rate when the business has one.
    double precio(const TpvOpenOrderLine &linea) const;

signals:
    void cambiada();

private:
    struct Fila
    {
        Tarjeta *tarjeta = nullptr;
        QLabel *marca = nullptr;
        QToolButton *menos = nullptr;
        QLabel *unidades = nullptr;
        QToolButton *mas = nullptr;
    };

    void _pulsar(qint64 lineId);
    void _refrescar();

    QList<TpvOpenOrderLine> _lineas;
    std::optional<double> _ivaFijo;
    QHash<qint64, qint64> _eleccion;
    QHash<qint64, Fila> _filas;
    QLabel *_resumen;
    QLabel *_total;
    Boton *_confirmar;
};
