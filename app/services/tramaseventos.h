#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// One ticket announced by the back office's event stream ("ticket-creado").
struct TicketAvisado
{
    qint64 id = 0;
    std::optional<QString> numero;
    double total = 0.0;

    // The ticket of one frame of the stream: none unless the event is "ticket-creado" with
    // data lines whose JSON is an object holding an integer `id`, a text (or null) `numero`
    // and a number (or null) `total`.
    static std::optional<TicketAvisado> deTrama(const QString &trama);

    friend bool operator==(const TicketAvisado &, const TicketAvisado &) = default;
};

// Cuts the body of an event stream into frames as it arrives in network pieces: a frame ends
// at a blank line (two line breaks, each with an optional carriage return). The body must be
// UTF-8: a malformed byte sequence is a failure that ends the stream as soon as it arrives
// (a sequence cut between two pieces is not), after the frames complete before it. More than
// kMaximoBuffer bytes waiting without a blank line is a failure too, so a peer that never
// closes its frame cannot make the reader grow without bound. A ticket frame is under 200
// bytes and the server's comments are shorter still: 64 KiB leaves room for any honest frame.
class LectorTramas
{
public:
    static constexpr qsizetype kMaximoBuffer = 64 * 1024;

    struct Resultado
    {
        QList<QString> tramas;
        // Set when the stream must end: why, in words for the diagnostic line.
        std::optional<QString> error;
    };

    // Adds one network piece; returns the frames it completed.
    Resultado alimentar(const QByteArray &pieza);

private:
    QByteArray _buffer;
    bool _roto = false;
};
