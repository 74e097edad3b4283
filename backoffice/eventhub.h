#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

class HttpExchange;

// The server-sent event streams of every connected client, by business. Publishing
// reaches only the clients of that business; a comment line every keep-alive period
// stops proxies and idle timers from ending quiet streams.
class EventHub : public QObject
{
    Q_OBJECT

public:
    explicit EventHub(std::chrono::milliseconds keepAlive = std::chrono::seconds(15),
                      QObject *parent = nullptr);

    // Starts the event stream answer on `exchange` and keeps it until the client leaves.
    void subscribe(qint64 businessId, HttpExchange *exchange);
    void publish(qint64 businessId, const QByteArray &event, const QJsonObject &data);
    int subscriberCount(qint64 businessId) const;

private:
    struct Subscriber
    {
        qint64 businessId;
        QPointer<HttpExchange> exchange;
    };

    void sendKeepAlive();
    void dropClosed();

    QList<Subscriber> _subscribers;
    QTimer _keepAlive;
};
