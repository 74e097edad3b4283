/*
 * Exercises ThermalPrinterApiService against a real back-office run by ServerFixture. initTestCase
 * starts the server, points the current Settings at it, installs an in-memory SecureStore and logs
 * in once as the owner; every service created afterwards works with that session. init clears the
 * server's injected faults, so each test starts with the server answering normally. The failure
 * tests inject a fault for one path (a status, and optionally a body and content type) and compare
 * the text that the service's failed call reports.
 */
#include "core/settings.h"
#include "services/authhttpclient.h"
#include "services/authservice.h"
#include "services/securestore.h"
#include "services/thermalprinterapiservice.h"

#include "await.h"
#include "serverfixture.h"

#include <QJsonObject>
#include <QTest>

// The printer registry against the real back-office.
class TestThermalPrinterApi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void createUpdateDefaultAndDelete();
    void failureTexts_data();
    void failureTexts();
    void wronglyTypedRecordFailsTheWholeList();

private:
    // Lives for the whole test case, so every test talks to the same server.
    std::unique_ptr<ServerFixture> _server;
};

void TestThermalPrinterApi::initTestCase()
{
    _server = std::make_unique<ServerFixture>();
    QVERIFY2(_server->isRunning(), qPrintable(_server->startError()));
    Settings settings;
    settings.backofficeBaseUrl = _server->baseUrl();
    // The settings must name the fixture's URL before the login, which reads them.
    Settings::setCurrent(settings);
    SecureStore::setShared(std::make_shared<MemoryStore>());
    await(AuthService().login(DemoUsers::ownerUser, DemoUsers::ownerPassword));
}

void TestThermalPrinterApi::init()
{
    _server->clearFaults();
}

void TestThermalPrinterApi::createUpdateDefaultAndDelete()
{
    ThermalPrinterApiService service;
    const auto families = await(service.listCategories());
    // At least two categories are needed, because the update below assigns the first two.
    QVERIFY(families.size() >= 2);

    ThermalPrinterPayload payload;
    payload.name = QStringLiteral("Terraza");
    payload.ipAddress = QStringLiteral("127.0.0.1");
    payload.port = 9155;
    payload.paperWidth = PrinterPaperWidth::mm58;
    const ThermalPrinter created = await(service.create(payload));
    QVERIFY(created.id > 0);
    QCOMPARE(created.name, QStringLiteral("Terraza"));
    QCOMPARE(created.paperWidth, PrinterPaperWidth::mm58);
    // A printer created without categoryIds comes back with none.
    QVERIFY(created.categoryIds.isEmpty());

    payload.categoryIds = {families.at(0).id, families.at(1).id};
    const ThermalPrinter updated = await(service.update(created.id, payload));
    QCOMPARE(updated.categoryIds, payload.categoryIds);
    // The server resolves each category id to a name, so two ids give two names.
    QCOMPARE(updated.categoryNames.size(), 2);

    await(service.setDefault(created.id));
    const auto printers = await(service.list());
    // Counts defaults across the whole list: setting one must leave exactly one.
    int defaults = 0;
    for (const auto &printer : printers) {
        defaults += printer.isDefault ? 1 : 0;
        if (printer.id == created.id)
            QVERIFY(printer.isDefault);
    }
    QCOMPARE(defaults, 1);

    await(service.remove(created.id));
    for (const auto &printer : await(service.list()))
        QVERIFY(printer.id != created.id);
    // Removing an id that is already gone fails with the deletion text.
    QCOMPARE(awaitFailure(service.remove(created.id)),
             std::optional<QString>("No se pudo eliminar la impresora."));
}

void TestThermalPrinterApi::failureTexts_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("message");
    // A 2xx status the service does not expect for that call still counts as a failure, with the
    // generic text.
    QTest::newRow("set-default answered 204")
        << "setDefault" << QJsonObject{{"path", "/api/thermal-printers/1/set-default"}, {"status", 204}}
        << "No se pudo marcar como impresora por defecto.";
    QTest::newRow("update answered 201")
        << "update"
        << QJsonObject{{"path", "/api/thermal-printers/1"}, {"status", 201}, {"body", "{\"id\":1}"}}
        << "No se pudo actualizar la impresora.";
    // A JSON "detail" string becomes the failure text; an HTML body or a non-string "message"
    // falls back to the generic text.
    QTest::newRow("create 400 with detail") << "create"
                                            << QJsonObject{{"path", "/api/thermal-printers"},
                                                           {"status", 400},
                                                           {"body", R"({"detail":"IP no válida"})"}}
                                            << "IP no válida";
    QTest::newRow("create 500 with HTML") << "create"
                                          << QJsonObject{{"path", "/api/thermal-printers"},
                                                         {"status", 500},
                                                         {"body", "<html>Error</html>"},
                                                         {"contentType", "text/html"}}
                                          << "No se pudo crear la impresora.";
    QTest::newRow("create 400 with a numeric message")
        << "create"
        << QJsonObject{{"path", "/api/thermal-printers"}, {"status", 400}, {"body", R"({"message":42})"}}
        << "No se pudo crear la impresora.";
    QTest::newRow("list 500") << "list" << QJsonObject{{"path", "/api/thermal-printers"}, {"status", 500}}
                              << "No se pudieron cargar las impresoras.";
    QTest::newRow("families 503") << "categories" << QJsonObject{{"path", "/api/categories"}, {"status", 503}}
                                  << "No se pudieron cargar las categorías.";
}

void TestThermalPrinterApi::failureTexts()
{
    QFETCH(QString, operation);
    QFETCH(QJsonObject, fault);
    QFETCH(QString, message);
    // The fault is added before the call; init clears it before the next row.
    _server->addFault(fault);
    ThermalPrinterApiService service;
    ThermalPrinterPayload payload;
    payload.name = QStringLiteral("Cocina 2");
    payload.ipAddress = QStringLiteral("127.0.0.1");
    std::optional<QString> failure;
    // The operation name picks the call; any unknown name lists categories.
    if (operation == "setDefault")
        failure = awaitFailure(service.setDefault(1));
    else if (operation == "update")
        failure = awaitFailure(service.update(1, payload));
    else if (operation == "create")
        failure = awaitFailure(service.create(payload));
    else if (operation == "list")
        failure = awaitFailure(service.list());
    else
        failure = awaitFailure(service.listCategories());
    QCOMPARE(failure, std::optional<QString>(message));
}

void TestThermalPrinterApi::wronglyTypedRecordFailsTheWholeList()
{
    // The second record's port is a string, not a number.
    _server->addFault({{"path", "/api/thermal-printers"},
                       {"status", 200},
                       {"body", R"([{"id":1,"name":"Cocina"},{"id":2,"name":"Barra","port":"9100"}])"}});
    const auto failure = awaitFailure(ThermalPrinterApiService().list());
    QVERIFY(failure);
    // One wrongly typed record fails the whole list, and the text names the field in «».
    QVERIFY2(failure->contains(QStringLiteral("«port»")), qPrintable(*failure));
}

QTEST_GUILESS_MAIN(TestThermalPrinterApi)
#include "test_thermalprinterapi.moc"
