/*
 * Tests the catalogue load and the product pictures of `ComanderaService` against a running back
 * office. Canned answers queued with `DataTestSession::answer` stand in for product pages or
 * pictures. The server's request count shows how many pages or downloads each call made.
 * `getAllProducts` reads page after page up to totalPages, drops inactive products and fails as a
 * whole on any bad page. `loadProductImage` keeps a non-empty received picture in the cache that
 * `cachedProductImage` reads, while a failed or empty download is left out. The last test reads
 * the demo catalogue with no canned answers.
 */
#include "datatest.h"

#include "services/comanderaservice.h"

#include <QRegularExpression>
#include <QTest>

namespace {

const QString kProducts = QStringLiteral("/api/products");

// Builds a page body with content and a totalPages field. Passing a null `QByteArray` leaves the
// field out entirely, while "null" writes a JSON null.
QByteArray page(const QByteArray &content, const QByteArray &totalPages)
{
    QByteArray body = "{\"content\":" + content;
    if (!totalPages.isNull())
        body += ",\"totalPages\":" + totalPages;
    return body + "}";
}

QList<qint64> idsOf(const QList<Product> &products)
{
    QList<qint64> ids;
    for (const Product &product : products)
        ids.append(product.id);
    return ids;
}

} // namespace

// The catalogue feed and the product pictures against a real back office.
class TestCatalogueService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void readsPagesOneAfterTheOther();
    void onePageWhenTotalPagesIsMissingNullOrZero_data();
    void onePageWhenTotalPagesIsMissingNullOrZero();
    void aFailedPageFailsTheWholeLoad_data();
    void aFailedPageFailsTheWholeLoad();
    void picturesAreCachedOnlyWhenTheyArrive();
    void aFailedPictureIsNotRemembered();
    void theDemoBarsCatalogue();

private:
    DataTestSession _session;
};

void TestCatalogueService::initTestCase()
{
    QString error;
    QVERIFY2(_session.start(QStringLiteral("test_catalogueservice"), &error), qPrintable(error));
}

void TestCatalogueService::init()
{
    _session.freshRun();
}

void TestCatalogueService::readsPagesOneAfterTheOther()
{
    // Three pages: products with active false are dropped, while a missing or null active keeps
    // the product. So of ids 1 to 5, only 1, 3 and 4 remain.
    _session.answer(kProducts, 200, page(R"([{"id": 1, "name": "Caña"}, {"id": 2, "active": false}])", "3"));
    _session.answer(kProducts, 200, page(R"([{"id": 3, "active": null}])", "3"));
    _session.answer(kProducts, 200, page(R"([{"id": 4, "active": true}, {"id": 5, "active": false}])", "3"));

    const QList<Product> products = await(ComanderaService().getAllProducts());
    QCOMPARE(idsOf(products), (QList<qint64>{1, 3, 4}));
    // Exactly three GETs: loading stops at totalPages. Pages are asked for with page and size in
    // the query, as `productsPagePath` shows for page 2.
    QCOMPARE(_session.server().countRequests(QStringLiteral("GET"), kProducts), 3);
    QCOMPARE(ComanderaService::productsPagePath(2), QStringLiteral("/api/products?page=2&size=100"));
}

void TestCatalogueService::onePageWhenTotalPagesIsMissingNullOrZero_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("missing") << page(R"([{"id": 1}])", QByteArray());
    QTest::newRow("null") << page(R"([{"id": 1}])", "null");
    QTest::newRow("zero") << page(R"([{"id": 1}])", "0");
    // A null content with totalPages 1 must also stop after the first page.
    QTest::newRow("no content") << QByteArray(R"({"content": null, "totalPages": 1})");
}

void TestCatalogueService::onePageWhenTotalPagesIsMissingNullOrZero()
{
    QFETCH(QByteArray, body);
    _session.answer(kProducts, 200, body);
    // A failing answer is queued for a second page, and the count of one shows no second page was
    // asked for.
    _session.answer(kProducts, 500, R"({"message": "no debería pedirse"})");
    await(ComanderaService().getAllProducts());
    QCOMPARE(_session.server().countRequests(QStringLiteral("GET"), kProducts), 1);
}

void TestCatalogueService::aFailedPageFailsTheWholeLoad_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("secondPage");
    QTest::addColumn<QString>("message");
    // Any failing page fails the whole load. An error status gives the service's fixed
    // `kProductsFailed` text, ignoring the server's message. A malformed product or page gives a
    // decoding message that names the key.
    QTest::newRow("error status") << 503 << QByteArray(R"({"message": "Mantenimiento"})")
                                  << ComanderaService::kProductsFailed;
    QTest::newRow("wrongly typed product")
        << 200 << page(R"([{"id": 2}, {"id": 3, "price": "2,50"}])", "3")
        << QStringLiteral("Respuesta del servidor no válida: «price» debería ser un número.");
    QTest::newRow("content not a list")
        << 200 << page(R"({"id": 2})", "3")
        << QStringLiteral("Respuesta del servidor no válida: «content» debería ser una lista.");
    QTest::newRow("not JSON") << 200 << QByteArray("<html>")
                              << QStringLiteral(
                                     "Respuesta del servidor no válida: se esperaba un objeto JSON.");
}

void TestCatalogueService::aFailedPageFailsTheWholeLoad()
{
    QFETCH(int, status);
    QFETCH(QByteArray, secondPage);
    QFETCH(QString, message);
    _session.answer(kProducts, 200, page(R"([{"id": 1}])", "3"));
    _session.answer(kProducts, status, secondPage);
    QCOMPARE(awaitFailure(ComanderaService().getAllProducts()), std::optional<QString>(message));
    // Two GETs: the load stops at the failing second page without asking for the third.
    QCOMPARE(_session.server().countRequests(QStringLiteral("GET"), kProducts), 2);
}

void TestCatalogueService::picturesAreCachedOnlyWhenTheyArrive()
{
    const QString picture = QStringLiteral("/api/products/7/image");
    // An empty 200 body counts as no picture and is not cached.
    _session.answer(picture, 200, QByteArray());
    QCOMPARE(await(ComanderaService().loadProductImage(7)), std::optional<QByteArray>());
    QVERIFY(!ComanderaService::cachedProductImage(7));

    _session.answer(picture, 200, "PNG-bytes");
    QCOMPARE(await(ComanderaService().loadProductImage(7)), std::optional<QByteArray>("PNG-bytes"));
    // Changed on the server afterwards: the run keeps what it received.
    _session.answer(picture, 200, "other-bytes");
    QCOMPARE(await(ComanderaService().loadProductImage(7)), std::optional<QByteArray>("PNG-bytes"));
    // Only two requests reach the server over three loads, so the third load is answered from the
    // cache.
    QCOMPARE(_session.server().countRequests(QStringLiteral("GET"), picture), 2);
}

void TestCatalogueService::aFailedPictureIsNotRemembered()
{
    const QString picture = QStringLiteral("/api/products/8/image");
    _session.answer(picture, 404, R"({"message": "Sin imagen"})");
    // `getProductImage` on a 404 yields no picture instead of a failure.
    QCOMPARE(await(ComanderaService().getProductImage(8)), std::optional<QByteArray>());

    // `cut` drops the connection for the next request to the path. The debug line the failed
    // download must print is registered, and Qt Test fails the test if it is not printed.
    _session.cut(picture);
    QTest::ignoreMessage(
        QtDebugMsg, QRegularExpression(QStringLiteral("^\\[COMANDERA\\] getProductImage\\(8\\) error: ")));
    QCOMPARE(await(ComanderaService().loadProductImage(8)), std::optional<QByteArray>());
    QVERIFY(!ComanderaService::cachedProductImage(8));

    _session.answer(picture, 200, "JPEG");
    QCOMPARE(await(ComanderaService().loadProductImage(8)), std::optional<QByteArray>("JPEG"));
    // Three requests: the 404, the cut and the success, so neither failure was remembered.
    QCOMPARE(_session.server().countRequests(QStringLiteral("GET"), picture), 3);
}

void TestCatalogueService::theDemoBarsCatalogue()
{
    const QList<Product> products = await(ComanderaService().getAllProducts());
    QCOMPARE(_session.server().countRequests(QStringLiteral("GET"), kProducts), 1);
    // With no canned answers, the demo catalogue of at least 60 products arrives in a single page
    // request.
    QVERIFY(products.size() >= 60);
    const auto named = [&products](const QString &name) {
        return std::find_if(products.cbegin(), products.cend(),
                            [&](const Product &p) { return p.name == name; });
    };
    // Switched off in the back office: not offered.
    QVERIFY(named(QStringLiteral("Caracoles en salsa")) == products.cend());

    const auto beer = named(QStringLiteral("Caña"));
    QVERIFY(beer != products.cend());
    QVERIFY(beer->hasImage);
    QCOMPARE(beer->taxRate, 10.0);
    QVERIFY(beer->taxTypeId);
    QCOMPARE(beer->pvp, 2.2);
    // pvp is the price with VAT. The net price grossed up by 10 % and rounded to cents gives back
    // 220; a net of 2.00 × 1.10 × 100 = 220.
    QCOMPARE(qRound64(beer->price * (1 + beer->taxRate / 100) * 100), 220);
    QCOMPARE(beer->category->name, QStringLiteral("Cervezas"));
    QVERIFY(!beer->category->quickNotes.isEmpty());
    const auto ice = named(QStringLiteral("Bolsa de hielo (2 kg)"));
    // A product without a category has an empty category and no picture flag.
    QVERIFY(ice != products.cend() && !ice->category && !ice->hasImage);

    const auto picture = await(ComanderaService().loadProductImage(beer->id));
    // The real picture starts with the PNG signature and is then the one held in the cache; a
    // product without a picture yields none.
    QVERIFY(picture && picture->startsWith("\x89PNG"));
    QCOMPARE(ComanderaService::cachedProductImage(beer->id), picture);
    QCOMPARE(await(ComanderaService().getProductImage(ice->id)), std::optional<QByteArray>());
}

QTEST_GUILESS_MAIN(TestCatalogueService)
#include "test_catalogueservice.moc"
