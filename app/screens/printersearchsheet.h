#pragma once

#include "models/thermalprinter.h"
#include "services/printerdiscoveryservice.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class Boton;
class QLabel;
class QProgressBar;
class QVBoxLayout;

// The content of the "Buscar impresoras" sheet: it searches the local network as
// soon as it exists, shows the progress and then what answered, marking the
// addresses already registered (those cannot be chosen). Choosing a result closes
// the sheet with it.
//
// Object names: "progresoBusqueda", "textoProgreso", "mensajeBusqueda",
// "buscarOtraVez", and one card "resultado_<ip>" per result with "tituloResultado"
// and "subtituloResultado".
class PrinterSearchSheet : public QWidget
{
    Q_OBJECT
public:
    PrinterSearchSheet(PrinterDiscoveryService descubrimiento, QList<ThermalPrinter> guardadas,
                       QWidget *parent = nullptr);

    // Opens the sheet over the window of `contexto`; completes with the result
    // chosen, none when it was closed without one.
    static QCoro::Task<std::optional<DiscoveredPrinter>>
    elegir(QWidget *contexto, PrinterDiscoveryService descubrimiento, QList<ThermalPrinter> guardadas);

    bool buscando() const { return _buscando; }
    // Candidates tried over candidates (1 when there are none).
    double fraccion() const { return _fraccion; }
    const QList<DiscoveredPrinter> &resultados() const { return _resultados; }
    bool guardada(const DiscoveredPrinter &encontrada) const;

    // Starts a search unless one is running (results and error cleared).
    void buscar();

signals:
    void busquedaTerminada();

private:
    QCoro::Task<void> _buscar();
    void _progreso(int probadas, int total);
    void _mostrar();
    QWidget *_tarjeta(const DiscoveredPrinter &encontrada);

    PrinterDiscoveryService _descubrimiento;
    QList<ThermalPrinter> _guardadas;

    bool _buscando = false;
    double _fraccion = 0.0;
    QList<DiscoveredPrinter> _resultados;
    QString _error;

    QProgressBar *_barra;
    QLabel *_textoProgreso;
    QLabel *_mensaje;
    QWidget *_lista;
    QVBoxLayout *_filas;
    Boton *_otraVez;
};
