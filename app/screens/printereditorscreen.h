#pragma once

#include "models/category.h"
#include "models/thermalprinter.h"
#include "services/printerdiscoveryservice.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <optional>

class Boton;
class CampoTexto;
class Chip;
class FilaFluida;
class IndicadorProgreso;
class Interruptor;
class QLabel;

// Creates or changes a registered printer: name, address, port, paper, default flag
// and the families it prints; tests the connection and deletes an existing one.
// Closes with true when it saved or deleted something (the list then reloads).
//
// Object names: fields "nombre", "ip", "puerto" with "errorNombre", "errorIp",
// "errorPuerto"; "papel58", "papel80", "porDefecto"; "cargandoFamilias",
// "familia_<id>" chips or "sinFamilias"; buttons "probarConexion", "guardar",
// "eliminarImpresora".
class PrinterEditorScreen : public QWidget
{
    Q_OBJECT
public:
    // `impresora` to change an existing printer, none for a new one, which
    // `encontrada` (a result of the network search) fills with its address and port.
    explicit PrinterEditorScreen(std::optional<ThermalPrinter> impresora = std::nullopt,
                                 std::optional<DiscoveredPrinter> encontrada = std::nullopt,
                                 QWidget *parent = nullptr);

    bool esNueva() const { return !_impresora.has_value(); }
    // The ids of the families chosen, those of the printer first, then the added ones.
    const QList<qint64> &familiasElegidas() const { return _elegidas; }
    bool cargandoFamilias() const { return _cargandoFamilias; }

    // The form as it would be sent; none (with the messages under the fields) when it is not valid.
    std::optional<ThermalPrinterPayload> payload();

signals:
    void familiasCargadas();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _validar();
    void _ponerPapel(PrinterPaperWidth ancho);
    void _mostrarFamilias();
    QCoro::Task<void> _cargarFamilias();
    QCoro::Task<void> _probarConexion();
    QCoro::Task<void> _guardar();
    QCoro::Task<void> _eliminar();
    void _cerrar();

    std::optional<ThermalPrinter> _impresora;
    PrinterPaperWidth _papel = PrinterPaperWidth::mm80;
    QList<qint64> _elegidas;
    QList<ProductCategory> _familias;
    bool _cargandoFamilias = true;

    CampoTexto *_nombre;
    CampoTexto *_ip;
    CampoTexto *_puerto;
    Chip *_papel58;
    Chip *_papel80;
    Interruptor *_porDefecto;
    QWidget *_cajaFamilias;
    FilaFluida *_filaFamilias;
    IndicadorProgreso *_indicadorFamilias;
    QLabel *_sinFamilias;
    Boton *_probar;
    Boton *_guardarBoton;
    Boton *_eliminarBoton = nullptr;
};
