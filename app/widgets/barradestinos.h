#pragma once

#include <QList>
#include <QString>
#include <QWidget>

// The bar of destinations at the bottom of a screen: an icon and a label per
// destination, the current one marked with a pill behind its icon, and an
// optional badge (a count) on any icon. Choosing a destination emits `elegido`,
// also when it is already the current one; the owner decides what to show.
class BarraDestinos : public QWidget
{
    Q_OBJECT
public:
    explicit BarraDestinos(QWidget *parent = nullptr);

    // Adds a destination and returns its index; `icono` names an icon of the theme.
    int agregar(const QString &icono, const QString &etiqueta);
    int cantidad() const { return static_cast<int>(_destinos.size()); }

    int actual() const { return _actual; }
    void setActual(int indice);
    // An empty text hides the badge.
    void setInsignia(int indice, const QString &texto);
    QString insignia(int indice) const;
    // Hidden destinations take no room (for example the cart on a wide window).
    void setDestinoVisible(int indice, bool visible);
    bool destinoVisible(int indice) const;

    QString etiqueta(int indice) const;
    // Where a visible destination is drawn; empty when hidden.
    QRect rectDestino(int indice) const;
    QList<int> visibles() const { return _visibles(); }
    // Chooses a destination as a tap on it does.
    void elegir(int indice);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void elegido(int indice);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Destino
    {
        QString icono;
        QString etiqueta;
        QString insignia;
        bool visible = true;
    };

    QList<int> _visibles() const;
    int _indiceEn(const QPoint &pos) const;
    QRect _celda(int posicionVisible, int visibles) const;

    QList<Destino> _destinos;
    int _actual = 0;
    int _presionado = -1;
};
