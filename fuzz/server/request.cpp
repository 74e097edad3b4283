// libFuzzer harness for duzorodo-server's request-head parser: any bytes a client may
// send before its body. The parser is pure, so it is driven here without sockets.
#include "http/httpparser.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    // Small limits too, so the refusals at each limit are reached with short inputs.
    HttpLimits tight;
    tight.maxHeadBytes = 256;
    tight.maxHeaderCount = 4;
    tight.maxBodyBytes = 64;
    for (const HttpLimits &limits : {HttpLimits{}, tight}) {
        const HeadParse head = parseRequestHead(bytes, limits);
        switch (head.outcome) {
        case HeadParse::Outcome::Incomplete:
            break;
        case HeadParse::Outcome::Refused:
            if (head.status < 400 || head.status > 599 || head.message.isEmpty())
                std::abort();
            break;
        case HeadParse::Outcome::Complete:
            if (head.consumed <= 0 || head.consumed > bytes.size() || head.contentLength < 0 ||
                head.contentLength > limits.maxBodyBytes)
                std::abort();
            if (head.request.method.isEmpty() || !head.request.target.startsWith('/'))
                std::abort();
            // What the pipeline asks of every request.
            (void)head.request.bearerToken();
            (void)head.request.wantsKeepAlive();
            (void)head.request.header("expect");
            (void)head.request.query.queryItems();
            // The next pipelined request starts where this head ended.
            (void)parseRequestHead(bytes.mid(head.consumed + head.contentLength), limits);
            break;
        }
    }
    return 0;
}
