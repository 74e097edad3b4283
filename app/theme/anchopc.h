#pragma once

#include <QSize>
#include <QWidget>

// The desktop build draws everything at 90 %: the application's root is laid
// out in a box 1 / 0.9 the size of the window and scaled to fill it, so every
// widget sees a window that much larger than its size in pixels. Width
// thresholds compare against that enlarged size.
struct EscalaEscritorio
{
    static constexpr double kFactor = 0.9;

    // The size screens are laid out for in a window of `ventana` pixels.
    static QSize tamanoVisto(QSize ventana);
};

// Windows this wide (in the logical pixels that screens see) or wider are wide.
inline constexpr int kAnchoPantallaAncha = 900;

constexpr bool esPantallaAncha(int anchoLogico)
{
    return anchoLogico >= kAnchoPantallaAncha;
}

// Whether the window showing `contexto` is wide.
bool esPantallaAncha(const QWidget *contexto);

// Centres its child at the top and limits it to a maximum width; the child
// keeps its natural height.
class AnchoPc : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kInicio = 1180;
    static constexpr int kInformes = 1000;
    static constexpr int kGeneral = 860;

    explicit AnchoPc(QWidget *hijo, int anchoMaximo = kGeneral, QWidget *parent = nullptr);

    QWidget *hijo() const { return _hijo; }
    int anchoMaximo() const { return _anchoMaximo; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int _altoNatural(int ancho) const;
    void _colocar();

    QWidget *_hijo;
    int _anchoMaximo;
};
