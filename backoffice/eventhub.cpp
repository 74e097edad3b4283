/*
 * Keeps, for each subscriber, its business, a guarded pointer to its streaming exchange and an
 * optional authorisation check. Two timers run only while there are subscribers: one writes
 * keep-alive comments, and the other ends streams whose check now fails. subscribe starts both
 * timers, and each stops itself once the list is empty. dropClosed prunes closed or destroyed
 * exchanges, and endAll can refuse new subscribers for a while.
 */
#include "eventhub.h"

#include "http/httpconnection.h"

#include <QJsonDocument>

EventHub::EventHub(std::chrono::milliseconds keepAlive, std::chrono::milliseconds recheck, QObject *parent)
    : QObject(parent)
{
    _keepAlive.setInterval(keepAlive);
    connect(&_keepAlive, &QTimer::timeout, this, &EventHub::sendKeepAlive);
    _recheck.setInterval(recheck);
    connect(&_recheck, &QTimer::timeout, this, &EventHub::recheck);
}

void EventHub::subscribe(qint64 businessId, HttpExchange *exchange, Authorisation stillAuthorised)
{
    // _refusing starts at zero, so it has already expired and subscribers are let in until endAll
    // sets a later deadline.
    if (!_refusing.hasExpired()) {
        exchange->respond(
            HttpResponse::error(503, QStringLiteral("El canal de eventos no admite clientes ahora.")));
        return;
    }
    exchange->startStream(200, {{"Content-Type", "text/event-stream; charset=utf-8"},
                                {"Cache-Control", "no-cache"},
                                {"X-Accel-Buffering", "no"}});
    // Clients learn at once that the stream is up; a bare comment is ignored by readers.
    exchange->writeStream(": conectado\n\n");
    _subscribers.append({businessId, exchange, std::move(stillAuthorised)});
    connect(exchange, &HttpExchange::closed, this, &EventHub::dropClosed);
    // Queued: by the time it runs, the QPointer reads null, so the entry is removed.
    connect(exchange, &QObject::destroyed, this, &EventHub::dropClosed, Qt::QueuedConnection);
    if (!_keepAlive.isActive())
        _keepAlive.start();
    if (!_recheck.isActive())
        _recheck.start();
}

void EventHub::recheck()
{
    dropClosed();
    // Iterates a copy, since ending a stream can emit closed and prune the list.
    const QList<Subscriber> subscribers = _subscribers;
    for (const Subscriber &subscriber : subscribers) {
        // A subscriber with no check is never ended here, and neither is one whose exchange is
        // already gone.
        if (!subscriber.exchange || !subscriber.stillAuthorised || subscriber.stillAuthorised())
            continue;
        // The client learns why before the end, and must log in again to listen.
        subscriber.exchange->writeStream(": sesión caducada\n\n");
        subscriber.exchange->endStream();
    }
    dropClosed();
    if (_subscribers.isEmpty())
        _recheck.stop();
}

void EventHub::publish(qint64 businessId, const QByteArray &event, const QJsonObject &data)
{
    // One server-sent event: the event name, the compact JSON on a single data line, then a blank
    // line that ends the event.
    const QByteArray frame =
        "event: " + event + "\ndata: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
    // A copy: a write can end in a closed connection that edits the list.
    const QList<Subscriber> subscribers = _subscribers;
    for (const Subscriber &subscriber : subscribers) {
        if (subscriber.businessId == businessId && subscriber.exchange && subscriber.exchange->isStreaming())
            subscriber.exchange->writeStream(frame);
    }
}

int EventHub::subscriberCount(qint64 businessId) const
{
    int count = 0;
    for (const Subscriber &subscriber : _subscribers) {
        // Counts only exchanges still alive and streaming, not entries awaiting removal.
        if (subscriber.businessId == businessId && subscriber.exchange && subscriber.exchange->isStreaming())
            ++count;
    }
    return count;
}

void EventHub::sendKeepAlive()
{
    dropClosed();
    const QList<Subscriber> subscribers = _subscribers;
    for (const Subscriber &subscriber : subscribers) {
        if (subscriber.exchange)
            subscriber.exchange->writeStream(": keep-alive\n\n");
    }
    if (_subscribers.isEmpty())
        _keepAlive.stop();
}

void EventHub::dropClosed()
{
    _subscribers.removeIf([](const Subscriber &subscriber) {
        return !subscriber.exchange || !subscriber.exchange->isStreaming();
    });
}

void EventHub::endAll(std::chrono::milliseconds refuseFor)
{
    // A zero time leaves the deadline expired, so new subscribers are accepted at once.
    _refusing.setRemainingTime(refuseFor);
    const QList<Subscriber> subscribers = _subscribers;
    for (const Subscriber &subscriber : subscribers) {
        if (subscriber.exchange && subscriber.exchange->isStreaming())
            subscriber.exchange->endStream();
    }
    dropClosed();
}
