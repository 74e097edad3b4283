#pragma once

#include <QAbstractButton>

// An on/off switch: a rounded track with a round thumb.
class Interruptor : public QAbstractButton
{
    Q_OBJECT
public:
    explicit Interruptor(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
