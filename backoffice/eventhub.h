#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>

class HttpExchange;

// The server-sent event streams of every connected client, by business. Publishing
// reaches only the clients of that business; a comment line every keep-alive period
// stops proxies and idle timers from ending quiet streams. A stream lives only as long
// as the log-in that opened it: every recheck period each one asks whether its caller
// is still authorised (token unexpired, user enabled) and ends when not.
class EventHub : public QObject
{
    Q_OBJECT

public:
    using Authorisation = std::function<bool()>;

    explicit EventHub(std::chrono::milliseconds keepAlive = std::chrono::seconds(15),
                      std::chrono::milliseconds recheck = std::chrono::seconds(1), QObject *parent = nullptr);

    // Starts the event stream answer on `exchange` and keeps it until the client leaves
    // or `stillAuthorised` answers false.
    void subscribe(qint64 businessId, HttpExchange *exchange, Authorisation stillAuthorised = {});
    void publish(qint64 businessId, const QByteArray &event, const QJsonObject &data);
    int subscriberCount(qint64 businessId) const;

    // Test mode: ends every open stream and answers new ones 503 for `refuseFor` (zero lets
    // them in again at once), so that clients can be seen reconnecting.
    void endAll(std::chrono::milliseconds refuseFor);

private:
    struct Subscriber
    {
        qint64 businessId;
        QPointer<HttpExchange> exchange;
        Authorisation stillAuthorised;
    };

    void sendKeepAlive();
    void recheck();
    void dropClosed();

    QList<Subscriber> _subscribers;
    QTimer _keepAlive;
    QTimer _recheck;
    QDeadlineTimer _refusing{0};
};
