/*
 * Cuts a raw event stream into frames and reads tickets from them. LectorTramas::alimentar appends
 * each network piece to its buffer, splits off every complete frame at a blank line found by
 * lineaEnBlanco, and checks with utf8Hasta that each frame and the unfinished tail are UTF-8. Each
 * frame string can then go to TicketAvisado::deTrama, which parses its data lines as a JSON
 * ticket. Once alimentar reports an error, the reader stays broken and every later call returns
 * only an error.
 */
#include "services/tramaseventos.h"

#include "core/json.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QStringDecoder>


namespace {

// The first blank line of `bytes` at or after `from`: its start and its end. Line breaks are
// single bytes that never occur inside a UTF-8 sequence, so bytes can be cut before decoding.
std::optional<std::pair<qsizetype, qsizetype>> lineaEnBlanco(const QByteArray &bytes)
{
    // Visits each line feed that has at least one byte after it. A blank line is a line feed
    // followed by another line feed, or by a carriage return and a line feed.
    for (qsizetype i = bytes.indexOf('\n'); i >= 0 && i + 1 < bytes.size(); i = bytes.indexOf('\n', i + 1)) {
        // The frame ends before any carriage return just ahead of the first line feed. Example:
        // "a\r\n\r\n" gives i = 2, start = 1 and end = 5, so the frame is "a".
        const qsizetype start = i > 0 && bytes.at(i - 1) == '\r' ? i - 1 : i;
        if (bytes.at(i + 1) == '\n')
            return std::pair{start, i + 2};
        if (bytes.at(i + 1) == '\r' && i + 2 < bytes.size() && bytes.at(i + 2) == '\n')
            return std::pair{start, i + 3};
    }
    return std::nullopt;
}

// Whether `bytes` is UTF-8, a sequence cut short at its end allowed (the rest is still to come).
bool utf8Hasta(const QByteArray &bytes, bool completo)
{
    // Stateless decodes the bytes as a whole, so a sequence cut off at the end counts as an error.
    // The default flag keeps such a sequence as pending state and reports no error.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           completo ? QStringDecoder::Flag::Stateless : QStringDecoder::Flag::Default);
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

} // namespace

LectorTramas::Resultado LectorTramas::alimentar(const QByteArray &pieza)
{
    Resultado resultado;
    // A reader that has failed buffers nothing more.
    if (_roto) {
        resultado.error = QStringLiteral("el lector ya falló");
        return resultado;
    }
    _buffer += pieza;
    const auto fallo = [this, &resultado](const QString &why) {
        _roto = true;
        _buffer.clear();
        resultado.error = why;
        return resultado;
    };
    const QString malformado = QStringLiteral("bytes que no son UTF-8 en el canal de eventos");
    // Frames are taken in order. If a later step fails, fallo returns a copy of resultado, so the
    // frames already appended go out together with the error.
    while (const auto blank = lineaEnBlanco(_buffer)) {
        const QByteArray frame = _buffer.left(blank->first);
        if (!utf8Hasta(frame, true))
            return fallo(malformado);
        resultado.tramas.append(QString::fromUtf8(frame));
        _buffer.remove(0, blank->second);
    }
    // Only the unfinished tail is checked here, so a sequence split between two pieces passes.
    if (!utf8Hasta(_buffer, false))
        return fallo(malformado);
    // The limit applies to what remains after complete frames are removed. One large piece made of
    // many short frames therefore passes.
    if (_buffer.size() > kMaximoBuffer)
        return fallo(QStringLiteral("una trama de más de %1 bytes").arg(kMaximoBuffer));
    return resultado;
}

std::optional<TicketAvisado> TicketAvisado::deTrama(const QString &trama)
{
    static const QRegularExpression lineBreak(QStringLiteral("\\r?\\n"));
    // A frame with no event line is named "message". When there are several event lines, the last
    // one wins.
    QString evento = QStringLiteral("message");
    QStringList datos;
    // Lines with any other prefix, such as comments starting with a colon, are ignored.
    for (const QString &line : trama.split(lineBreak)) {
        if (line.startsWith(QLatin1String("event:")))
            evento = line.mid(6).trimmed();
        else if (line.startsWith(QLatin1String("data:")))
            datos.append(line.mid(5).trimmed());
    }
    if (evento != QLatin1String("ticket-creado") || datos.isEmpty())
        return std::nullopt;

    // Several data lines are joined with line feeds before parsing.
    const QJsonDocument document = QJsonDocument::fromJson(datos.join(QLatin1Char('\n')).toUtf8());
    if (!document.isObject())
        return std::nullopt;
    TicketAvisado ticket;
    // Any std::exception thrown by the reader, for example for a missing or wrongly typed field,
    // gives no ticket.
    try {
        const JsonReader reader(document.object());
        ticket.id = reader.requiredInt(QStringLiteral("id"));
        ticket.numero = reader.optionalText(QStringLiteral("numero"));
        ticket.total = reader.number(QStringLiteral("total"));
    } catch (const std::exception &) {
        return std::nullopt;
    }
    return ticket;
}
