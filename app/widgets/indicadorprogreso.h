#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

// An indeterminate circular progress indicator: a turning arc that grows and
// shrinks. It animates only while visible.
class IndicadorProgreso : public QWidget
{
    Q_OBJECT
public:
    explicit IndicadorProgreso(QWidget *parent = nullptr);

    void setColor(const QColor &color);
    void setDiametro(int diametro);
    void setGrosor(int grosor);

    QSize sizeHint() const override;

    // Draws the arc into `rect` at `milisegundos` of its cycle (buttons paint it in place of their text).
    static void pintar(QPainter &painter, const QRectF &rect, const QColor &color, qreal grosor,
                       qint64 milisegundos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor _color;
    int _diametro;
    int _grosor;
    QTimer _timer;
    QElapsedTimer _reloj;
};

// A centred progress indicator on the screen background: the screen shown while
// something the whole screen needs is loading.
class PantallaProgreso : public QWidget
{
    Q_OBJECT
public:
    explicit PantallaProgreso(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
