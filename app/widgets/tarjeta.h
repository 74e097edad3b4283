#pragma once

#include <QColor>
#include <QWidget>

// A flat white card with a thin border (theme: card). Lay its content out with
// an ordinary layout on it; the theme's padding is already set as its margins.
// A pulsable card reacts to taps and emits `pulsada`.
class Tarjeta : public QWidget
{
    Q_OBJECT
public:
    explicit Tarjeta(QWidget *parent = nullptr);

    void setFondo(const QColor &fondo);
    void setBorde(const QColor &color, int ancho = 1);
    void setRadio(int radio);
    void setPulsable(bool pulsable);
    bool pulsable() const { return _pulsable; }

signals:
    void pulsada();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QColor _fondo;
    QColor _borde;
    int _anchoBorde;
    int _radio;
    bool _pulsable = false;
    bool _presionada = false;
};
