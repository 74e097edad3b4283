#pragma once

#include "models/salesreport.h"
#include "services/reportservice.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QPair>
#include <QWidget>

#include <functional>
#include <optional>

class Chip;
class PanelEstado;
class QLabel;
class QProgressBar;
class QStackedWidget;
class QTabBar;
class QToolButton;

// A bar of a report list: the label on the left in one line, the value on the right,
// and under them a rounded bar filled to the fraction (kept between 0 and 1).
class BarraInforme : public QWidget
{
    Q_OBJECT
public:
    BarraInforme(const QString &etiqueta, const QString &valor, double fraccion, const QColor &color,
                 QWidget *parent = nullptr);

    QString etiqueta() const { return _etiqueta; }
    QString valor() const { return _valor; }
    double fraccion() const { return _fraccion; }
    QColor color() const { return _color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _etiqueta;
    QString _valor;
    double _fraccion;
    QColor _color;
};

// "Informes": the business's sales of a period (today at first), on three tabs:
// "Ventas" (key figures, by day, by hour, by payment method), "Productos" (key figures,
// top ten, detail table) and "Familias" (bars and detail table). Every figure is worked
// out on this machine by ReportService. Only owners open it, from home:
//     navigator->push(new ReportsScreen);
// It reports no result. Content stays at most 1000 wide.
//
// Object names: action "refrescar"; tabs "pestanas"; period chips "periodo_hoy",
// "periodo_ayer", "periodo_semana", "periodo_mes30", "periodo_esteMes",
// "periodo_mesAnterior" and "fechas"; "rango" (the range text); "progresoRecarga" (the
// thin bar over a report being reloaded); "panelEstado" (first load, or the failure with
// "reintentar"); pages "ventas", "productos", "familias", each either "sinVentas" or its
// figures: key-figure cards "kpi" (labels "kpiEtiqueta", values "kpiValor"), text
// "rectificativas", cards "ventasPorDia", "ventasPorHora", "formasDePago", "top10",
// "ventasPorFamilia" holding BarraInforme bars, tables "detalleProductos", "detalleFamilias".
class ReportsScreen : public QWidget
{
    Q_OBJECT
public:
    enum class Periodo { hoy, ayer, semana, mes30, esteMes, mesAnterior, personalizado };

    // `hoy` gives the local date (tests give their own day).
    explicit ReportsScreen(QWidget *parent = nullptr);
    ReportsScreen(std::function<QDate()> hoy, QWidget *parent = nullptr);
    ~ReportsScreen() override;

    // The range of a period chip for the local date `hoy`, both days included.
    static QPair<QDate, QDate> rango(Periodo periodo, QDate hoy);
    // "3 mar 2026", or "1 mar 2026 – 31 mar 2026".
    static QString textoRango(QDate desde, QDate hasta);
    // Spanish number: grouping point, decimal comma, at most three decimals.
    static QString numero(double valor);
    // "75.0 %" (a decimal point), "—" when the whole is 0.
    static QString porcentaje(double parte, double todo);
    // "Efectivo" for "EFECTIVO".
    static QString etiquetaMetodo(const QString &metodo);

    Periodo periodo() const { return _periodo; }
    QDate desde() const { return _desde; }
    QDate hasta() const { return _hasta; }
    bool cargando() const { return _cargando; }
    const std::optional<SalesReport> &informe() const { return _informe; }
    std::optional<QString> error() const { return _error; }

    // What a picked range does: the period becomes `personalizado` and it loads.
    void setRangoPersonalizado(QDate desde, QDate hasta);

signals:
    // A load ended; `aplicada` is false when a newer load had started or the answer
    // was otherwise dropped.
    void cargaAcabada(bool aplicada);

private:
    void _construir();
    void _elegirPeriodo(Periodo periodo);
    QCoro::Task<void> _load();
    QCoro::Task<void> _elegirFechas();
    void _mostrar();
    void _rellenar();
    void _ajustarPaginas();
    QWidget *_paginaVentas(const SalesReport &informe);
    QWidget *_paginaProductos(const SalesReport &informe);
    QWidget *_paginaFamilias(const SalesReport &informe);

    std::function<QDate()> _hoy;
    ReportService _servicio;
    Periodo _periodo = Periodo::hoy;
    QDate _desde;
    QDate _hasta;
    std::optional<SalesReport> _informe;
    bool _cargando = true;
    std::optional<QString> _error;
    int _generacion = 0;

    QToolButton *_refrescar = nullptr;
    QTabBar *_pestanas = nullptr;
    QList<QPair<Periodo, Chip *>> _chips;
    QLabel *_rango = nullptr;
    QProgressBar *_progreso = nullptr;
    PanelEstado *_estado = nullptr;
    QStackedWidget *_paginas = nullptr;
};
