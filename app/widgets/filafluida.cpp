/*
 * Flow layout. _colocar walks the visible items in order, placing each at its size hint and
 * wrapping to a new row when the next item would pass the right edge. heightForWidth runs it
 * without placing anything to measure the height, and setGeometry runs it to place the items. The
 * layout owns its items and deletes them when destroyed.
 */
#include "widgets/filafluida.h"

#include <QWidget>

FilaFluida::FilaFluida(QWidget *parent, int espacio) : QLayout(parent), _espacio(espacio)
{
    setContentsMargins(0, 0, 0, 0);
}

FilaFluida::~FilaFluida()
{
    // takeAt removes the item from _items, so the loop ends once the list is empty.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FilaFluida::addItem(QLayoutItem *item)
{
    _items.append(item);
}

int FilaFluida::count() const
{
    return static_cast<int>(_items.size());
}

QLayoutItem *FilaFluida::itemAt(int index) const
{
    return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

QLayoutItem *FilaFluida::takeAt(int index)
{
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

int FilaFluida::heightForWidth(int width) const
{
    return _colocar(QRect(0, 0, width, 0), false);
}

QSize FilaFluida::sizeHint() const
{
    // The preferred size is the largest single item plus margins; the real height comes from
    // heightForWidth.
    return minimumSize();
}

QSize FilaFluida::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : _items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FilaFluida::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    _colocar(rect, true);
}

int FilaFluida::_colocar(const QRect &rect, bool aplicar) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int altoFila = 0;
    for (QLayoutItem *item : _items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // Wraps only when the row already holds an item, so an item wider than the area sits alone
        // on its own row. The right edge is inclusive: in an area of x 0 and width 100, an item 40
        // wide at x 60 still fits.
        if (x + hint.width() > area.right() + 1 && altoFila > 0) {
            x = area.x();
            y += altoFila + _espacio;
            altoFila = 0;
        }
        if (aplicar)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + _espacio;
        altoFila = std::max(altoFila, hint.height());
    }
    const QMargins m = contentsMargins();
    // The height is measured from the rect's top: the bottom of the last row plus the bottom
    // margin. With no visible items it is just the top and bottom margins.
    return y + altoFila - rect.y() + m.bottom();
}

// --- The list ------------------------------------------------------------------------
