#pragma once

#include "models/comandalayout.h"
#include "models/ticketprintdetail.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QPainter;

// The on-screen imitation of a kitchen ticket: a white strip 280 pixels wide that
// shows, in a fixed-width font, the lines the printer would print under the same
// layout, in the same order. Separators are always 32 characters, whatever the
// paper; there is never a warning band. Given less room than it needs, it draws
// itself scaled down, centred and aligned to the top.
class ComandaTicketPreview : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kAncho = 280;
    static constexpr int kColumnasSeparador = 32;

    explicit ComandaTicketPreview(QWidget *parent = nullptr);

    const ComandaLayout &diseno() const { return _diseno; }
    void setDiseno(const ComandaLayout &diseno);
    void setDetalles(const QList<TicketPrintDetail> &detalles);
    // The heading (shown in capitals) and the reference line.
    void setZona(const QString &zona);
    void setReferencia(const QString &referencia);
    // The moment on the date row; the present one when unset.
    void setMomento(std::optional<QDateTime> momento);

    // The printed rows as text, top to bottom: the pieces of a row joined by one
    // space and trimmed (the form of a decoded printed line). Gaps and the cut mark
    // are not rows.
    QStringList lineasTexto() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Fila;
    QList<Fila> _filas() const;
    // Lays the rows out at the natural width and, with a painter, draws them; the natural height.
    qreal _recorrer(QPainter *painter) const;

    ComandaLayout _diseno;
    QList<TicketPrintDetail> _detalles;
    QString _zona;
    QString _referencia;
    std::optional<QDateTime> _momento;
};
