#pragma once

// What the flow tests share: a real duzorodo-server whose demo printers "Cocina" and "Barra"
// are two virtual printers on loopback ports, and for each case a fresh session (TestSession)
// logged in as the owner on a chosen till terminal. No widgets.

#include "await.h"
#include "serverfixture.h"
#include "testsession.h"

#include "escpos/virtualprinter.h"
#include "flows/printerchoice.h"
#include "models/product.h"
#include "services/authservice.h"
#include "services/comanderaservice.h"
#include "services/tpvterminalservice.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <memory>
#include <optional>

// Every printed line of a decoded document, its runs joined by a space.
inline QStringList printedLines(const escpos::Document &document)
{
    QStringList lines;
    for (const escpos::Line &line : document.lines())
        lines.append(line.plain());
    return lines;
}

inline bool printedLine(const QStringList &lines, const QStringList &parts)
{
    for (const QString &line : lines) {
        bool all = true;
        for (const QString &part : parts)
            all = all && line.contains(part, Qt::CaseInsensitive);
        if (all)
            return true;
    }
    return false;
}

// Stands for the sheet where a person picks a printer: it records what it was asked and gives
// the answer set beforehand.
struct AskRecorder
{
    QStringList titles;
    QList<QStringList> names;
    std::optional<int> answer;

    PrinterAsk ask()
    {
        return [this](QString title, QStringList offered) -> QCoro::Task<std::optional<int>> {
            titles.append(title);
            names.append(offered);
            co_return answer;
        };
    }
};

class FlowFixture
{
public:
    bool start(const QString &name, QString *error)
    {
        QCoreApplication::setApplicationName(name);
        TestSession::usePrivatePreferences();
        kitchen = std::make_unique<escpos::VirtualPrinter>();
        bar = std::make_unique<escpos::VirtualPrinter>();
        if (!kitchen->listen() || !bar->listen()) {
            *error = QStringLiteral("The virtual printers do not listen");
            return false;
        }
        server = std::make_unique<ServerFixture>(
            QStringList{QStringLiteral("--demo-printer-kitchen-port"), QString::number(kitchen->port()),
                        QStringLiteral("--demo-printer-bar-port"), QString::number(bar->port())});
        if (!server->isRunning()) {
            *error = server->startError();
            return false;
        }
        token = server->tokenFor(DemoUsers::ownerUser, DemoUsers::ownerPassword);
        return !token.isEmpty();
    }

    // A new run logged in as the owner (or `user`), on the terminal named `terminal`.
    void newSession(const QString &terminal, const QString &user = DemoUsers::ownerUser,
                    const QString &password = DemoUsers::ownerPassword)
    {
        TestSession::fresh(server.get());
        kitchen->setFault(escpos::FaultMode::normal());
        bar->setFault(escpos::FaultMode::normal());
        kitchen->clear();
        bar->clear();
        TestSession::logIn(user, password);
        for (const TpvTerminal &candidate : await(TpvTerminalService::instance().list())) {
            if (candidate.name == terminal)
                await(TpvTerminalService::instance().setCurrentTerminal(candidate.id));
        }
        server->clearRequestLog();
    }

    QJsonDocument call(const QByteArray &method, const QString &path, const QJsonDocument &body = {})
    {
        const ServerFixture::Reply reply = server->call(
            method, path, body.isNull() ? QByteArray() : body.toJson(QJsonDocument::Compact), token);
        return QJsonDocument::fromJson(reply.body);
    }

    qint64 table(const QString &name)
    {
        for (const QJsonValue &value : call("GET", QStringLiteral("/api/tpv/tables")).array()) {
            if (value.toObject().value(QStringLiteral("name")).toString() == name)
                return value.toObject().value(QStringLiteral("id")).toInteger();
        }
        return 0;
    }

    Product product(qint64 id)
    {
        for (const Product &candidate : await(ComanderaService().getAllProducts())) {
            if (candidate.id == id)
                return candidate;
        }
        return {};
    }

    // The open order of a table as the back office lists it (null when there is none).
    QJsonObject order(qint64 tableId)
    {
        return call("GET", QStringLiteral("/api/tpv/tables/%1/order").arg(tableId)).object();
    }

    std::unique_ptr<ServerFixture> server;
    std::unique_ptr<escpos::VirtualPrinter> kitchen;
    std::unique_ptr<escpos::VirtualPrinter> bar;
    QByteArray token;
};

// Ids of the demo bar.
namespace DemoBar {
constexpr qint64 cana = 1;    // beer: the "Barra" printer
constexpr qint64 bravas = 34; // tapas: the "Cocina" printer
} // namespace DemoBar
