#pragma once

#include "http/httpmessage.h"
#include "http/httpparser.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

class QTcpSocket;
class HttpConnection;

// The answer side of one request. It lives as a child of its connection, so holders
// that answer later (delays, event streams) keep a QPointer and check it.
class HttpExchange : public QObject
{
    Q_OBJECT

public:
    const HttpRequest &request() const { return _request; }
    // True until a complete answer went out, the connection was cut or the peer left.
    bool isOpen() const;

    void respond(const HttpResponse &response);
    // Ends the connection in the middle of an answer: the head and part of a body go
    // out, then the socket closes, so the client sees a broken transfer rather than
    // a silently retried request.
    void cut(int status = 200);

    // A long-lived answer sent in pieces (chunked on HTTP/1.1).
    void startStream(int status, const HttpHeaders &headers);
    void writeStream(const QByteArray &data);
    void endStream();
    bool isStreaming() const { return _state == State::Streaming; }

signals:
    // The peer closed the connection before the answer was complete.
    void closed();

private:
    friend class HttpConnection;
    enum class State { Waiting, Streaming, Done };

    HttpExchange(HttpConnection *connection, HttpRequest request);

    HttpConnection *_connection;
    HttpRequest _request;
    State _state = State::Waiting;
    QElapsedTimer _elapsed;
};

// One client connection: reads requests one at a time (pipelined requests wait
// their turn in the socket, so a client that sends without reading is slowed down by
// TCP rather than buffered here), hands each to the server's handler and writes its answer.
class HttpConnection : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(HttpExchange *)>;
    // Looks at a complete head before its body is read: a refusal to send instead
    // (the body is then never buffered), or nothing to go on reading.
    using HeadCheck = std::function<std::optional<HttpResponse>(const HttpRequest &, qint64 contentLength)>;

    HttpConnection(QTcpSocket *socket, const HttpLimits &limits, Handler handler, HeadCheck headCheck = {},
                   QObject *parent = nullptr);
    ~HttpConnection() override;

signals:
    void finished();

private:
    friend class HttpExchange;
    enum class State { ReadingHead, ReadingBody, Handling, Streaming, Closing, Closed };
    // What the one deadline timer is guarding at the moment.
    enum class Deadline { None, Idle, Head, Body, Drain };

    void onReadyRead();
    void onBytesWritten();
    void onDisconnected();
    void onDeadline();
    void processBuffer();
    void startDeadline(Deadline deadline, int ms);
    bool outputBacklogged() const;
    void dispatch(QByteArray body);
    void reject(const HttpRequest &request, const HttpResponse &response);
    void writeResponse(const HttpResponse &response, bool keepAlive);
    void afterAnswer(bool keepAlive);
    void close();

    void exchangeRespond(HttpExchange *exchange, const HttpResponse &response);
    void exchangeCut(HttpExchange *exchange, int status);
    void exchangeStartStream(HttpExchange *exchange, int status, const HttpHeaders &headers);
    void exchangeWriteStream(const QByteArray &data);
    void exchangeEndStream(HttpExchange *exchange);

    QTcpSocket *_socket;
    HttpLimits _limits;
    Handler _handler;
    HeadCheck _headCheck;
    State _state = State::ReadingHead;
    QByteArray _buffer;
    HttpRequest _pending;
    qint64 _contentLength = 0;
    bool _chunkedStream = false;
    QPointer<HttpExchange> _exchange;
    QTimer _deadline;
    Deadline _deadlineKind = Deadline::None;
};

void logHttpAccess(const HttpRequest &request, int status, qint64 elapsedMs, const char *note = nullptr);
