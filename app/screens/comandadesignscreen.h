#pragma once

#include "models/comandalayout.h"
#include "models/ticketprintdetail.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QWidget>

#include <functional>

class Boton;
class Chip;
class ComandaTicketPreview;
class QLabel;
class QLineEdit;
class QStackedLayout;
class QToolButton;

// "Diseño de comanda": shapes the kitchen ticket of this machine while a live
// preview follows every change. Each change is stored at once (there is no save
// button); "Probar" prints the example ticket with the layout on screen.
//
// Object names: action "restablecer"; chips "zona", "titulo", "mesa", "hora",
// "notas", "unidades", "normal", "alto", "grande", "mayusculas", "aire",
// "separador_0" … "separador_3"; footer field "pie"; "menosLineas",
// "lineasFinales", "masLineas"; button "probar"; preview "vistaPreviaComanda".
class ComandaDesignScreen : public QWidget
{
    Q_OBJECT
public:
    // The example the preview shows and the test ticket prints.
    static QList<TicketPrintDetail> lineasEjemplo();
    static inline const QString kZona = QStringLiteral("COCINA");

    explicit ComandaDesignScreen(QWidget *parent = nullptr);

    bool cargando() const { return _cargando; }
    bool enviando() const { return _enviando; }
    const ComandaLayout &diseno() const { return _diseno; }
    ComandaTicketPreview *vistaPrevia() const { return _vista; }

    // The moment stamped on test tickets and shown in the preview; the clock when unset.
    void setReloj(std::function<QDateTime()> reloj);

signals:
    void cargado();
    void pruebaTerminada();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *_construirOpciones();
    QCoro::Task<void> _load();
    // Puts `diseno` on screen and stores it.
    void _cambiar(const ComandaLayout &diseno);
    void _mostrarDiseno();
    void _restablecer();
    QCoro::Task<void> _probar();
    void _setEnviando(bool enviando);

    ComandaLayout _diseno;
    bool _cargando = true;
    bool _enviando = false;
    bool _eligiendo = false;
    std::function<QDateTime()> _reloj;

    QStackedLayout *_pila;
    QToolButton *_restablecerAccion;
    ComandaTicketPreview *_vista;
    Chip *_zona;
    Chip *_titulo;
    Chip *_mesa;
    Chip *_hora;
    Chip *_notas;
    Chip *_unidades;
    QList<Chip *> _tamanos;
    Chip *_mayusculas;
    Chip *_aire;
    QLineEdit *_pie;
    QList<Chip *> _separadores;
    QToolButton *_menos;
    QLabel *_lineas;
    QToolButton *_mas;
    Boton *_probarBoton;
};
