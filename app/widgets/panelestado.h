#pragma once

#include <QString>
#include <QWidget>

class Boton;
class IndicadorProgreso;
class QLabel;

// What a screen shows in place of its content while it loads, after a failed
// load (the message and "Reintentar") or when there is nothing to show.
class PanelEstado : public QWidget
{
    Q_OBJECT
public:
    explicit PanelEstado(QWidget *parent = nullptr);

    void mostrarCargando();
    void mostrarError(const QString &mensaje);
    // A large pale icon and a text; with `accion`, a button that emits `accionPulsada`.
    void mostrarVacio(const QString &icono, const QString &texto, const QString &accion = {});

    QString texto() const;

signals:
    void reintentar();
    void accionPulsada();

private:
    enum class Modo { cargando, error, vacio };
    void _poner(Modo modo);

    Modo _modo = Modo::cargando;
    IndicadorProgreso *_indicador;
    QLabel *_icono;
    QLabel *_texto;
    Boton *_boton;
};
