/*
 * Turns the bytes at the front of a connection's buffer into an HttpRequest, or decides they are
 * not yet a full head or must be refused with a given status. parseRequestHead finds the blank
 * line ending the head and checks the request line, target and version. It then checks each
 * header, lower-casing names and requiring a single consistent Content-Length and at most one
 * Authorization. The result reports how many bytes the head took, so the caller can remove them
 * and read the body.
 */
#include "http/httpparser.h"

#include <algorithm>
#include <optional>

namespace {

// Targets longer than this get 414 rather than 400.
constexpr qsizetype kMaxTargetBytes = 8 * 1024;

// HTTP token characters: letters, digits and this punctuation; methods and header names must
// consist of them.
bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    return std::all_of(text.begin(), text.end(), isTokenChar);
}

bool isValidTarget(QByteArrayView target)
{
    if (target.isEmpty() || target.front() != '/')
        return false;
    for (char c : target) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f)
            return false;
    }
    return true;
}

// Length of the head from `start` including the empty line that ends it; -1 while
// incomplete. Bare LF line ends are accepted as well as CRLF.
qsizetype findHeadEnd(const QByteArray &buffer, qsizetype start)
{
    qsizetype lineStart = start;
    while (true) {
        const qsizetype newline = buffer.indexOf('\n', lineStart);
        if (newline < 0)
            return -1;
        // e.g. "GET / HTTP/1.1\r\n\r\n" from 0: the first line has length 14, the second length 0
        // after dropping its CR, and the result is 17 + 1 = 18.
        qsizetype length = newline - lineStart;
        if (length > 0 && buffer.at(newline - 1) == '\r')
            --length;
        if (length == 0)
            return newline + 1 - start;
        lineStart = newline + 1;
    }
}

// Carries whatever of the request was parsed so far, so the rejection can still be logged with
// method and path.
HeadParse refused(int status, const QString &message, HttpRequest request = {})
{
    HeadParse result;
    result.outcome = HeadParse::Outcome::Refused;
    result.status = status;
    result.message = message;
    result.request = std::move(request);
    return result;
}

} // namespace

HeadParse parseRequestHead(const QByteArray &buffer, const HttpLimits &limits)
{
    // Blank lines between pipelined requests are tolerated.
    qsizetype start = 0;
    while (start < buffer.size() && (buffer.at(start) == '\r' || buffer.at(start) == '\n'))
        ++start;
    if (start == buffer.size())
        return {};
    const qsizetype headLength = findHeadEnd(buffer, start);
    // Oversized heads are refused whether or not their end has arrived; e.g. with a limit of 8192,
    // 8193 bytes without a blank line give 431 at once.
    if ((headLength < 0 && buffer.size() - start > limits.maxHeadBytes) || headLength > limits.maxHeadBytes)
        return refused(431, QStringLiteral("Las cabeceras de la petición son demasiado grandes."));
    if (headLength < 0)
        return {};

    QList<QByteArray> lines = buffer.mid(start, headLength).split('\n');
    for (QByteArray &line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return refused(400, QStringLiteral("Petición HTTP mal formada."));

    HttpRequest request;
    // Split on single spaces: a doubled space or a missing part gives other than three pieces and
    // a 400.
    const QList<QByteArray> requestLine = lines.first().split(' ');
    if (requestLine.size() != 3 || !isToken(requestLine.at(0)))
        return refused(400, QStringLiteral("Línea de petición HTTP mal formada."));
    request.method = requestLine.at(0);
    request.version = requestLine.at(2);
    const QByteArray &target = requestLine.at(1);
    if (target.size() > kMaxTargetBytes)
        return refused(414, QStringLiteral("La dirección de la petición es demasiado larga."), request);
    if (!isValidTarget(target))
        return refused(400, QStringLiteral("Dirección de la petición no válida."), request);
    // Anything shaped like an HTTP version other than 1.0 or 1.1 gets 505; other text in that
    // place gets 400.
    if (request.version != "HTTP/1.1" && request.version != "HTTP/1.0") {
        if (request.version.startsWith("HTTP/"))
            return refused(505, QStringLiteral("Versión de HTTP no admitida."), request);
        return refused(400, QStringLiteral("Línea de petición HTTP mal formada."), request);
    }
    request.target = target;
    const qsizetype question = target.indexOf('?');
    const QByteArray rawPath = question < 0 ? target : target.left(question);
    // The path is percent-decoded before UTF-8 decoding, while the query is handed to QUrlQuery
    // still encoded.
    request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(rawPath));
    if (question >= 0)
        request.query = QUrlQuery(QString::fromUtf8(target.mid(question + 1)));

    // lines holds the request line plus one entry per header, hence the minus one.
    if (lines.size() - 1 > limits.maxHeaderCount)
        return refused(431, QStringLiteral("La petición tiene demasiadas cabeceras."), request);
    std::optional<qint64> contentLength;
    bool authorization = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        // A colon at position 0, or a name with spaces or other non-token bytes such as "Host :",
        // is refused.
        if (colon <= 0 || !isToken(QByteArrayView(line).first(colon)))
            return refused(400, QStringLiteral("Cabecera HTTP mal formada."), request);
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            const qint64 length = value.toLongLong(&ok);
            // At most 18 digits keeps the value within qint64, and requiring digits only refuses
            // signs that toLongLong would accept; a repeated Content-Length must carry the same
            // value.
            const bool digitsOnly =
                !value.isEmpty() && value.size() <= 18 &&
                std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (!ok || !digitsOnly || (contentLength && *contentLength != length))
                return refused(400, QStringLiteral("Cabecera Content-Length no válida."), request);
            contentLength = length;
        } else if (name == "authorization") {
            // Two credentials leave it open which one is checked and which one a proxy saw.
            if (authorization)
                return refused(400, QStringLiteral("La petición lleva dos cabeceras Authorization."),
                               request);
            authorization = true;
        } else if (name == "transfer-encoding") {
            return refused(501, QStringLiteral("Transfer-Encoding no admitido: envía Content-Length."),
                           request);
        }
        request.headers.append({name, value});
    }

    HeadParse result;
    // A head with no Content-Length has an empty body.
    result.contentLength = contentLength.value_or(0);
    if (result.contentLength > limits.maxBodyBytes)
        return refused(413, QStringLiteral("La petición es demasiado grande."), request);
    result.outcome = HeadParse::Outcome::Complete;
    // consumed includes the leading line ends skipped above, so the caller removes them together
    // with the head.
    result.consumed = start + headLength;
    result.request = std::move(request);
    return result;
}
