#pragma once

#include <QLayout>
#include <QList>

// Lays its items out in rows, left to right, starting a new row when one is full
// (chips of families and options).
class FilaFluida : public QLayout
{
public:
    explicit FilaFluida(QWidget *parent = nullptr, int espacio = 8);
    ~FilaFluida() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    int _colocar(const QRect &rect, bool aplicar) const;

    QList<QLayoutItem *> _items;
    int _espacio;
};
