#pragma once

#include <QByteArray>
#include <QString>

// Byte sequences the till sends, written out by hand for the escpos tests.
namespace EscposBytes {

inline QByteArray latin1(const QString &text)
{
    return text.toLatin1();
}

// ESC $ at `dots`.
inline QByteArray at(int dots)
{
    return QByteArray("\x1b\x24", 2) + char(dots & 0xFF) + char(dots >> 8);
}

// FS . and ESC t 16, sent after every style change.
inline QByteArray textMode()
{
    return QByteArray("\x1c\x2e\x1b\x74\x10", 5);
}

inline QByteArray start()
{
    return QByteArray("\x1b\x40\x1b\x74\x10", 5);
}

// The heading of an 80 mm kitchen ticket for "Cocina".
inline QByteArray kitchenHeading()
{
    return at(0) + QByteArray("\x1b\x61\x31\x1b\x45\x01\x1d\x21\x11", 9) + textMode() + "COCINA\n";
}

// A short 80 mm kitchen ticket: heading, date row, one item with a note, total, cut.
inline QByteArray kitchenTicket()
{
    QByteArray bytes = start() + QByteArray("\x1b\x64\x01", 3) + kitchenHeading();
    bytes += at(0) + QByteArray("\x1d\x21\x00", 3) + textMode() + "COMANDA\n";
    bytes += at(0) + QByteArray("\x1b\x61\x30\x1b\x45\x00", 6) + textMode() + QByteArray(48, '=') + '\n';
    bytes += at(0) + textMode() + "05/03/2025" + at(438) + QByteArray("\x1b\x61\x32\x1b\x45\x01", 6) +
             textMode() + "Hora: 14:07\n";
    bytes += at(0) + QByteArray("\x1b\x61\x30\x1d\x21\x01", 6) + textMode() + "2x" + at(95) + textMode() +
             latin1(QStringLiteral("CROQUETAS DE JAMÓN")) + '\n';
    bytes += at(0) + QByteArray("\x1d\x21\x00", 3) + textMode() + "    > sin salsa\n";
    bytes += QByteArray("\x1b\x64\x02", 3);
    bytes += at(0) + QByteArray("\x1b\x45\x00", 3) + textMode() + QByteArray(48, '=') + '\n';
    bytes += QByteArray("\x1b\x64\x03", 3) + QByteArray(5, '\n') + QByteArray("\x1d\x56\x30", 3);
    return bytes;
}

// GS v 0 with `bytesPerRow` x `rows` and the given data.
inline QByteArray raster(int bytesPerRow, int rows, const QByteArray &data)
{
    return QByteArray("\x1d\x76\x30\x00", 4) + char(bytesPerRow & 0xFF) + char(bytesPerRow >> 8) +
           char(rows & 0xFF) + char(rows >> 8) + data;
}

} // namespace EscposBytes
