#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

// The title bar of a screen: ink band, white title on the left, a back arrow
// while the screen is not the bottom one of its stack, and action buttons on the
// right. The arrow does what back does on its stack (Navigator::back): it closes
// the screen with no value unless the screen set a back handler there, or took
// the arrow for itself with setAtrasManual(true) and listens to `atras`.
class BarraTitulo : public QWidget
{
    Q_OBJECT
public:
    explicit BarraTitulo(const QString &titulo, QWidget *parent = nullptr);

    // Titles are plain text: a name from the server shows as typed.
    void setTitulo(const QString &titulo);
    // The title with a smaller second line under it (both plain text).
    void setTitulo(const QString &titulo, const QString &linea);
    QString titulo() const;
    // An action at the right end, in the order added; `icono` names a theme icon.
    QToolButton *agregarAccion(const QString &icono, const QString &tooltip);
    // Any widget at the right end (for example a chip or a counter).
    void agregarWidget(QWidget *widget);
    // When set, the arrow only emits `atras` and the screen decides.
    void setAtrasManual(bool manual) { _atrasManual = manual; }

    QSize sizeHint() const override;

signals:
    void atras();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _actualizarAtras();

    QToolButton *_atras;
    QLabel *_titulo;
    QHBoxLayout *_acciones;
    bool _atrasManual = false;
};
