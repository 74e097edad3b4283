// Twenty tills of five businesses (four each, each business with its own series: the two of
// the demo and three made for the load) taking rounds and charging tables at once, each till
// with its live notices stream open: against one
// duzorodo-server process on SQLite, one on PostgreSQL and three on one PostgreSQL database
// (a throw-away cluster started through scripts/pg-cluster), in that order, then one table of
// the three side by side with the ratio of three processes to one. Besides the figures
// (requests per second, p50/p99 answer times) every pass checks what must hold under load:
// no round lost or added twice (a round retried through another process with its
// Idempotency-Key included), ticket numbers gapless in each series, and every ticket's
// notice on every stream of its business. Each breach counts in `faults`, which must stay 0.
//
// Loopback only; each pass is bounded in requests (tills × cycles × 4) and in time.

#include "backofficetest.h"
#include "domain/passwords.h"
#include "serverfixture.h"
#include "storage/database.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace {

constexpr int kTills = 20;
// Besides the demo's two.
constexpr int kLoadBusinesses = 3;
const QString kLoadPassword = QStringLiteral("carga2026");
constexpr int kCyclesPerTill = 5;
constexpr int kPasses = 3;
constexpr int kRequestTimeoutMs = 30000;
constexpr int kPassDeadlineMs = 120000;
constexpr int kNoticesDeadlineMs = 30000;
// Both demo businesses take this payment method.
const QString kPayment = QStringLiteral("Efectivo");
// The streams come from another loopback address than the requests, so that twenty tills
// stay within the server's connections per client address.
const QHostAddress kStreamSource(QStringLiteral("127.0.0.2"));

// Runs the event loop until `done` holds or `timeoutMs` pass; whether it held.
bool runUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// A throw-away PostgreSQL cluster from scripts/pg-cluster, stopped and removed on destruction.
class PgCluster
{
public:
    PgCluster()
    {
        QProcess shell;
        shell.setProcessChannelMode(QProcess::SeparateChannels);
        shell.start(QStringLiteral("bash"),
                    {QStringLiteral("-c"),
                     QStringLiteral("source \"$1\" && pg_cluster_start >&2 && printf '%s\\n%s\\n%s\\n%s\\n' "
                                    "\"${DUZORODO_TEST_POSTGRESQL:-}\" \"${PG_CLUSTER_DIR:-}\" "
                                    "\"${PG_CLUSTER_BIN:-}\" \"${PG_CLUSTER_AS[*]}\""),
                     QStringLiteral("bash"), script()});
        if (!shell.waitForFinished(120000) || shell.exitCode() != 0) {
            _error = QStringLiteral("scripts/pg-cluster failed: ") +
                     QString::fromUtf8(shell.readAllStandardError());
            return;
        }
        const QStringList lines = QString::fromUtf8(shell.readAllStandardOutput()).split(QLatin1Char('\n'));
        _dir = lines.value(1);
        _bin = lines.value(2);
        _runAs = lines.value(3);
        if (lines.value(0).isEmpty()) {
            _error = QStringLiteral("PostgreSQL (initdb) is not installed; nothing to measure on it");
            return;
        }
        _url = lines.value(0);
    }
    ~PgCluster()
    {
        if (_dir.isEmpty())
            return;
        QProcess::execute(QStringLiteral("bash"),
                          {QStringLiteral("-c"),
                           QStringLiteral("source \"$1\"; PG_CLUSTER_DIR=\"$2\"; PG_CLUSTER_BIN=\"$3\"; "
                                          "PG_CLUSTER_AS=($4); pg_cluster_stop"),
                           QStringLiteral("bash"), script(), _dir, _bin, _runAs});
    }
    PgCluster(const PgCluster &) = delete;
    PgCluster &operator=(const PgCluster &) = delete;

    // The maintenance database's address; empty when the cluster did not start.
    QString url() const { return _url; }
    QString error() const { return _error; }

private:
    static QString script() { return QStringLiteral(COMANDERA_SOURCE_DIR "/scripts/pg-cluster"); }

    QString _url;
    QString _dir;
    QString _bin;
    QString _runAs;
    QString _error;
};

QNetworkRequest jsonRequest(const QUrl &url, const QByteArray &token)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token);
    request.setTransferTimeout(kRequestTimeoutMs);
    return request;
}

// A blocking call for the set-up, outside the measured time.
std::pair<int, QByteArray> callNow(QNetworkAccessManager &manager, const QUrl &url, const QByteArray &token,
                                   const QByteArray &body)
{
    std::unique_ptr<QNetworkReply> reply(manager.post(jsonRequest(url, token), body));
    runUntil([&] { return reply->isFinished(); }, kRequestTimeoutMs + 1000);
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
}

QByteArray roundBody(const QString &description, qint64 quantity, double unitPrice)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("lines"),
                                      QJsonArray{QJsonObject{{QStringLiteral("description"), description},
                                                             {QStringLiteral("quantity"), quantity},
                                                             {QStringLiteral("unitPrice"), unitPrice},
                                                             {QStringLiteral("vatRate"), 10}}}}})
        .toJson(QJsonDocument::Compact);
}

QByteArray chargeBody(qint64 series)
{
    return QJsonDocument(
               QJsonObject{{QStringLiteral("seriesId"), series}, {QStringLiteral("paymentMethod"), kPayment}})
        .toJson(QJsonDocument::Compact);
}

// A business under load: its owner's token, its ticket series and the tables its tills serve.
struct Business
{
    QByteArray token;
    qint64 series = 0;
    QList<qint64> tables;
};

// What a pass measured and what went wrong in it.
struct PassResult
{
    qint64 requests = 0;
    double seconds = 0;
    std::vector<double> latenciesMs;
    QStringList faults;
    // Ticket codes issued in the pass, by business.
    QHash<int, QStringList> codes;
};

// One till's live notices, read off a plain socket: the ticket codes it announced.
class NoticeStream
{
public:
    NoticeStream(const QUrl &base, const QByteArray &token)
    {
        QObject::connect(&_socket, &QTcpSocket::readyRead, &_socket, [this] { read(); });
        _socket.bind(kStreamSource);
        _socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(base.port()));
        _socket.write("GET /api/events/stream HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
                      "\r\n\r\n");
    }

    bool connected() const { return _buffer.contains(": conectado"); }
    bool open() const { return _socket.state() == QAbstractSocket::ConnectedState; }
    const QSet<QString> &codes() const { return _codes; }

private:
    void read()
    {
        _buffer += _socket.readAll();
        // Each notice goes out as one chunk, so a whole "numero" is never split by the
        // chunk framing; a half-arrived one waits for the next read.
        static const QRegularExpression code(QStringLiteral("\"numero\":\"([^\"]+)\""));
        const QString text = QString::fromUtf8(_buffer.mid(_scanned));
        qsizetype end = 0;
        for (auto it = code.globalMatch(text); it.hasNext();) {
            const auto match = it.next();
            _codes.insert(match.captured(1));
            end = match.capturedEnd();
        }
        _scanned += text.left(end).toUtf8().size();
    }

    QTcpSocket _socket;
    QByteArray _buffer;
    qsizetype _scanned = 0;
    QSet<QString> _codes;
};

// A till: a round, the same round again through another process (its answer was "lost"),
// a second round, and the charge of the whole table; `cycles` times, each request to the
// next process in turn as a proxy spreading them would.
class Till
{
public:
    Till(int index, int business, qint64 tableId, qint64 series, const QList<QUrl> &servers, QByteArray token,
         PassResult &result)
        : _index(index), _business(business), _tableId(tableId), _series(series), _servers(servers),
          _token(std::move(token)), _result(result), _next(index)
    {
    }

    void start(int cycles, int pass)
    {
        _cyclesLeft = cycles;
        _pass = pass;
        _cycle = 0;
        _done = false;
        roundOne();
    }
    bool done() const { return _done; }

private:
    QUrl nextServer() { return _servers.at(_next++ % _servers.size()); }
    QUrl orderUrl(const QUrl &base, const QString &tail) const
    {
        return base.resolved(QUrl(QStringLiteral("/api/tpv/tables/%1/order%2").arg(_tableId).arg(tail)));
    }
    QByteArray key(int round) const
    {
        return QStringLiteral("carga-%1-%2-%3-%4").arg(_pass).arg(_index).arg(_cycle).arg(round).toUtf8();
    }

    void post(const QUrl &url, const QByteArray &body, const QByteArray &idempotencyKey,
              std::function<void(const QByteArray &)> then)
    {
        QNetworkRequest request = jsonRequest(url, _token);
        if (!idempotencyKey.isEmpty())
            request.setRawHeader("Idempotency-Key", idempotencyKey);
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        QNetworkReply *reply = _manager.post(request, body);
        QObject::connect(
            reply, &QNetworkReply::finished, reply, [this, reply, clock, url, then = std::move(then)] {
                reply->deleteLater();
                _result.latenciesMs.push_back(static_cast<double>(clock->nsecsElapsed()) / 1e6);
                ++_result.requests;
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                const QByteArray answer = reply->readAll();
                if (status != 200) {
                    fail(QStringLiteral("%1 answered %2 (%3): %4")
                             .arg(url.toString())
                             .arg(status)
                             .arg(reply->errorString(), QString::fromUtf8(answer.left(200))));
                    return;
                }
                then(answer);
            });
    }

    void fail(const QString &what)
    {
        _result.faults.append(QStringLiteral("till %1: %2").arg(_index).arg(what));
        _done = true;
    }

    void roundOne()
    {
        post(orderUrl(nextServer(), QStringLiteral("/lines")), roundBody(QStringLiteral("Caña"), 2, 2.0),
             key(1), [this](const QByteArray &answer) {
                 _firstAnswer = answer;
                 retryRoundOne();
             });
    }

    void retryRoundOne()
    {
        post(orderUrl(nextServer(), QStringLiteral("/lines")), roundBody(QStringLiteral("Caña"), 2, 2.0),
             key(1), [this](const QByteArray &answer) {
                 if (answer != _firstAnswer)
                     return fail(QStringLiteral("a retried round was not answered with its first answer"));
                 roundTwo();
             });
    }

    void roundTwo()
    {
        post(orderUrl(nextServer(), QStringLiteral("/lines")), roundBody(QStringLiteral("Bravas"), 1, 4.5),
             key(2), [this](const QByteArray &answer) {
                 const QJsonObject order = QJsonDocument::fromJson(answer).object();
                 const QJsonArray lines = order.value(QStringLiteral("lines")).toArray();
                 // Exactly the two rounds: a lost one or one saved twice shows here.
                 if (lines.size() != 2 || lines.at(0)[QStringLiteral("roundNumber")].toInt() != 1 ||
                     lines.at(1)[QStringLiteral("roundNumber")].toInt() != 2)
                     return fail(QStringLiteral("the table holds %1 lines instead of its two rounds: %2")
                                     .arg(lines.size())
                                     .arg(QString::fromUtf8(answer.left(300))));
                 _expectedTotal = order.value(QStringLiteral("totalAmount")).toDouble();
                 charge();
             });
    }

    void charge()
    {
        post(orderUrl(nextServer(), QStringLiteral("/close")), chargeBody(_series), {},
             [this](const QByteArray &answer) {
                 const QJsonObject ticket = QJsonDocument::fromJson(answer).object();
                 const QString code = ticket.value(QStringLiteral("numero")).toString();
                 if (code.isEmpty())
                     return fail(QStringLiteral("a charge answered without a ticket number"));
                 _result.codes[_business].append(code);
                 if (qAbs(ticket.value(QStringLiteral("total")).toDouble() - _expectedTotal) > 0.001)
                     return fail(QStringLiteral("ticket %1 charged %2 for a table of %3")
                                     .arg(code)
                                     .arg(ticket.value(QStringLiteral("total")).toDouble())
                                     .arg(_expectedTotal));
                 if (!ticket.value(QStringLiteral("tableFreed")).toBool())
                     return fail(QStringLiteral("ticket %1 left the table occupied").arg(code));
                 ++_cycle;
                 if (--_cyclesLeft > 0)
                     roundOne();
                 else
                     _done = true;
             });
    }

    const int _index;
    const int _business;
    const qint64 _tableId;
    const qint64 _series;
    const QList<QUrl> _servers;
    const QByteArray _token;
    PassResult &_result;
    QNetworkAccessManager _manager;
    qsizetype _next = 0;
    int _pass = 0;
    int _cycle = 0;
    int _cyclesLeft = 0;
    bool _done = true;
    QByteArray _firstAnswer;
    double _expectedTotal = 0;
};

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values.at(std::min(index, values.size() - 1));
}

// The ticket number at the end of a code ("T00042" → 42), -1 when there is none.
qint64 ticketNumber(const QString &code)
{
    static const QRegularExpression digits(QStringLiteral("(\\d+)$"));
    const auto match = digits.match(code);
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

// What each configuration measured, for the table printed after the run.
struct Figures
{
    double requestsPerSecond = 0;
    double p50 = 0;
    double p99 = 0;
    qint64 faults = 0;
};
std::map<std::string, Figures> &measured()
{
    static std::map<std::string, Figures> figures;
    return figures;
}

// Who logs in to a business under load, its series and the space for its tills' tables.
struct Owner
{
    QString user;
    QString password;
    qint64 series;
    qint64 space;
};

// Businesses the demo does not have, made for the load straight in its database: each with
// its owner, a ticket series, a payment method and a space (its tables come through the API).
QList<Owner> addLoadBusinesses(const QString &database, int count)
{
    Database db(database);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString passwordHash = Passwords::hash(kLoadPassword);
    QList<Owner> owners;
    db.transaction([&] {
        for (int n = 1; n <= count; ++n) {
            const QString user = QStringLiteral("carga%1@carga.es").arg(n);
            const qint64 business = db.insert(
                QStringLiteral("INSERT INTO businesses (name, contact_email, created_at) VALUES (?, ?, ?)"),
                {QStringLiteral("Bar de carga %1").arg(n), user, now});
            db.insert(
                QStringLiteral("INSERT INTO users (business_id, username, role, password_hash, created_at)"
                               " VALUES (?, ?, 'owner', ?, ?)"),
                {business, user, passwordHash, now});
            const qint64 series =
                db.insert(QStringLiteral("INSERT INTO invoice_series (business_id, name, prefix,"
                                         " type) VALUES (?, 'Tickets', ?, 'TICKET')"),
                          {business, QStringLiteral("C%1-").arg(n)});
            db.exec(QStringLiteral("INSERT INTO payment_methods (business_id, method_name) VALUES (?, ?)"),
                    {business, kPayment});
            const qint64 space = db.insert(
                QStringLiteral("INSERT INTO spaces (business_id, name) VALUES (?, 'Sala')"), {business});
            owners.append({user, kLoadPassword, series, space});
        }
    });
    return owners;
}

// Logs in `user` and makes sure the business has `count` tables for its tills: its first
// ones, then new ones in `spaceId` when it has fewer.
std::optional<Business> prepareBusiness(QNetworkAccessManager &setup, const QUrl &base, const QString &user,
                                        const QString &password, qint64 series, qint64 spaceId, int count)
{
    const auto [status, answer] = callNow(
        setup, base.resolved(QUrl(QStringLiteral("/api/auth"))), {},
        QJsonDocument(QJsonObject{{QStringLiteral("email"), user}, {QStringLiteral("password"), password}})
            .toJson(QJsonDocument::Compact));
    Business business;
    business.series = series;
    business.token =
        QJsonDocument::fromJson(answer).object().value(QStringLiteral("token")).toString().toUtf8();
    if (status != 200 || business.token.isEmpty())
        return std::nullopt;
    QNetworkRequest list =
        jsonRequest(base.resolved(QUrl(QStringLiteral("/api/tpv/tables"))), business.token);
    std::unique_ptr<QNetworkReply> reply(setup.get(list));
    runUntil([&] { return reply->isFinished(); }, kRequestTimeoutMs + 1000);
    for (const QJsonValue &table : QJsonDocument::fromJson(reply->readAll()).array())
        if (business.tables.size() < count)
            business.tables.append(table.toObject().value(QStringLiteral("id")).toInteger());
    while (business.tables.size() < count) {
        const auto [created, body] =
            callNow(setup, base.resolved(QUrl(QStringLiteral("/api/tpv/tables"))), business.token,
                    QJsonDocument(QJsonObject{{QStringLiteral("name"),
                                               QStringLiteral("Carga %1").arg(business.tables.size())},
                                              {QStringLiteral("spaceId"), spaceId}})
                        .toJson(QJsonDocument::Compact));
        if (created != 201)
            return std::nullopt;
        business.tables.append(
            QJsonDocument::fromJson(body).object().value(QStringLiteral("id")).toInteger());
    }
    // The demo opens with tables in service: charge them first so every till starts on a
    // free table (one without an order answers 409, which is as good).
    for (const qint64 table : std::as_const(business.tables))
        callNow(setup, base.resolved(QUrl(QStringLiteral("/api/tpv/tables/%1/order/close").arg(table))),
                business.token, chargeBody(series));
    return business;
}

// The load against the servers at `databases` (one process each, the first seeding the demo).
void runLoad(benchmark::State &state, const std::string &name, const QStringList &databases)
{
    std::vector<std::unique_ptr<ServerProcess>> servers;
    QList<QUrl> urls;
    for (const QString &database : databases) {
        // One after the other: the first seeds the demo, the others find it there.
        servers.push_back(std::make_unique<ServerProcess>(
            QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--db"),
                        database, QStringLiteral("--seed"), QStringLiteral("demo")}));
        if (!servers.back()->isRunning()) {
            state.SkipWithError(
                qPrintable(QStringLiteral("the server did not start: ") + servers.back()->output()));
            return;
        }
        urls.append(servers.back()->baseUrl());
    }

    // The tills spread evenly over the demo's Taberna La Esquina (series 1, space 1) and Bar
    // Otro (series 3, space 4) and the businesses made for the load, whose writes never wait
    // for each other's.
    QList<Owner> owners{{DemoUsers::ownerUser, DemoUsers::ownerPassword, 1, 1},
                        {QStringLiteral("otro@barotro.es"), QStringLiteral("otro2026"), 3, 4}};
    try {
        owners += addLoadBusinesses(databases.first(), kLoadBusinesses);
    } catch (const DatabaseError &error) {
        state.SkipWithError((std::string("could not make the load's businesses: ") + error.what()).c_str());
        return;
    }
    const int tillsPerBusiness = kTills / static_cast<int>(owners.size());
    QNetworkAccessManager setup;
    std::vector<Business> businesses;
    for (const Owner &owner : std::as_const(owners)) {
        const auto business = prepareBusiness(setup, urls.first(), owner.user, owner.password, owner.series,
                                              owner.space, tillsPerBusiness);
        if (!business) {
            state.SkipWithError("could not log in or make the tills' tables");
            return;
        }
        businesses.push_back(*business);
    }
    const auto businessOf = [&](int till) { return till % static_cast<int>(businesses.size()); };

    // A stream per till, spread over the processes.
    std::vector<std::unique_ptr<NoticeStream>> streams;
    for (int till = 0; till < kTills; ++till)
        streams.push_back(std::make_unique<NoticeStream>(urls.at(till % urls.size()),
                                                         businesses.at(businessOf(till)).token));
    if (!runUntil(
            [&] {
                return std::all_of(streams.cbegin(), streams.cend(),
                                   [](const auto &s) { return s->connected(); });
            },
            10000)) {
        state.SkipWithError("the event streams did not open");
        return;
    }

    std::vector<double> latencies;
    qint64 requests = 0;
    double seconds = 0;
    qint64 faults = 0;
    qint64 tickets = 0;
    QHash<int, qint64> lastNumber;
    int pass = 0;
    for (auto _ : state) {
        PassResult result;
        std::vector<std::unique_ptr<Till>> tills;
        for (int till = 0; till < kTills; ++till) {
            const Business &business = businesses.at(businessOf(till));
            tills.push_back(std::make_unique<Till>(
                till, businessOf(till), business.tables.at(till / static_cast<int>(businesses.size())),
                business.series, urls, business.token, result));
        }
        QElapsedTimer clock;
        clock.start();
        for (const auto &till : tills)
            till->start(kCyclesPerTill, pass);
        const bool finished = runUntil(
            [&] {
                return std::all_of(tills.cbegin(), tills.cend(), [](const auto &t) { return t->done(); });
            },
            kPassDeadlineMs);
        result.seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(result.seconds);
        if (!finished)
            result.faults.append(
                QStringLiteral("the pass did not end within %1 s").arg(kPassDeadlineMs / 1000));
        tills.clear();

        // Every ticket once, numbered on in its business's series without a gap.
        for (int business = 0; business < static_cast<int>(businesses.size()); ++business) {
            QList<qint64> numbers;
            for (const QString &code : result.codes.value(business))
                numbers.append(ticketNumber(code));
            std::sort(numbers.begin(), numbers.end());
            if (numbers.size() != tillsPerBusiness * kCyclesPerTill)
                result.faults.append(QStringLiteral("business %1: %2 tickets instead of %3")
                                         .arg(business)
                                         .arg(numbers.size())
                                         .arg(tillsPerBusiness * kCyclesPerTill));
            for (qsizetype i = 1; i < numbers.size(); ++i) {
                if (numbers.at(i) != numbers.at(i - 1) + 1)
                    result.faults.append(QStringLiteral("business %1: ticket numbers jump from %2 to %3")
                                             .arg(business)
                                             .arg(numbers.at(i - 1))
                                             .arg(numbers.at(i)));
            }
            if (!numbers.isEmpty() && lastNumber.contains(business) &&
                numbers.first() != lastNumber.value(business) + 1)
                result.faults.append(QStringLiteral("business %1: ticket numbers jump from %2 to %3")
                                         .arg(business)
                                         .arg(lastNumber.value(business))
                                         .arg(numbers.first()));
            if (!numbers.isEmpty())
                lastNumber.insert(business, numbers.last());
            tickets += numbers.size();
        }

        // Every till hears of every ticket of its business, whichever process issued it.
        const auto heardAll = [&](int till) {
            const QStringList codes = result.codes.value(businessOf(till));
            return std::all_of(codes.cbegin(), codes.cend(),
                               [&](const QString &code) { return streams[till]->codes().contains(code); });
        };
        runUntil(
            [&] {
                for (int till = 0; till < kTills; ++till)
                    if (!heardAll(till))
                        return false;
                return true;
            },
            kNoticesDeadlineMs);
        for (int till = 0; till < kTills; ++till) {
            if (!heardAll(till))
                result.faults.append(
                    QStringLiteral("till %1's stream missed ticket notices (%2 open)")
                        .arg(till)
                        .arg(streams[till]->open() ? QStringLiteral("still") : QStringLiteral("no longer")));
        }

        for (const QString &fault : std::as_const(result.faults))
            std::fprintf(stderr, "fault: %s\n", qPrintable(fault));
        faults += result.faults.size();
        requests += result.requests;
        seconds += result.seconds;
        latencies.insert(latencies.end(), result.latenciesMs.cbegin(), result.latenciesMs.cend());
        ++pass;
    }
    Figures figures{seconds > 0 ? static_cast<double>(requests) / seconds : 0, percentile(latencies, 0.50),
                    percentile(latencies, 0.99), faults};
    measured()[name] = figures;
    state.counters["requests_per_s"] = figures.requestsPerSecond;
    state.counters["p50_ms"] = figures.p50;
    state.counters["p99_ms"] = figures.p99;
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["tickets"] = static_cast<double>(tickets);
    state.counters["faults"] = static_cast<double>(faults);
}

// A throw-away cluster named for ServerFixture, which makes its databases there.
template <typename Run> void onPostgresql(benchmark::State &state, Run &&run)
{
    PgCluster cluster;
    if (cluster.url().isEmpty()) {
        state.SkipWithError(qPrintable(cluster.error()));
        return;
    }
    qputenv("DUZORODO_TEST_POSTGRESQL", cluster.url().toUtf8());
    run(ServerFixture::freshDatabase());
    qunsetenv("DUZORODO_TEST_POSTGRESQL");
}

void BM_LoadSqlite1(benchmark::State &state)
{
    // A file, as a server is deployed; in a folder of its own that goes with the pass.
    const QString folder =
        QDir::temp().filePath(QStringLiteral("bench-load-%1").arg(QCoreApplication::applicationPid()));
    QDir().mkpath(folder);
    runLoad(state, "BM_LoadSqlite1", {QDir(folder).filePath(QStringLiteral("duzorodo.db"))});
    QDir(folder).removeRecursively();
}

void BM_LoadPostgresql1(benchmark::State &state)
{
    onPostgresql(state, [&](const QString &database) { runLoad(state, "BM_LoadPostgresql1", {database}); });
}

// Three processes on one database, measured against the one-process runs before it: the
// ratio of one process's requests/s to three's (three must do at least 1.5× one: at most
// 0.667) and of three's p99 to SQLite's (no worse: at most 1).
void BM_LoadPostgresql3(benchmark::State &state)
{
    onPostgresql(state, [&](const QString &database) {
        runLoad(state, "BM_LoadPostgresql3", {database, database, database});
    });
    const auto &figures = measured();
    const auto three = figures.find("BM_LoadPostgresql3");
    const auto one = figures.find("BM_LoadPostgresql1");
    const auto sqlite = figures.find("BM_LoadSqlite1");
    if (three == figures.end() || one == figures.end() || sqlite == figures.end())
        return;
    if (three->second.requestsPerSecond > 0)
        state.counters["one_to_three"] = one->second.requestsPerSecond / three->second.requestsPerSecond;
    if (sqlite->second.p99 > 0)
        state.counters["p99_to_sqlite"] = three->second.p99 / sqlite->second.p99;
}

// The three configurations side by side, as measured in this run.
void printTable()
{
    const auto &figures = measured();
    std::fprintf(stderr, "\n%-22s %14s %10s %10s %7s\n", "load", "requests/s", "p50 ms", "p99 ms", "faults");
    for (const char *name : {"BM_LoadSqlite1", "BM_LoadPostgresql1", "BM_LoadPostgresql3"}) {
        const auto found = figures.find(name);
        if (found != figures.end())
            std::fprintf(stderr, "%-22s %14.1f %10.1f %10.1f %7lld\n", name, found->second.requestsPerSecond,
                         found->second.p50, found->second.p99, static_cast<long long>(found->second.faults));
    }
    const auto one = figures.find("BM_LoadPostgresql1");
    const auto three = figures.find("BM_LoadPostgresql3");
    if (one != figures.end() && three != figures.end() && one->second.requestsPerSecond > 0)
        std::fprintf(stderr, "PostgreSQL, three processes to one: %.2f×\n",
                     three->second.requestsPerSecond / one->second.requestsPerSecond);
}

} // namespace

// In this order: the three-process run compares itself with the two before it.
BENCHMARK(BM_LoadSqlite1)->Iterations(kPasses)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPostgresql1)->Iterations(kPasses)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPostgresql3)->Iterations(kPasses)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printTable();
    return 0;
}
