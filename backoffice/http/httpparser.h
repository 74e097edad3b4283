#pragma once

#include "http/httpmessage.h"

#include <QByteArray>
#include <QString>

struct HttpLimits
{
    qsizetype maxHeadBytes = 64 * 1024;
    qsizetype maxHeaderCount = 100;
    // The ceiling for any body; routes state their own, smaller limits on top of it.
    qint64 maxBodyBytes = 8 * 1024 * 1024;
    // A connection with nothing to do is closed after this.
    int idleTimeoutMs = 60 * 1000;
    // The whole head must arrive within this from its first byte; the whole body within
    // bodyTimeoutMs from the end of the head. Not per byte: a trickle does not extend them.
    int headTimeoutMs = 10 * 1000;
    int bodyTimeoutMs = 30 * 1000;
    // Answers waiting for a client that does not read: beyond this, the connection stops
    // reading requests until the client catches up.
    qint64 maxPendingOutputBytes = 1024 * 1024;
    int maxConnections = 512;
    // One address cannot take every connection.
    int maxConnectionsPerAddress = 32;
};

// The outcome of reading a request head from the start of a buffer. Pure, so the
// parser can be driven without sockets (tests, fuzzing).
struct HeadParse
{
    enum class Outcome { Incomplete, Complete, Refused };

    Outcome outcome = Outcome::Incomplete;
    // Bytes of the buffer the head took (leading blank lines included), with Complete.
    qsizetype consumed = 0;
    HttpRequest request;
    qint64 contentLength = 0;
    // With Refused.
    int status = 0;
    QString message;
};

HeadParse parseRequestHead(const QByteArray &buffer, const HttpLimits &limits);
