#pragma once

#include "await.h"
#include "serverfixture.h"
#include "testsession.h"

#include "core/settings.h"
#include "services/authhttpclient.h"
#include "services/authservice.h"
#include "services/comanderaservice.h"
#include "services/metodopagoservice.h"
#include "services/ownticketregistry.h"
#include "services/securestore.h"
#include "services/storageservice.h"
#include "services/tpvterminalservice.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <memory>

// What every data-layer test against the back office shares: a real duzorodo-server, the
// local preferences in a temporary folder, and a fresh logged-in session per case with
// every process-wide value of the data layer forgotten.
class DataTestSession
{
public:
    // Starts the server and points the client and QSettings at test places; false (with
    // `error` set) when the server did not start.
    bool start(const QString &testName, QString *error)
    {
        QCoreApplication::setOrganizationName(QStringLiteral("comandera-tests"));
        QCoreApplication::setApplicationName(testName);
        TestSession::usePrivatePreferences();
        _server = std::make_unique<ServerFixture>();
        if (!_server->isRunning()) {
            *error = _server->startError();
            return false;
        }
        Settings settings;
        settings.backofficeBaseUrl = _server->baseUrl();
        Settings::setCurrent(settings);
        return true;
    }

    // A new run of the application as far as the data layer can tell, logged in as `user`.
    void freshRun(const QString &user = DemoUsers::ownerUser,
                  const QString &password = DemoUsers::ownerPassword)
    {
        TestSession::fresh(_server.get());
        TestSession::logIn(user, password);
        _server->clearRequestLog();
    }

    ServerFixture &server() { return *_server; }

    // The next `count` requests to `path` (without query) are answered with `status` and `body`.
    void answer(const QString &path, int status, const QByteArray &body = {}, int count = 1,
                const QString &method = {})
    {
        QJsonObject fault{{QStringLiteral("path"), path},
                          {QStringLiteral("status"), status},
                          {QStringLiteral("body"), QString::fromUtf8(body)},
                          {QStringLiteral("count"), count}};
        if (!method.isEmpty())
            fault.insert(QStringLiteral("method"), method);
        _server->addFault(fault);
    }

    // A fixture call to the back office with the logged-in user's token.
    ServerFixture::Reply call(const QByteArray &method, const QString &path, const QByteArray &body = {})
    {
        const QByteArray token = await(StorageService().getToken()).value_or(QString()).toUtf8();
        return _server->call(method, path, body, token);
    }

    void cut(const QString &path)
    {
        _server->addFault({{QStringLiteral("path"), path}, {QStringLiteral("cut"), true}});
    }

private:
    std::unique_ptr<ServerFixture> _server;
};
