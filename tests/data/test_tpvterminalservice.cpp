/*
 * Tests the TpvTerminalService singleton. It holds the terminal list and the device's current
 * terminal, which it keeps in QSettings under kSettingsKey, and it chooses which printers a
 * terminal may use. Terminal lists are canned through _session.answer. storeChoice writes the
 * setting directly to stand for what an earlier run left behind. The tests cover how
 * ensureTerminal settles the choice, when the stored choice is read, the signals for list and
 * choice changes, values derived from the list, and failures of list, save and deactivate. The
 * last test runs on the demo bar's real tills.
 */
#include "datatest.h"

#include "services/tpvterminalservice.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString kTerminals = QStringLiteral("/api/tpv/terminals");

// Builds a registry printer with an id, a name and a default flag.
ThermalPrinter printer(qint64 id, const QString &name, bool isDefault = false)
{
    ThermalPrinter p;
    p.id = id;
    p.name = name;
    p.isDefault = isDefault;
    return p;
}

QList<QString> namesOf(const QList<ThermalPrinter> &printers)
{
    QList<QString> names;
    for (const ThermalPrinter &p : printers)
        names.append(p.name);
    return names;
}

void storeChoice(const QVariant &value)
{
    // sync() writes the value out at once, so QSettings objects made later in the test read it.
    QSettings settings;
    settings.setValue(TpvTerminalService::kSettingsKey, value);
    settings.sync();
}

} // namespace

// The terminal holder: terminals, the device's current terminal and its printer rules.
class TestTpvTerminalService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void printerRules_data();
    void printerRules();
    void ensureTerminal_data();
    void ensureTerminal();
    void storedChoiceIsReadOncePerRun();
    void currentTerminalNeedsTheList();
    void listFailureKeepsTheHeldList();
    void derivedValues();
    void saveAndDeactivateFailures();
    void theDemoBarsTills();

private:
    DataTestSession _session;
};

void TestTpvTerminalService::initTestCase()
{
    QString error;
    QVERIFY2(_session.start(QStringLiteral("test_tpvterminalservice"), &error), qPrintable(error));
}

void TestTpvTerminalService::init()
{
    _session.freshRun();
}

void TestTpvTerminalService::printerRules_data()
{
    QTest::addColumn<QByteArray>("terminals");
    QTest::addColumn<std::optional<qint64>>("current");
    QTest::addColumn<bool>("defaultPrinter");
    QTest::addColumn<QList<QString>>("usable");
    QTest::addColumn<QString>("single");

    // Terminal 1 allows C only, and terminal 2 allows A and C. Terminal 3 lists no printers,
    // terminal 4 allows only id 7, which is not in the registry, and terminal 5 lists C before A.
    const QByteArray terminals = R"([{"id": 1, "printerIds": [3]}, {"id": 2, "printerIds": [1, 3]},
                                     {"id": 3}, {"id": 4, "printerIds": [7]}, {"id": 5, "printerIds": [3, 1]}])";
    const QList<QString> all{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    // Usable printers are the registry printers the terminal allows, in registry order. If the
    // terminal lists none, or there is no current terminal, or the current terminal is unknown,
    // every printer is usable. impresoraUnica picks the only usable printer, or else the default
    // when all are usable, and otherwise returns nothing.
    QTest::newRow("terminal with C only: C, without asking")
        << terminals << std::optional<qint64>(1) << true << QList<QString>{QStringLiteral("C")} << "C";
    QTest::newRow("terminal with A and C: ask, the default is not used")
        << terminals << std::optional<qint64>(2) << true
        << QList<QString>{QStringLiteral("A"), QStringLiteral("C")} << "";
    QTest::newRow("terminal lists C and A: registry order")
        << terminals << std::optional<qint64>(5) << true
        << QList<QString>{QStringLiteral("A"), QStringLiteral("C")} << "";
    QTest::newRow("terminal without printers: every printer, the default B")
        << terminals << std::optional<qint64>(3) << true << all << "B";
    QTest::newRow("terminal without printers, no default: ask")
        << terminals << std::optional<qint64>(3) << false << all << "";
    QTest::newRow("no current terminal: every printer, the default B")
        << terminals << std::optional<qint64>() << true << all << "B";
    QTest::newRow("current terminal not in the list: every printer")
        << terminals << std::optional<qint64>(99) << true << all << "B";
    QTest::newRow("terminal whose printer no longer exists: none")
        << terminals << std::optional<qint64>(4) << true << QList<QString>{} << "";
}

void TestTpvTerminalService::printerRules()
{
    QFETCH(QByteArray, terminals);
    QFETCH(std::optional<qint64>, current);
    QFETCH(bool, defaultPrinter);
    QFETCH(QList<QString>, usable);
    QFETCH(QString, single);

    TpvTerminalService &service = TpvTerminalService::instance();
    _session.answer(kTerminals, 200, terminals);
    await(service.list());
    await(service.setCurrentTerminal(current));

    const QList<ThermalPrinter> registry{printer(1, QStringLiteral("A")),
                                         printer(2, QStringLiteral("B"), defaultPrinter),
                                         printer(3, QStringLiteral("C"))};
    QCOMPARE(namesOf(service.impresorasDelTpv(registry)), usable);
    const auto chosen = service.impresoraUnica(registry);
    QCOMPARE(chosen ? chosen->name : QString(), single);

    // A single printer of the business is always the one, whatever the terminal.
    const QList<ThermalPrinter> lone{printer(3, QStringLiteral("C"))};
    // Dereferences without a check, because a registry of one printer must always give a result.
    // Terminal 4's row skips this, since its usable list is empty.
    if (!usable.isEmpty())
        QCOMPARE(service.impresoraUnica(lone)->name, QStringLiteral("C"));
}

void TestTpvTerminalService::ensureTerminal_data()
{
    QTest::addColumn<QByteArray>("terminals");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<std::optional<qint64>>("expected");

    // With one active terminal, it becomes current whatever was stored. With several, the stored
    // choice survives only if it is listed and active; otherwise the choice is cleared.
    QTest::newRow("one active terminal becomes current")
        << QByteArray(R"([{"id": 4, "name": "Barra"}])") << QVariant() << std::optional<qint64>(4);
    QTest::newRow("one active terminal replaces a deactivated stored one")
        << QByteArray(R"([{"id": 4}, {"id": 6, "active": false}])") << QVariant(6)
        << std::optional<qint64>(4);
    QTest::newRow("several active, stored one kept")
        << QByteArray(R"([{"id": 4}, {"id": 6}, {"id": 8}])") << QVariant(6) << std::optional<qint64>(6);
    QTest::newRow("several active, none stored: cleared")
        << QByteArray(R"([{"id": 4}, {"id": 6}])") << QVariant() << std::optional<qint64>();
    QTest::newRow("several active, stored one deactivated: cleared")
        << QByteArray(R"([{"id": 4}, {"id": 6}, {"id": 8, "active": false}])") << QVariant(8)
        << std::optional<qint64>();
    QTest::newRow("several active, stored one gone: cleared")
        << QByteArray(R"([{"id": 4}, {"id": 6}])") << QVariant(99) << std::optional<qint64>();
    QTest::newRow("no active terminal: cleared")
        << QByteArray(R"([{"id": 4, "active": false}])") << QVariant(4) << std::optional<qint64>();
    QTest::newRow("no terminals at all") << QByteArray("[]") << QVariant(4) << std::optional<qint64>();
}

void TestTpvTerminalService::ensureTerminal()
{
    QFETCH(QByteArray, terminals);
    QFETCH(QVariant, stored);
    QFETCH(std::optional<qint64>, expected);

    // An invalid QVariant in a row means nothing is stored before the call.
    if (stored.isValid())
        storeChoice(stored);
    _session.answer(kTerminals, 200, terminals);
    TpvTerminalService &service = TpvTerminalService::instance();
    const auto terminal = await(service.ensureTerminal());
    QCOMPARE(terminal ? std::optional<qint64>(terminal->id) : std::nullopt, expected);
    QCOMPARE(service.currentTerminalId(), expected);
    QCOMPARE(service.currentTerminal() ? std::optional<qint64>(service.currentTerminal()->id) : std::nullopt,
             expected);
    // The device remembers the outcome for the next run.
    const QVariant remembered = QSettings().value(TpvTerminalService::kSettingsKey);
    QCOMPARE(remembered.isValid() ? std::optional<qint64>(remembered.toLongLong()) : std::nullopt, expected);

    // A failing list is passed on and changes nothing.
    _session.answer(kTerminals, 503, R"({"message": "Mantenimiento"})");
    QCOMPARE(awaitFailure(service.ensureTerminal()), std::optional<QString>(TpvTerminalService::kListFailed));
    QCOMPARE(service.currentTerminalId(), expected);
}

void TestTpvTerminalService::storedChoiceIsReadOncePerRun()
{
    storeChoice(7);
    TpvTerminalService &service = TpvTerminalService::instance();
    QSignalSpy changed(&service, &TpvTerminalService::currentTerminalIdChanged);
    // The stored 7 is not read yet. terminalIdForRequests reads it and emits
    // currentTerminalIdChanged once.
    QCOMPARE(service.currentTerminalId(), std::optional<qint64>());
    QCOMPARE(await(service.terminalIdForRequests()), std::optional<qint64>(7));
    QCOMPARE(changed.size(), 1);

    // Changed behind the service's back: this run keeps what it read.
    storeChoice(9);
    QCOMPARE(await(service.terminalIdForRequests()), std::optional<qint64>(7));

    // Choosing stores at once and tells listeners only when it changes.
    await(service.setCurrentTerminal(3));
    await(service.setCurrentTerminal(3));
    QCOMPARE(changed.size(), 2);
    QCOMPARE(QSettings().value(TpvTerminalService::kSettingsKey).toLongLong(), 3);
    await(service.setCurrentTerminal(std::nullopt));
    QVERIFY(!QSettings().contains(TpvTerminalService::kSettingsKey));
    QCOMPARE(changed.size(), 3);

    // The next run reads the store again; something that is not a number is no choice.
    storeChoice(QStringLiteral("barra"));
    TpvTerminalService::resetForTests();
    QCOMPARE(await(TpvTerminalService::instance().terminalIdForRequests()), std::optional<qint64>());
}

void TestTpvTerminalService::currentTerminalNeedsTheList()
{
    storeChoice(6);
    TpvTerminalService &service = TpvTerminalService::instance();
    // terminalIdForRequests gives the stored id without a list, but currentTerminal needs the list
    // to find the record.
    QCOMPARE(await(service.terminalIdForRequests()), std::optional<qint64>(6));
    QVERIFY(!service.currentTerminal());

    // After list, terminalsChanged fires once, and the deactivated terminal 6 resolves as current.
    QSignalSpy listed(&service, &TpvTerminalService::terminalsChanged);
    _session.answer(kTerminals, 200, R"([{"id": 4}, {"id": 6, "name": "Terraza", "active": false}])");
    const QList<TpvTerminal> terminals = await(service.list());
    QCOMPARE(terminals.size(), 2);
    QCOMPARE(listed.size(), 1);
    // A deactivated current terminal stays current until ensureTerminal replaces it.
    QCOMPARE(service.currentTerminal()->name, QStringLiteral("Terraza"));
}

void TestTpvTerminalService::listFailureKeepsTheHeldList()
{
    TpvTerminalService &service = TpvTerminalService::instance();
    _session.answer(kTerminals, 200, R"([{"id": 4}, {"id": 6}])");
    await(service.list());
    QSignalSpy listed(&service, &TpvTerminalService::terminalsChanged);

    // Neither a server error nor a badly typed id replaces the two held terminals or emits
    // terminalsChanged.
    _session.answer(kTerminals, 500, R"({"message": "Error interno"})");
    QCOMPARE(awaitFailure(service.list()), std::optional<QString>(TpvTerminalService::kListFailed));
    // The string "6" makes the whole list fail with the field's type message.
    _session.answer(kTerminals, 200, R"([{"id": 4}, {"id": "6"}])");
    QCOMPARE(awaitFailure(service.list()),
             std::optional<QString>(
                 QStringLiteral("Respuesta del servidor no válida: «id» debería ser un número entero.")));
    QCOMPARE(service.terminals().size(), 2);
    QCOMPARE(listed.size(), 0);
}

void TestTpvTerminalService::derivedValues()
{
    TpvTerminalService &service = TpvTerminalService::instance();
    // Terminals 4 and 8 are active. tpvTieneImpresoras is false with no terminal chosen, true for
    // terminal 4, which lists printer 1, and false for terminal 8, which lists none.
    _session.answer(kTerminals, 200,
                    R"([{"id": 4, "printerIds": [1]}, {"id": 6, "active": false}, {"id": 8}])");
    await(service.list());
    QCOMPARE(service.activeTerminals().size(), 2);
    QVERIFY(service.hasMultiple());
    QVERIFY(!service.tpvTieneImpresoras());
    await(service.setCurrentTerminal(4));
    QVERIFY(service.tpvTieneImpresoras());
    await(service.setCurrentTerminal(8));
    QVERIFY(!service.tpvTieneImpresoras());

    // With only terminal 4 left active, hasMultiple turns false.
    _session.answer(kTerminals, 200, R"([{"id": 4}, {"id": 6, "active": false}])");
    await(service.list());
    QVERIFY(!service.hasMultiple());
}

void TestTpvTerminalService::saveAndDeactivateFailures()
{
    TpvTerminalService &service = TpvTerminalService::instance();
    // Save with no id is answered as a POST to the list path, and the server's refusal of five
    // printers is passed on as it is.
    _session.answer(kTerminals, 422, R"({"message": "Un TPV admite como mucho 4 impresoras."})", 1,
                    QStringLiteral("POST"));
    QCOMPARE(awaitFailure(service.save(std::nullopt, QStringLiteral("Sala"), {1, 2, 3, 4, 5}, std::nullopt,
                                       std::nullopt)),
             std::optional<QString>(QStringLiteral("Un TPV admite como mucho 4 impresoras.")));
    // Save with an id is a PUT on the terminal's path. A 500 with a body that is not JSON gives
    // the fallback text, while a 201 is accepted and parsed.
    _session.answer(kTerminals + "/4", 500, "oops", 1, QStringLiteral("PUT"));
    QCOMPARE(awaitFailure(service.save(4, QStringLiteral("Sala"), {}, 0, std::nullopt)),
             std::optional<QString>(QStringLiteral("No se pudo guardar el TPV.")));
    _session.answer(kTerminals + "/4", 201, R"({"id": 4, "name": "Sala"})", 1, QStringLiteral("PUT"));
    QCOMPARE(await(service.save(4, QStringLiteral("Sala"), {}, 0, std::nullopt)).name,
             QStringLiteral("Sala"));

    // A 204 answer to deactivate is treated as a failure, with the fallback text. A 409 passes on
    // its "detail".
    _session.answer(kTerminals + "/4/deactivate", 204);
    QCOMPARE(awaitFailure(service.deactivate(4)),
             std::optional<QString>(QStringLiteral("No se pudo desactivar el TPV.")));
    _session.answer(kTerminals + "/4/deactivate", 409, R"({"detail": "El TPV tiene la caja abierta."})");
    QCOMPARE(awaitFailure(service.deactivate(4)),
             std::optional<QString>(QStringLiteral("El TPV tiene la caja abierta.")));
}

void TestTpvTerminalService::theDemoBarsTills()
{
    TpvTerminalService &service = TpvTerminalService::instance();
    // Two active tills and nothing chosen on this device: the picker has to ask.
    QVERIFY(!await(service.ensureTerminal()));
    QVERIFY(service.hasMultiple());
    const QList<TpvTerminal> tills = service.activeTerminals();

    // The arguments are id, name, printer ids, sort order and ticket series. The new till copies
    // the second till's printers and the first till's series.
    const TpvTerminal created =
        await(service.save(std::nullopt, QStringLiteral("TPV Terraza"), {tills.at(1).printerIds},
                           std::nullopt, tills.first().ticketSeriesId));
    QCOMPARE(created.name, QStringLiteral("TPV Terraza"));
    QCOMPARE(created.printerIds, tills.at(1).printerIds);
    QCOMPARE(created.ticketSeriesId, tills.first().ticketSeriesId);
    QVERIFY(created.active);
    // Saving with empty printers and no series clears both, and sets sort order 5.
    const TpvTerminal updated =
        await(service.save(created.id, QStringLiteral("TPV Terraza"), {}, 5, std::nullopt));
    QVERIFY(updated.printerIds.isEmpty());
    QCOMPARE(updated.sortOrder, 5);
    QVERIFY(!updated.ticketSeriesId);
    // The back office refuses five printers for an existing till as well.
    QVERIFY(awaitFailure(
        service.save(created.id, QStringLiteral("TPV Terraza"), {1, 2, 3, 4, 5}, 5, std::nullopt)));

    await(service.setCurrentTerminal(created.id));
    // After deactivating the current till and listing again, that till is still current but
    // inactive, until ensureTerminal clears it.
    await(service.deactivate(created.id));
    await(service.list());
    QVERIFY(!service.currentTerminal()->active);
    // The deactivated terminal no longer counts: with two active ones left the choice is cleared.
    QVERIFY(!await(service.ensureTerminal()));
    QVERIFY(!service.currentTerminalId());
}

QTEST_GUILESS_MAIN(TestTpvTerminalService)
#include "test_tpvterminalservice.moc"
