#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

// A real duzorodo-server child process on an ephemeral loopback port, in test
// mode and with an in-memory database seeded with the demo bar.
class ServerFixture
{
public:
    explicit ServerFixture(QStringList extraArgs = {});
    ~ServerFixture();

    // What a fresh server's --db is: ":memory:", or with DUZORODO_TEST_POSTGRESQL (the
    // address of a throw-away cluster's maintenance database) a new empty database there.
    static QString freshDatabase();

    bool isRunning() const { return _baseUrl.isValid(); }
    QUrl baseUrl() const { return _baseUrl; }
    QString startError() const { return _startError; }

    // Test-mode control endpoints.
    QJsonArray requestLog();
    void clearRequestLog();
    // Requests made to `path` (and `method`, when given) since the last clear.
    int countRequests(const QString &method, const QString &path);
    void addFault(const QJsonObject &fault);
    void clearFaults();
    void expireAllTokens();

    // Plain synchronous call for fixtures only (never used by the code under test).
    struct Reply
    {
        int status = 0;
        QByteArray body;
    };
    Reply call(const QByteArray &method, const QString &path, const QByteArray &body = {},
               const QByteArray &bearer = {});
    // Logs in and returns the access token (empty on failure).
    QByteArray tokenFor(const QString &user, const QString &password);

private:
    std::unique_ptr<QProcess> _process;
    QUrl _baseUrl;
    QString _startError;
};

// Demo log-ins of the seeded bar.
namespace DemoUsers {
inline const QString ownerUser = QStringLiteral("lola@laesquina.es");
inline const QString ownerPassword = QStringLiteral("esquina2026");
inline const QString waiterUser = QStringLiteral("pablo@laesquina.es");
inline const QString waiterPassword = QStringLiteral("camarero");
inline const QString noTillUser = QStringLiteral("ana@laesquina.es");
inline const QString noTillPassword = QStringLiteral("camarera");
inline const QString disabledUser = QStringLiteral("antiguo@laesquina.es");
inline const QString disabledPassword = QStringLiteral("baja2025");
} // namespace DemoUsers
