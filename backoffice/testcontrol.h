#pragma once

#include "http/httpmessage.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

#include <optional>

// What a test asked to go wrong for the next matching requests.
struct Fault
{
    QString path;
    // Empty: any method.
    QByteArray method;
    int remaining = 1;
    std::optional<int> status;
    QByteArray body;
    QByteArray contentType = "application/json";
    int delayMs = 0;
    bool cut = false;
    // Keeps the request's write transaction open this long before it commits, holding
    // its locks (the process answers nothing else meanwhile).
    int holdMs = 0;
    // The longest each try of the request's transaction waits for a lock (on SQLite, for
    // the file's write lock) instead of the usual 5 s, so that a test can run the tries out.
    int lockWaitMs = 0;

    // Reads the body of POST /__test/faults; nothing (and `error`) when it is not valid.
    static std::optional<Fault> fromJson(const QJsonObject &object, QString &error);
};

// State behind /__test/: the log of requests and the queue of faults. Exists only
// when the server runs with --test-mode.
class TestControl
{
public:
    void record(const HttpRequest &request);
    QJsonArray requestLog() const { return _log; }
    void clearRequestLog() { _log = {}; }

    void addFault(const Fault &fault) { _faults.append(fault); }
    void clearFaults() { _faults.clear(); }
    // The first queued fault for this request, counted as used.
    std::optional<Fault> takeFault(const QByteArray &method, const QString &path);

private:
    QJsonArray _log;
    QList<Fault> _faults;
};
