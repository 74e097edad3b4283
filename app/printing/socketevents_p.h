#pragma once

#include <QAbstractSocket>
#include <QObject>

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
