// Draws the application logo (assets/icon/logo.png, 512 x 512, transparent
// corners): an orange disc holding a white order ticket with a torn bottom edge
// and three navy lines. The committed PNG and the Windows icon come from here:
//
//   g++ -std=c++20 -fPIC dibujar-logo.cpp -o /tmp/dibujar-logo $(pkg-config --cflags --libs Qt6Gui)
//   QT_QPA_PLATFORM=offscreen /tmp/dibujar-logo logo.png
//   convert logo.png -define icon:auto-resize=256,128,64,48,32,24,16 \
//       ../../host/win32/resources/vuvidere_roziv.ico
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "uso: dibujar-logo salida.png\n");
        return 1;
    }
    constexpr int kSize = 512;
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient disc(0, 0, kSize, kSize);
    disc.setColorAt(0, QColor(0xFB, 0x92, 0x3C));
    disc.setColorAt(1, QColor(0xEA, 0x58, 0x0C));
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(QRectF(8, 8, kSize - 16, kSize - 16));

    // The ticket, slightly turned as if just handed over.
    p.translate(kSize / 2.0, kSize / 2.0);
    p.rotate(-8);
    const qreal w = 220, h = 290, tooth = 22;
    QPainterPath ticket;
    ticket.moveTo(-w / 2, -h / 2 + 18);
    ticket.quadTo(-w / 2, -h / 2, -w / 2 + 18, -h / 2);
    ticket.lineTo(w / 2 - 18, -h / 2);
    ticket.quadTo(w / 2, -h / 2, w / 2, -h / 2 + 18);
    ticket.lineTo(w / 2, h / 2 - tooth);
    const int teeth = 6;
    for (int i = 0; i < teeth; ++i) {
        const qreal x0 = w / 2 - i * (w / teeth);
        ticket.lineTo(x0 - w / teeth / 2, h / 2);
        ticket.lineTo(x0 - w / teeth, h / 2 - tooth);
    }
    ticket.closeSubpath();
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawPath(ticket.translated(6, 10));
    p.setBrush(Qt::white);
    p.drawPath(ticket);

    const QColor ink(0x1E, 0x2A, 0x5A);
    const QColor orange(0xEA, 0x58, 0x0C);
    const qreal lineHeight = 26;
    const qreal lengths[] = {140, 110, 128};
    for (int i = 0; i < 3; ++i) {
        const qreal y = -h / 2 + 52 + i * 58;
        p.setBrush(orange);
        p.drawEllipse(QPointF(-w / 2 + 40, y + lineHeight / 2), 12, 12);
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(-w / 2 + 66, y, lengths[i], lineHeight), lineHeight / 2, lineHeight / 2);
    }
    p.end();
    return image.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
