/*
 * Turns SVG files from the resource folder :/assets/icons into tinted QIcons. svgSource loads each
 * source once and caches it by name. ColoredSvgEngine puts the colour in place of "currentColor"
 * and renders at whatever size and scale the icon is asked for. deSvg lets the other icon sets
 * pass in SVG they build themselves.
 */
#include "widgets/iconos.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>

namespace {
QByteArray svgSource(const QString &name)
{
    // Function-local static cache keyed by name, kept for the life of the program.
    static QHash<QString, QByteArray> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        QFile file(QStringLiteral(":/assets/icons/%1.svg").arg(name));
        QByteArray data;
        if (file.open(QIODevice::ReadOnly))
            data = file.readAll();
        else
            qDebug().noquote() << "[TEMA] Icono desconocido:" << name;
        // Failed loads are cached too, as empty data, so an unknown name is reported only once.
        it = cache.insert(name, data);
    }
    return *it;
}

// Renders the SVG with every "currentColor" replaced by the wanted colour.
class ColoredSvgEngine : public QIconEngine
{
public:
    ColoredSvgEngine(QByteArray svg, QColor color) : _svg(std::move(svg)), _color(color) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor color = _color;
        // Disabled icons draw at 38 % of the colour's alpha.
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.38f);
        QByteArray svg = _svg;
        // The SVG gets only the RGB part; alpha is applied through the painter's opacity. A colour
        // at 50 % alpha, disabled, paints at 0.5 × 0.38 = 0.19 opacity.
        svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
        QSvgRenderer renderer(svg);
        painter->save();
        painter->setOpacity(painter->opacity() * color.alphaF());
        renderer.render(painter, rect);
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The pixmap is size × scale device pixels, then tagged with the scale so it lays out at
        // size logical pixels. For example, 28 at 2.0 renders 56 × 56.
        QPixmap pm(size * scale);
        pm.fill(Qt::transparent);
        {
            QPainter p(&pm);
            paint(&p, QRect(QPoint(0, 0), pm.size()), mode, state);
        }
        pm.setDevicePixelRatio(scale);
        return pm;
    }

    QIconEngine *clone() const override { return new ColoredSvgEngine(_svg, _color); }

private:
    QByteArray _svg;
    QColor _color;
};
} // namespace

QIcon Iconos::icono(const QString &nombre, const QColor &color)
{
    return deSvg(svgSource(nombre), color);
}

QIcon Iconos::deSvg(const QByteArray &svg, const QColor &color)
{
    return QIcon(new ColoredSvgEngine(svg, color));
}

QPixmap Iconos::pixmap(const QString &nombre, const QColor &color, int tamano, qreal escala)
{
    return icono(nombre, color).pixmap(QSize(tamano, tamano), escala);
}
