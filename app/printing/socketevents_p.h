#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>

// One signal for everything that may end a wait on a socket (a change of state, an error,
// bytes handed to the network), and a count of the bytes handed over so far.
class SocketEvents : public QObject
{
    Q_OBJECT

public:
    explicit SocketEvents(QAbstractSocket *socket) : QObject(socket)
    {
        connect(socket, &QAbstractSocket::stateChanged, this, &SocketEvents::changed);
        connect(socket, &QAbstractSocket::errorOccurred, this, [this] {
            _failed = true;
            emit changed();
        });
        connect(socket, &QIODevice::bytesWritten, this, [this](qint64 bytes) {
            _written += bytes;
            emit changed();
        });
    }

    qint64 written() const { return _written; }
    bool failed() const { return _failed; }

signals:
    void changed();

private:
    qint64 _written = 0;
    bool _failed = false;
};

// co_await NextSocketEvent(events, limit): suspends until `events` reports something or the
// limit passes (a negative limit never passes). The coroutine always continues from the
// event loop, never from inside the socket's own signal, so it may drop the socket at once.
class NextSocketEvent
{
public:
    NextSocketEvent(SocketEvents *events, std::chrono::milliseconds limit)
        : _wait(std::make_unique<Wait>(events, limit))
    {
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { _wait->start(handle); }
    void await_resume() const noexcept {}

private:
    // Kept on the heap so that the awaiter can be moved while the timer and the
    // connection stay where they were made.
    struct Wait
    {
        Wait(SocketEvents *events, std::chrono::milliseconds limit) : events(events), limit(limit) {}

        void start(std::coroutine_handle<> awaiting)
        {
            handle = awaiting;
            connection = QObject::connect(events, &SocketEvents::changed, events, [this] { wake(); });
            if (limit.count() >= 0) {
                timer.setSingleShot(true);
                QObject::connect(&timer, &QTimer::timeout, &timer, [this] { wake(); });
                timer.start(limit);
            }
        }

        void wake()
        {
            QObject::disconnect(connection);
            timer.stop();
            QTimer::singleShot(0, [awaiting = handle] { awaiting.resume(); });
        }

        SocketEvents *events;
        std::chrono::milliseconds limit;
        std::coroutine_handle<> handle;
        QMetaObject::Connection connection;
        QTimer timer;
    };

    std::unique_ptr<Wait> _wait;
};
