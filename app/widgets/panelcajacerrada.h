#pragma once

#include <QWidget>

class Boton;
class QLabel;

// What covers the order-taking screen while this terminal's cash is closed ("cajaCerrada"):
// the title ("tituloCajaCerrada"), "abrirCaja", "cambiarTpv" (only with several terminals) and
// "yaAbierta" to look again.
class PanelCajaCerrada : public QWidget
{
    Q_OBJECT
public:
    explicit PanelCajaCerrada(QWidget *parent = nullptr);

    void mostrar(const QString &titulo, bool cambiarTpv);
    // "abrirCaja" cannot be pressed again while what it started runs.
    void setAbriendo(bool abriendo);

signals:
    void abrirCaja();
    void cambiarTpv();
    void yaAbierta();

private:
    QLabel *_titulo;
    Boton *_abrir;
    Boton *_cambiarTpv;
};
