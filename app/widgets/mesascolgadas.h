#pragma once

#include "theme/estiloinicio.h"

#include <QAbstractButton>
#include <QColor>
#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QScrollArea;

// One open table order as home shows it.
struct MesaColgada
{
    qint64 tableId = 0;
    QString tableName;
    std::optional<QString> spaceName;
    double total = 0.0;
    qint64 unitsNotSent = 0;

    friend bool operator==(const MesaColgada &, const MesaColgada &) = default;
};

// The ticket stub of one hanging table: name, space, total and the units not yet sent to the
// kitchen, yellow while there are any, with its lower edge cut in teeth. One button for screen
// readers, named "Mesa 5, Salón, 12,50 €, 2 sin marchar".
class Papeleta : public QAbstractButton
{
    Q_OBJECT
public:
    explicit Papeleta(const MesaColgada &mesa, QWidget *parent = nullptr);

    const MesaColgada &mesa() const { return _mesa; }
    void setMesa(const MesaColgada &mesa);
    QColor fondo() const;
    // The lines as drawn, top to bottom.
    QStringList lineas() const;

    // The number of teeth of a stub `ancho` pixels wide: ancho / 10, rounded, within 1 … 1000.
    static int dientes(double ancho);
    // The outline of the stub: straight top and sides, the bottom cut in dientes(ancho) teeth
    // kProfundidadDiente deep whose points touch the bottom edge.
    static QPainterPath corteDientes(const QRectF &rect);
    // "Mesa " + name when the name begins with a digit, the bare name otherwise; then the
    // space, the total and "N sin marchar" when N > 0, joined with ", ".
    static QString nombreAccesible(const MesaColgada &mesa);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MesaColgada _mesa;
};

// What the strip shows once it knows there are no open tables: a dashed outline open at the
// top, with a line saying where tables will hang.
class HuecoDiscontinuo : public QWidget
{
    Q_OBJECT
public:
    explicit HuecoDiscontinuo(QWidget *parent = nullptr);

    static QPainterPath contorno(const QRectF &rect);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The strip of hanging tables under the order-taking card, scrolling sideways: nothing before
// the first load, the dashed outline when there are none, otherwise one stub per table. Stubs
// are kept by table id across reloads; new ones may drop in from above.
class MesasColgadas : public QWidget
{
    Q_OBJECT
public:
    explicit MesasColgadas(QWidget *parent = nullptr);

    // Shows `mesas` in this order. With `entrada`, and unless the platform asks for reduced
    // motion, each stub drops in, the i-th after 250 + 70·i ms.
    void setMesas(const QList<MesaColgada> &mesas, bool entrada);
    bool cargadas() const { return _cargadas; }
    QList<Papeleta *> papeletas() const;
    HuecoDiscontinuo *hueco() const { return _hueco; }

    int altoPreferido() const;

signals:
    void mesaPulsada(qint64 tableId, const QString &tableName);
    void altoCambiado();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _colocar();

    QScrollArea *_scroll;
    QWidget *_interior;
    HuecoDiscontinuo *_hueco;
    QList<QPointer<Papeleta>> _orden;
    bool _cargadas = false;
};
