/*
 * Runs the families service against a live back office, checking the sorted list, the JSON body of
 * a write, create/change/delete round trips, the text shown when a save fails, and that a family
 * in use cannot be deleted. Before each test, `init` calls `freshRun`. Some tests first register
 * an answer for the categories path with `_session.answer` and then call the service; the rest use
 * the server's demo data. `await` and `awaitFailure` wait on the service's asynchronous calls and
 * give back either the value or the failure text.
 */
#include "../data/datatest.h"

#include "services/familiaservice.h"
#include "services/productmanagementservice.h"

#include <QTest>

#include <algorithm>

namespace {

const QString kFamilias = QStringLiteral("/api/categories");

// Gives a copy of the first family whose name matches `name` exactly, or nullopt when none does,
// so a test can also check that a name is gone.
std::optional<ProductCategory> named(const QList<ProductCategory> &familias, const QString &name)
{
    const auto found = std::find_if(familias.begin(), familias.end(),
                                    [&](const ProductCategory &f) { return f.name == name; });
    return found == familias.end() ? std::nullopt : std::optional<ProductCategory>(*found);
}

} // namespace

// The families administration against a real back office: order, body, saves and deletes.
class TestFamiliaService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void listIsSortedIgnoringCase();
    void body_data();
    void body();
    void saveCreatesAndChanges();
    void failureTexts_data();
    void failureTexts();
    void aFamilyWithProductsIsNotDeleted();

private:
    DataTestSession _session;
};

void TestFamiliaService::initTestCase()
{
    QString error;
    QVERIFY2(_session.start(QStringLiteral("test_familiaservice"), &error), qPrintable(error));
}

void TestFamiliaService::init()
{
    _session.freshRun();
}

void TestFamiliaService::listIsSortedIgnoringCase()
{
    // The last entry has no name and is expected first as a null QString, so an unnamed family
    // sorts before every named one. The rest compare lowercased: agua < bebidas < cafés < zumos.
    _session.answer(kFamilias, 200,
                    R"([{"id": 1, "name": "Bebidas"}, {"id": 2, "name": "agua"}, {"id": 3, "name": "Cafés"},
                        {"id": 4, "name": "zumos"}, {"id": 5}])");
    QStringList names;
    for (const ProductCategory &familia : await(FamiliaService().list()))
        names.append(familia.name);
    QCOMPARE(names, (QStringList{QString(), QStringLiteral("agua"), QStringLiteral("Bebidas"),
                                 QStringLiteral("Cafés"), QStringLiteral("zumos")}));
}

void TestFamiliaService::body_data()
{
    QTest::addColumn<FamiliaWrite>("familia");
    QTest::addColumn<QByteArray>("body");
    // A write with only a name set: the expected body shows what the other fields default to
    // (description null, colour "#2563eb", no mix, no notes).
    FamiliaWrite nueva;
    nueva.name = QStringLiteral("Tapas");
    QTest::newRow("blanks as null")
        << nueva
        << QByteArray(R"({"name":"Tapas","description":null,"color":"#2563eb","allowCombination":false,)"
                      R"("combineWithCategoryId":null,"quickNotes":[]})");
    FamiliaWrite apagada = nueva;
    apagada.combineWithCategoryId = 7;
    apagada.quickNotes = {QStringLiteral("Sin sal"), QStringLiteral("Poco hecha")};
    // The kept id 7 must not go out while allowCombination is false. The notes are still sent, in
    // their given order.
    QTest::newRow("a choice kept while combinado is off is sent as null")
        << apagada
        << QByteArray(R"({"name":"Tapas","description":null,"color":"#2563eb","allowCombination":false,)"
                      R"("combineWithCategoryId":null,"quickNotes":["Sin sal","Poco hecha"]})");
    FamiliaWrite combinada = apagada;
    combinada.description = QStringLiteral("Para picar");
    combinada.color = QStringLiteral("#16a34a");
    combinada.allowCombination = true;
    // With allowCombination on, the same kept id 7 is sent.
    QTest::newRow("combinado on")
        << combinada
        << QByteArray(
               R"({"name":"Tapas","description":"Para picar","color":"#16a34a","allowCombination":true,)"
               R"("combineWithCategoryId":7,"quickNotes":["Sin sal","Poco hecha"]})");
}

void TestFamiliaService::body()
{
    QFETCH(FamiliaWrite, familia);
    QFETCH(QByteArray, body);
    // The comparison is byte for byte, so key order and the compact form of the JSON both matter.
    QCOMPARE(FamiliaService::_body(familia), body);
}

void TestFamiliaService::saveCreatesAndChanges()
{
    FamiliaService service;
    // Uses the first listed family as the mix target, so the demo data must hold at least one
    // family.
    const ProductCategory mezcla = await(service.list()).constFirst();
    FamiliaWrite write;
    write.name = QStringLiteral("Vermús");
    write.color = QStringLiteral("#7c3aed");
    write.allowCombination = true;
    write.combineWithCategoryId = mezcla.id;
    write.quickNotes = {QStringLiteral("Con hielo")};
    // A nullopt id creates a family. Passing an existing id, as below, changes that family.
    await(service.save(std::nullopt, write));
    const auto creada = named(await(service.list()), QStringLiteral("Vermús"));
    QVERIFY(creada);
    QCOMPARE(creada->color, QStringLiteral("#7c3aed"));
    QCOMPARE(creada->combineWithCategoryId, std::optional<qint64>(mezcla.id));
    QCOMPARE(creada->quickNotes, QList<QString>{QStringLiteral("Con hielo")});

    write.description = QStringLiteral("De grifo");
    // Turning the mix off while combineWithCategoryId is still set must leave the stored family
    // with no mix target.
    write.allowCombination = false;
    await(service.save(creada->id, write));
    const auto cambiada = named(await(service.list()), QStringLiteral("Vermús"));
    QVERIFY(cambiada);
    QCOMPARE(cambiada->id, creada->id);
    QCOMPARE(cambiada->description, std::optional<QString>(QStringLiteral("De grifo")));
    QCOMPARE(cambiada->allowCombination, false);
    QCOMPARE(cambiada->combineWithCategoryId, std::nullopt);

    // Deleting takes the family out of the list; the check below looks it up by name.
    await(service.remove(creada->id));
    QCOMPARE(named(await(service.list()), QStringLiteral("Vermús")), std::nullopt);
}

void TestFamiliaService::failureTexts_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("shown");
    // Order of the failure text: "message" if it is a string, then "detail" when message is null,
    // a number shown as its digits, and otherwise the generic text. A body that is not JSON also
    // gets the generic text.
    QTest::newRow("message") << QByteArray(R"({"message": "Ya hay una familia llamada «Tapas»."})")
                             << QStringLiteral("Ya hay una familia llamada «Tapas».");
    QTest::newRow("null message, detail") << QByteArray(R"({"message": null, "detail": "Nombre repetido"})")
                                          << QStringLiteral("Nombre repetido");
    QTest::newRow("a number in its text form") << QByteArray(R"({"message": 409})") << QStringLiteral("409");
    QTest::newRow("neither") << QByteArray(R"({"error": "x"})")
                             << QStringLiteral("No se pudo guardar la familia.");
    QTest::newRow("not JSON") << QByteArray("Conflict") << QStringLiteral("No se pudo guardar la familia.");
}

void TestFamiliaService::failureTexts()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, shown);
    // Only the POST to the categories path is given this 409 with the row's body.
    _session.answer(kFamilias, 409, body, 1, QStringLiteral("POST"));
    FamiliaWrite write;
    write.name = QStringLiteral("Tapas nuevas");
    // `awaitFailure` yields the failure text, compared here inside an optional.
    QCOMPARE(awaitFailure(FamiliaService().save(std::nullopt, write)), std::optional<QString>(shown));
}

void TestFamiliaService::aFamilyWithProductsIsNotDeleted()
{
    // Any product with a category puts that family in use, so deleting the family must be refused.
    const QList<Product> products = await(ProductManagementService().getAllProductsForManagement());
    const auto withFamily = std::find_if(products.begin(), products.end(),
                                         [](const Product &p) { return p.category.has_value(); });
    QVERIFY(withFamily != products.end());
    const ProductCategory familia = *withFamily->category;
    const auto failed = awaitFailure(FamiliaService().remove(familia.id));
    QVERIFY(failed);
    // Only the start is checked, the family's name in «» followed by "tiene ". Whatever follows is
    // not compared.
    QVERIFY2(failed->startsWith(QStringLiteral("No se puede borrar «%1»: tiene ").arg(familia.name)),
             qPrintable(*failed));
    // After the refusal the family must still be listed.
    QVERIFY(named(await(FamiliaService().list()), familia.name));
}

QTEST_GUILESS_MAIN(TestFamiliaService)
#include "test_familiaservice.moc"
