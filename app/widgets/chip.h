#pragma once

#include <QAbstractButton>
#include <QColor>

// A small rounded label that can be selected: filled in its colour with white
// text when selected; white with the text in its colour and a border of that
// colour at 45 % otherwise. It keeps the 48-pixel tap target around its shape.
// Tapping toggles it unless setAlternable(false); `clicked` fires in both cases.
class Chip : public QAbstractButton
{
    Q_OBJECT
public:
    explicit Chip(const QString &texto, const QColor &color = QColor(), QWidget *parent = nullptr);

    QColor color() const { return _color; }
    void setColor(const QColor &color);
    bool seleccionado() const { return isChecked(); }
    void setSeleccionado(bool seleccionado) { setChecked(seleccionado); }
    // Whether a tap changes the selection itself (filters whose owner decides leave it off).
    void setAlternable(bool alternable);
    // An icon drawn before the text, in the text's colour ("" for none).
    void setIcono(const QString &icono);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void nextCheckState() override;
    void focusInEvent(QFocusEvent *event) override;

private:
    QRectF _forma() const;

    QColor _color;
    QString _icono;
    bool _alternable = true;
    // The focus ring shows only when the focus came from the keyboard (Tab, a shortcut),
    // not when a program or a hidden control handed it over.
    bool _anilloFoco = false;
};
