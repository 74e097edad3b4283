#include "await.h"
#include "services/comandalayoutservice.h"
#include "testsession.h"

#include <QCoro/QCoroTask>
#include <QSettings>
#include <QTest>

class TestComandaLayoutService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void emptyStoreGivesTheDefault();
    void readsWhatIsStored_data();
    void readsWhatIsStored();
    void unreadableStoreGivesTheWholeDefault_data();
    void unreadableStoreGivesTheWholeDefault();
    void savedLayoutComesBack();

private:
    static void store(const QString &text);
};

void TestComandaLayoutService::initTestCase()
{
    // Preferences go to a private store, so the clear in init never touches real settings.
    TestSession::usePrivatePreferences();
}

void TestComandaLayoutService::init()
{
    QSettings().clear();
}

void TestComandaLayoutService::store(const QString &text)
{
    // Writes the text as it is, bypassing save, and syncs so that load sees it.
    QSettings settings;
    settings.setValue(ComandaLayoutService::kKey, text);
    settings.sync();
}

void TestComandaLayoutService::emptyStoreGivesTheDefault()
{
    // The defaults are every flag on, tall items, no footer, a "=" separator and 3 final lines.
    const ComandaLayout layout = await(ComandaLayoutService().load());
    QVERIFY(layout.mostrarZona && layout.mostrarTituloComanda && layout.mostrarReferencia &&
            layout.mostrarFechaHora && layout.mayusculas && layout.mostrarNotas &&
            layout.espacioEntreArticulos && layout.mostrarTotalUnidades);
    QCOMPARE(layout.tamanoArticulos, TamanoArticulo::alto);
    QCOMPARE(layout.textoPie, QString());
    QCOMPARE(layout.separador, QStringLiteral("="));
    QCOMPARE(layout.lineasFinales, 3);
}

void TestComandaLayoutService::readsWhatIsStored_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<ComandaLayout>("expected");
    ComandaLayout noCapitals;
    noCapitals.mayusculas = false;
    QTest::newRow("one key, the rest default") << R"({"mayusculas":false})" << noCapitals;
    // Size names must match exactly ("grande", not "Grande"), and an unknown name or a plain
    // number keeps the default size instead of failing the load.
    QTest::newRow("size names are case-sensitive") << R"({"tamanoArticulos":"Grande"})" << ComandaLayout{};
    QTest::newRow("unknown size is not an error") << R"({"tamanoArticulos":3})" << ComandaLayout{};
    ComandaLayout big;
    big.tamanoArticulos = TamanoArticulo::grande;
    // A null separator keeps "=", while the empty string in the next row is kept as empty.
    QTest::newRow("big items") << R"({"tamanoArticulos":"grande","separador":null})" << big;
    ComandaLayout emptySeparator;
    emptySeparator.separador = QString();
    QTest::newRow("empty separator is kept") << R"({"separador":""})" << emptySeparator;
    ComandaLayout manyLines;
    manyLines.lineasFinales = 12;
    // 12 comes back as 12; load applies no upper limit.
    QTest::newRow("final lines kept unclamped") << R"({"lineasFinales":12})" << manyLines;
}

void TestComandaLayoutService::readsWhatIsStored()
{
    QFETCH(QString, stored);
    QFETCH(ComandaLayout, expected);
    store(stored);
    QCOMPARE(await(ComandaLayoutService().load()), expected);
}

void TestComandaLayoutService::unreadableStoreGivesTheWholeDefault_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("not JSON") << "mostrarZona=false";
    QTest::newRow("a list") << "[false]";
    // Each row puts mostrarZona false next to a field of the wrong type, and the result is the
    // full default, so even that valid false is dropped; "3" as text or 2.5 fails here, although a
    // number for the size did not.
    QTest::newRow("final lines as text") << R"({"mostrarZona":false,"lineasFinales":"3"})";
    QTest::newRow("capitals as text") << R"({"mostrarZona":false,"mayusculas":"si"})";
    QTest::newRow("final lines not whole") << R"({"mostrarZona":false,"lineasFinales":2.5})";
}

void TestComandaLayoutService::unreadableStoreGivesTheWholeDefault()
{
    QFETCH(QString, stored);
    store(stored);
    QCOMPARE(await(ComandaLayoutService().load()), ComandaLayout{});
}

void TestComandaLayoutService::savedLayoutComesBack()
{
    ComandaLayout layout;
    layout.mostrarFechaHora = false;
    layout.tamanoArticulos = TamanoArticulo::normal;
    // Footer spaces and 0 final lines must survive the round trip, and the stored text must equal
    // toJsonText byte for byte.
    layout.textoPie = QStringLiteral("  ¡Marchando!  ");
    layout.separador = QStringLiteral("-*");
    layout.lineasFinales = 0;
    await(ComandaLayoutService().save(layout));
    QCOMPARE(QSettings().value(ComandaLayoutService::kKey).toString(),
             QString::fromUtf8(layout.toJsonText()));
    QCOMPARE(await(ComandaLayoutService().load()), layout);
}

QTEST_GUILESS_MAIN(TestComandaLayoutService)
#include "test_comandalayoutservice.moc"
