// capturas-inicio: draws home as the application shows it (the root object inside the
// desktop's 90 % view) against duzorodo-server: an owner's home with tables hanging at
// 1366 x 820, the narrow layout at 800 x 1280, a waiter's home, the home of an employee without
// till rights, and the green toast of a ticket charged on another device.
//
//   QT_QPA_PLATFORM=offscreen build/test/tools/screenshots/capturas-inicio docs/screenshots
#include "serverfixture.h"

#include "core/settings.h"
#include "main/escalaescritorio.h"
#include "main/rootgate.h"
#include "main/rozezezodozerizu.h"
#include "screens/homescreen.h"
#include "services/authhttpclient.h"
#include "services/avisosenvivo.h"
#include "services/securestore.h"
#include "services/storageservice.h"
#include "services/tpvterminalservice.h"
#include "widgets/mensajero.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Spins a local event loop for ms milliseconds, so timers, replies and animations keep running
// during the pause.
void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Checks done every 20 ms, which is up to 500 checks with the default of 10000, plus one final
// check after the loop. A condition met right at the deadline still counts.
bool waitFor(const std::function<bool()> &done, int ms = 10000)
{
    for (int waited = 0; waited < ms; waited += 20) {
        if (done())
            return true;
        wait(20);
    }
    return done();
}

// The body becomes an array when it is one and an object otherwise. A body that fails to parse
// yields an empty object.
QJsonValue json(const ServerFixture::Reply &reply)
{
    const QJsonDocument document = QJsonDocument::fromJson(reply.body);
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// Returns the id of the first item at path whose name matches, or 0 when none matches.
qint64 idNamed(ServerFixture &server, const QByteArray &token, const QString &path, const QString &name)
{
    for (const QJsonValue &item : json(server.call("GET", path, {}, token)).toArray()) {
        if (item[QStringLiteral("name")].toString() == name)
            return item[QStringLiteral("id")].toInteger();
    }
    return 0;
}

// One order line as posted to the server, where description is UTF-8 text and price is the unit
// price.
struct Line
{
    const char *description;
    int quantity;
    double price;
};

// Posts all the lines to the table's order in a single request, each with a 10 % VAT rate. Only
// when send is true is the order then sent to the kitchen, so lines posted with send false stay
// pending. For example, table 3 gets two lines sent, followed by two more left unsent.
void round(ServerFixture &server, const QByteArray &token, qint64 table, const QList<Line> &lines, bool send)
{
    QJsonArray items;
    for (const Line &line : lines)
        items.append(QJsonObject{{QStringLiteral("description"), QString::fromUtf8(line.description)},
                                 {QStringLiteral("quantity"), line.quantity},
                                 {QStringLiteral("unitPrice"), line.price},
                                 {QStringLiteral("vatRate"), 10}});
    server.call("POST", QStringLiteral("/api/tpv/tables/%1/order/lines").arg(table),
                QJsonDocument(QJsonObject{{QStringLiteral("lines"), items}}).toJson(), token);
    if (send)
        server.call("POST", QStringLiteral("/api/tpv/tables/%1/order/send-to-kitchen").arg(table), {}, token);
}

// A bar in service: four tables open, two with lines still to send, and the cash open.
void prepareService(ServerFixture &server, const QByteArray &token, qint64 terminal)
{
    // Each call looks the table up by name again, with one GET per round.
    const auto table = [&](const QString &name) { return idNamed(server, token, "/api/tpv/tables", name); };
    round(server, token, table(QStringLiteral("3")), {{"Caña", 2, 2.0}, {"Copa de Rioja crianza", 1, 3.18}},
          true);
    round(server, token, table(QStringLiteral("3")),
          {{"Croquetas caseras (6 uds.)", 1, 6.82}, {"Patatas bravas", 1, 5.0}}, false);
    round(server, token, table(QStringLiteral("T2")), {{"Vermut de grifo", 2, 2.73}, {"Coca-Cola", 1, 2.27}},
          true);
    round(server, token, table(QStringLiteral("B1")), {{"Café con leche", 2, 1.45}}, false);
    round(server, token, table(QStringLiteral("7")),
          {{"Calamares a la romana", 1, 10.91}, {"Tinto de verano", 4, 2.73}}, true);
    // Opens a cash session on the given terminal with 150 as the opening cash.
    server.call("POST", QStringLiteral("/api/tpv/cash-sessions/open"),
                QJsonDocument(QJsonObject{{QStringLiteral("openingCash"), 150},
                                          {QStringLiteral("openingNotes"), QString()},
                                          {QStringLiteral("terminalId"), terminal}})
                    .toJson(),
                token);
}

// One picture: its file name, the user whose token is stored before the root is built, and the
// window size in pixels.
struct Shot
{
    QString file;
    QString user;
    QString password;
    int width;
    int height;
    // Runs once home has loaded; true when the picture may be taken.
    std::function<bool(RozezezoDozerIzu &)> before;
};

// Every shot starts from fresh state. A new in-memory store holds only this user's token, the auth
// client and terminal service are reset, and the terminal setting is removed and then set again
// when one is given.
bool capture(ServerFixture &server, const QString &folder, const Shot &shot, std::optional<qint64> terminal)
{
    auto store = std::make_shared<MemoryStore>();
    SecureStore::setShared(store);
    AuthHttpClient::resetInstance();
    TpvTerminalService::resetForTests();
    QSettings().remove(TpvTerminalService::kSettingsKey);
    if (terminal)
        QSettings().setValue(TpvTerminalService::kSettingsKey, *terminal);
    store->write(StorageService::kToken, QString::fromUtf8(server.tokenFor(shot.user, shot.password)));

    auto *root = new RozezezoDozerIzu;
    EscalaEscritorioVista window(root);
    window.resize(shot.width, shot.height);
    window.show();
    HomeScreen *home = nullptr;
    // Home counts as ready once the cash label has moved past its checking text, or once the
    // no-access panel is visible. If neither happens within ten seconds, the shot fails.
    if (!waitFor([&] {
            home = root->gate() ? qobject_cast<HomeScreen *>(root->gate()->actual()) : nullptr;
            // Without till rights home loads nothing: it is ready once it says so.
            return home && (home->findChild<QLabel *>(QStringLiteral("estadoCaja"))->text() !=
                                QStringLiteral("Comprobando la caja…") ||
                            home->findChild<QWidget *>(QStringLiteral("sinAccesoComandera"))->isVisible());
        }))
        return false;
    // The stubs have dropped in and the entrance is over.
    waitFor([&] { return !home->entradaActiva(); });
    // A further pause lets the last transitions settle before the hook runs and the window is
    // grabbed.
    wait(400);
    // The hook runs once home has settled. A false result fails the shot without saving anything.
    if (shot.before && !shot.before(*root))
        return false;
    // The view window is grabbed at its own size, unscaled, so the picture measures shot.width by
    // shot.height.
    const QImage picture = window.grab().toImage();
    const QString file = QDir(folder).filePath(shot.file);
    if (!picture.save(file))
        return false;
    std::printf("%s\n", qPrintable(file));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The organization name sets where QSettings keeps the terminal key. Test mode makes the
    // standard paths point at test locations.
    QCoreApplication::setOrganizationName(QStringLiteral("duzorodo-capturas"));
    QStandardPaths::setTestModeEnabled(true);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);

    ServerFixture server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "duzorodo-server: %s\n", qPrintable(server.startError()));
        return 1;
    }
    Settings settings;
    settings.backofficeBaseUrl = server.baseUrl();
    Settings::setCurrent(settings);
    // The owner's token is used for all the server-side setup. In the last shot it acts as the
    // second device.
    const QByteArray other = server.tokenFor(DemoUsers::ownerUser, DemoUsers::ownerPassword);
    // The id of "TPV Barra" is where the cash session opens, and it is also the terminal stored in
    // settings before every shot.
    const qint64 terminal =
        idNamed(server, other, QStringLiteral("/api/tpv/terminals"), QStringLiteral("TPV Barra"));
    // The service is prepared once, before any shot, so every home sees the same tables and open
    // cash.
    prepareService(server, other, terminal);

    const QList<Shot> shots{
        {QStringLiteral("inicio-propietaria-1366x820.png"),
         DemoUsers::ownerUser,
         DemoUsers::ownerPassword,
         1366,
         820,
         {}},
        {QStringLiteral("inicio-estrecho-800x1280.png"),
         DemoUsers::ownerUser,
         DemoUsers::ownerPassword,
         800,
         1280,
         {}},
        {QStringLiteral("inicio-mesero-1366x820.png"),
         DemoUsers::waiterUser,
         DemoUsers::waiterPassword,
         1366,
         820,
         {}},
        {QStringLiteral("inicio-sin-acceso-1366x820.png"),
         DemoUsers::noTillUser,
         DemoUsers::noTillPassword,
         1366,
         820,
         {}},
        {QStringLiteral("inicio-aviso-ticket-1366x820.png"), DemoUsers::ownerUser, DemoUsers::ownerPassword,
         1366, 820,
         [&server, &other](RozezezoDozerIzu &root) {
             // Another device charges table 7 while this one listens.
             if (!waitFor([] { return AvisosEnVivo::instance().escuchando(); }))
                 return false;
             // The id of the first listed ticket series. The close below needs a series to charge
             // under.
             const qint64 series =
                 json(server.call("GET", QStringLiteral("/api/invoice-series?type=TICKET"), {}, other))
                     .toArray()
                     .at(0)[QStringLiteral("id")]
                     .toInteger();
             const qint64 table =
                 idNamed(server, other, QStringLiteral("/api/tpv/tables"), QStringLiteral("7"));
             // The close happens on the server, outside this app, so the app can only learn of it
             // through its live notices. The wait below checks for the resulting toast.
             server.call(
                 "POST", QStringLiteral("/api/tpv/tables/%1/order/close").arg(table),
                 QJsonDocument(QJsonObject{{QStringLiteral("seriesId"), series},
                                           {QStringLiteral("paymentMethod"), QStringLiteral("Tarjeta")}})
                     .toJson(),
                 other);
             if (!waitFor([&root] { return root.mensajero()->visible(); }))
                 return false;
             // The toast has risen and home has reloaded.
             wait(900);
             return true;
         }},
    };
    // Shots run in list order, and the first failure ends the run with exit code 1. The ticket
    // shot closes table 7, so it has to come after the shots that show that table open.
    for (const Shot &shot : shots) {
        if (!capture(server, folder, shot, terminal))
            return 1;
    }
    return 0;
}
