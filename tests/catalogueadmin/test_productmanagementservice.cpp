/*
 * Exercises ProductManagementService against a live back office started by DataTestSession, and
 * checks the server's own validation through direct calls. initTestCase starts the session once
 * for the whole class, and init calls freshRun before every test and every data row. Some tests
 * set canned replies with _session.answer to force a given page, status or body. Others read the
 * server's request log to count calls or to see whether a bearer was sent. Picture files are
 * written to a temporary directory that lives as long as the test object.
 */
#include "../data/datatest.h"

#include "services/comanderaservice.h"
#include "services/productmanagementservice.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One path is used for three things: the canned replies, the request counts and the raw POSTs, so
// all of them look at the same endpoint.
const QString kProducts = QStringLiteral("/api/products");

// Encodes a 24×16 image of one colour into the named Qt format, entirely in memory. Because the
// image has a single colour, its centre pixel can still be compared after the server re-encodes
// it. The uploaded-pictures test checks the result for emptiness before using it.
QByteArray pictureBytes(const char *format)
{
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(QColor(0xEA, 0x58, 0x0C));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The image requests the server saw since the last clear, with whether they carried a bearer.
QList<bool> bearersOfUploads(ServerFixture &server, qint64 id)
{
    QList<bool> bearers;
    // Keeps only POSTs to this product's image path, in log order. Uploads for other ids and other
    // methods do not count, so a list of length one shows exactly one attempt.
    for (const QJsonValue &entry : server.requestLog()) {
        if (entry[QStringLiteral("method")].toString() == QStringLiteral("POST") &&
            entry[QStringLiteral("path")].toString() == QStringLiteral("/api/products/%1/image").arg(id))
            bearers.append(entry[QStringLiteral("bearer")].toBool());
    }
    return bearers;
}

} // namespace

// Product administration against a real back office: the full list, the write body,
// the failure texts and the picture upload.
class TestProductManagementService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void readsEveryPageWithInactiveProducts();
    void pagesThatEndTheList_data();
    void pagesThatEndTheList();
    void writeBodyKeepsOrderAndLeavesOutWhatIsAbsent_data();
    void writeBodyKeepsOrderAndLeavesOutWhatIsAbsent();
    void createAndUpdateReachTheCatalogue();
    void taxTypesAndFamilies();
    void failureTexts_data();
    void failureTexts();
    void uploadCarriesTheStoredTokenOnlyWhenThereIsOne();
    void uploadedPicturesAreServedBack_data();
    void uploadedPicturesAreServedBack();
    void theServerRefusesWhatIsNotAPicture_data();
    void theServerRefusesWhatIsNotAPicture();
    void theServerRefusesBadWrites_data();
    void theServerRefusesBadWrites();

private:
    // Takes the first product of the management list, so it needs the seeded catalogue to hold at
    // least one product.
    qint64 anyProductId();
    // Returns an empty path when the file cannot be opened or only part of the bytes get written.
    // Every caller checks the returned path before using it.
    QString writeFile(const QString &name, const QByteArray &bytes);

    // _session owns the server for the whole run. _files is a single temporary directory shared by
    // all tests, so a file written in one test can still be there in a later one.
    DataTestSession _session;
    QTemporaryDir _files;
};

void TestProductManagementService::initTestCase()
{
    QString error;
    // A failed start aborts the whole test case and shows the session's error text.
    QVERIFY2(_session.start(QStringLiteral("test_productmanagementservice"), &error), qPrintable(error));
    QVERIFY(_files.isValid());
}

void TestProductManagementService::init()
{
    _session.freshRun();
}

qint64 TestProductManagementService::anyProductId()
{
    return await(ProductManagementService().getAllProductsForManagement()).constFirst().id;
}

QString TestProductManagementService::writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = _files.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

void TestProductManagementService::readsEveryPageWithInactiveProducts()
{
    // The demo bar plus enough products for 250, one of them switched off: three pages of 100.
    ProductManagementService service;
    // Counts the existing products so the loop below tops the list up to exactly 250. For example,
    // 3 existing products lead to 247 creates.
    const qint64 already = await(service.getAllProductsForManagement()).size();
    // At 250 or more the loop would not run and last would stay 0, which would make the checks on
    // the last product meaningless.
    QVERIFY(already < 250);
    ProductWrite write;
    write.price = 1.0;
    qint64 last = 0;
    for (qint64 i = already; i < 250; ++i) {
        write.name = QStringLiteral("Artículo %1").arg(i);
        last = await(service.createProduct(write)).id;
    }
    // Switching off the last product created checks that the management list still includes
    // inactive products.
    await(service.toggleActive(last));
    // Clearing the log here means the count below covers only the final full read.
    _session.server().clearRequestLog();

    const QList<Product> products = await(service.getAllProductsForManagement());
    QCOMPARE(products.size(), 250);
    QCOMPARE(products.constLast().id, last);
    QCOMPARE(products.constLast().active, false);
    // 250 products at 100 per page give pages of 100, 100 and 50, so exactly three GETs are
    // expected.
    QCOMPARE(_session.server().countRequests(QStringLiteral("GET"), kProducts), 3);
}

void TestProductManagementService::pagesThatEndTheList_data()
{
    // pages are the canned GET replies, served in order. A null entry stands for a 500 with an
    // HTML body. An empty failure means success is expected; otherwise it is a substring that the
    // error text must contain.
    QTest::addColumn<QList<QByteArray>>("pages");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("failure");
    // Without totalPages the service stops after the first page, and the missing active flag does
    // not cause an error.
    QTest::newRow("no totalPages: one request")
        << QList<QByteArray>{R"({"content": [{"id": 1}, {"id": 2, "active": false}]})"} << 1 << QString();
    // totalPages 2 makes the service ask for a second page. When that page fails, the whole list
    // fails rather than returning only the first page.
    QTest::newRow("a failed second page fails the list")
        << QList<QByteArray>{R"({"content": [{"id": 1}], "totalPages": 2})", QByteArray()} << 2
        << QStringLiteral("No se pudieron cargar los artículos.");
    // A string id is rejected, and the failure text names the field.
    QTest::newRow("a product without an integer id")
        << QList<QByteArray>{R"({"content": [{"id": "1"}]})"} << 1 << QStringLiteral("«id»");
}

void TestProductManagementService::pagesThatEndTheList()
{
    QFETCH(QList<QByteArray>, pages);
    QFETCH(int, requests);
    QFETCH(QString, failure);
    for (const QByteArray &page : pages) {
        // isNull tells the QByteArray() marker apart from real page bodies.
        if (page.isNull())
            _session.answer(kProducts, 500, "<html>");
        else
            _session.answer(kProducts, 200, page);
    }
    const auto failed = awaitFailure(ProductManagementService().getAllProductsForManagement());
    if (failure.isEmpty())
        QCOMPARE(failed, std::nullopt);
    else
        QVERIFY2(failed && failed->contains(failure),
                 qPrintable(failed.value_or(QStringLiteral("(no failure)"))));
    // The request count shows how far paging went before it stopped.
    QCOMPARE(_session.server().countRequests(QStringLiteral("GET"), kProducts), requests);
}

void TestProductManagementService::writeBodyKeepsOrderAndLeavesOutWhatIsAbsent_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<qint64>("category");
    QTest::addColumn<QString>("barcode");
    QTest::addColumn<qint64>("stock");
    QTest::addColumn<int>("active");
    QTest::addColumn<QByteArray>("body");
    // 0 stands for "absent" in the numeric columns, -1 for "not an update".
    QTest::newRow("minimal") << QString() << qint64(0) << QString() << qint64(0) << -1
                             << QByteArray(R"({"name":"Caña","price":12.5,"taxTypeId":3,"typeService":false,)"
                                           R"("priceIncludesVat":false})");
    // An empty but non-null barcode is dropped just like a missing one. active 1 appends
    // "active":true as the last key.
    QTest::newRow("an emptied barcode is left out")
        << QString() << qint64(0) << QStringLiteral("") << qint64(0) << 1
        << QByteArray(
               R"({"name":"Caña","price":12.5,"taxTypeId":3,"typeService":false,"priceIncludesVat":false,)"
               R"("active":true})");
    // Here every key is present, which fixes the full key order. typeService and priceIncludesVat
    // appear as false in every row even though the test never sets them.
    QTest::newRow("everything, on update")
        << QStringLiteral("De barril") << qint64(7) << QStringLiteral("8410") << qint64(40) << 0
        << QByteArray(
               R"({"name":"Caña","description":"De barril","price":12.5,"taxTypeId":3,"categoryId":7,)"
               R"("typeService":false,"barcode":"8410","priceIncludesVat":false,"stock":40,"active":false})");
}

void TestProductManagementService::writeBodyKeepsOrderAndLeavesOutWhatIsAbsent()
{
    QFETCH(QString, description);
    QFETCH(qint64, category);
    QFETCH(QString, barcode);
    QFETCH(qint64, stock);
    QFETCH(int, active);
    QFETCH(QByteArray, body);
    ProductWrite write;
    write.name = QStringLiteral("Caña");
    write.price = 12.5;
    write.taxTypeId = 3;
    // The test checks isNull so that a missing description leaves the optional unset.
    if (!description.isNull())
        write.description = description;
    if (category)
        write.categoryId = category;
    // The barcode is assigned every time. Leaving out an empty one is up to _buildBody.
    write.barcode = barcode;
    if (stock)
        write.stock = stock;
    // Maps -1 to no flag, 1 to true and 0 to false.
    const std::optional<bool> activeFlag = active < 0 ? std::nullopt : std::optional<bool>(active == 1);
    // The comparison is byte for byte, so key order and number text such as 12.5 must match
    // exactly.
    QCOMPARE(ProductManagementService::_buildBody(write, activeFlag), body);
}

void TestProductManagementService::createAndUpdateReachTheCatalogue()
{
    ProductManagementService service;
    const QList<TaxType> taxes = await(service.getTaxTypes());
    const QList<ProductCategory> families = await(service.getCategories());
    QVERIFY(!taxes.isEmpty());
    QVERIFY(!families.isEmpty());

    ProductWrite write;
    write.name = QStringLiteral("Tinto de verano");
    write.description = QStringLiteral("Con limón");
    write.price = 2.5;
    // The last tax type is used so the resulting taxRate can be checked against that same entry.
    write.taxTypeId = taxes.constLast().id;
    write.categoryId = families.constFirst().id;
    write.barcode = QStringLiteral("8410001");
    write.stock = 12;
    const Product created = await(service.createProduct(write));
    QCOMPARE(created.name, write.name);
    QCOMPARE(created.description, write.description);
    QCOMPARE(created.price, 2.5);
    QCOMPARE(created.taxTypeId, write.taxTypeId);
    // taxRate does not come from the write body; the created product carries the rate that belongs
    // to its tax type.
    QCOMPARE(created.taxRate, taxes.constLast().rate);
    QCOMPARE(created.category->id, families.constFirst().id);
    QCOMPARE(created.barcode, std::optional<QString>(QStringLiteral("8410001")));
    QCOMPARE(created.stock, 12);
    QVERIFY(created.active);

    // Switched off and then changed: the update carries the flag it has and keeps it off.
    await(service.toggleActive(created.id));
    // Clearing category, barcode and stock before the update checks that fields left out of the
    // body come back empty afterwards.
    write.categoryId.reset();
    write.barcode.clear();
    write.stock.reset();
    // The update passes false, so the product stays off after the earlier toggle.
    const Product updated = await(service.updateProduct(created.id, write, false));
    QCOMPARE(updated.category, std::nullopt);
    QCOMPARE(updated.barcode, std::nullopt);
    QCOMPARE(updated.active, false);

    // The order-taking catalogue no longer offers it; deleted, the administration loses it too.
    const auto offered = await(ComanderaService().getAllProducts());
    QVERIFY(
        std::none_of(offered.begin(), offered.end(), [&](const Product &p) { return p.id == created.id; }));
    await(service.deleteProduct(created.id));
    const auto all = await(service.getAllProductsForManagement());
    QVERIFY(std::none_of(all.begin(), all.end(), [&](const Product &p) { return p.id == created.id; }));
}

void TestProductManagementService::taxTypesAndFamilies()
{
    // A tax type without a rate reads as 0.0, and one without a name reads as a null QString.
    _session.answer(QStringLiteral("/api/tax-types"), 200,
                    R"([{"id": 1, "name": "General", "rate": 21}, {"id": 2, "name": "Exento"}, {"id": 3}])");
    const QList<TaxType> taxes = await(ProductManagementService().getTaxTypes());
    QCOMPARE(taxes, (QList<TaxType>{{1, QStringLiteral("General"), 21.0},
                                    {2, QStringLiteral("Exento"), 0.0},
                                    {3, QString(), 0.0}}));

    // A category without a colour gets #2563eb, and the fractional combineWithCategoryId 7.9 is
    // read as 7.
    _session.answer(
        QStringLiteral("/api/categories"), 200,
        R"([{"id": 4, "name": "Bebidas", "description": "Frías", "combineWithCategoryId": 7.9}])");
    const QList<ProductCategory> families = await(ProductManagementService().getCategories());
    QCOMPARE(families.size(), 1);
    QCOMPARE(families.constFirst().description, std::optional<QString>(QStringLiteral("Frías")));
    QCOMPARE(families.constFirst().color, QStringLiteral("#2563eb"));
    QCOMPARE(families.constFirst().combineWithCategoryId, std::optional<qint64>(7));
}

void TestProductManagementService::failureTexts_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("shown");
    // A text message wins over everything else in the body.
    QTest::newRow("409 with a message")
        << 409 << QByteArray(R"({"message": "«Caña» está en un pedido abierto."})")
        << QStringLiteral("«Caña» está en un pedido abierto.");
    // When message is not text, a text detail is used instead.
    QTest::newRow("detail when message is not a text")
        << 400 << QByteArray(R"({"message": 5, "detail": "Revisa los datos"})")
        << QStringLiteral("Revisa los datos");
    // When neither field is text, or the body is not an object, the fixed delete text is shown
    // whatever the status.
    QTest::newRow("neither a text") << 409 << QByteArray(R"({"message": null, "detail": {"a": 1}})")
                                    << QStringLiteral("No se pudo eliminar el artículo.");
    QTest::newRow("not an object") << 500 << QByteArray(R"(["Error"])")
                                   << QStringLiteral("No se pudo eliminar el artículo.");
}

void TestProductManagementService::failureTexts()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, shown);
    // A real id is needed so that the canned reply's path matches the DELETE the service sends.
    const qint64 id = anyProductId();
    _session.answer(QStringLiteral("/api/products/%1").arg(id), status, body, 1, QStringLiteral("DELETE"));
    QCOMPARE(awaitFailure(ProductManagementService().deleteProduct(id)), std::optional<QString>(shown));
}

void TestProductManagementService::uploadCarriesTheStoredTokenOnlyWhenThereIsOne()
{
    const qint64 id = anyProductId();
    const QString path = writeFile(QStringLiteral("foto.png"), pictureBytes("PNG"));
    QVERIFY(!path.isEmpty());

    // With the stored token deleted, the upload goes out without a bearer and fails.
    await(StorageService().deleteToken());
    _session.server().clearRequestLog();
    QVERIFY(awaitFailure(ProductManagementService().uploadImage(id, path)).has_value());
    // Exactly one upload was logged, and it had no bearer.
    QCOMPARE(bearersOfUploads(_session.server(), id), QList<bool>{false});

    // After freshRun the same upload carries a bearer and succeeds.
    _session.freshRun();
    const Product product = await(ProductManagementService().uploadImage(id, path));
    QVERIFY(product.hasImage);
    QCOMPARE(bearersOfUploads(_session.server(), id), QList<bool>{true});
}

void TestProductManagementService::uploadedPicturesAreServedBack_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("PNG") << QByteArray("PNG") << QStringLiteral("caña.png");
    // A JPEG saved under a .txt name shows that the server judges the file by its content, not its
    // extension.
    QTest::newRow("JPEG under another name") << QByteArray("JPEG") << QStringLiteral("foto.txt");
    QTest::newRow("WebP") << QByteArray("WEBP") << QStringLiteral("foto.webp");
    QTest::newRow("GIF") << QByteArray("GIF") << QStringLiteral("foto.gif");
}

void TestProductManagementService::uploadedPicturesAreServedBack()
{
    QFETCH(QByteArray, format);
    QFETCH(QString, fileName);
    // A product without a picture, so no earlier load of it is cached.
    ProductWrite write;
    // The format in the name gives each data row its own product.
    write.name = QStringLiteral("Con foto ") + QString::fromLatin1(format);
    write.price = 3;
    const qint64 id = await(ProductManagementService().createProduct(write)).id;
    // Qt writes no GIF: the smallest one there is, one white pixel.
    const QByteArray bytes = format == "GIF"
                                 ? QByteArray::fromHex("47494638396101000100800000ffffff00000021f90401"
                                                       "000000002c00000000010001000002024401003b")
                                 : pictureBytes(format.constData());
    // Guards against a format Qt could not encode.
    QVERIFY(!bytes.isEmpty());

    const Product product = await(ProductManagementService().uploadImage(id, writeFile(fileName, bytes)));
    QVERIFY(product.hasImage);
    // The back office keeps its own re-encoded copy: the same picture, not the same bytes.
    const std::optional<QByteArray> served = await(ComanderaService().getProductImage(id));
    QVERIFY(served.has_value());
    // The check compares size and centre colour instead of bytes. The channel differences summed
    // together must stay under 24, which absorbs shifts from lossy JPEG and re-encoding.
    const QImage sent = QImage::fromData(bytes);
    const QImage back = QImage::fromData(*served);
    QVERIFY(!back.isNull());
    QCOMPARE(back.size(), sent.size());
    const QColor expected = sent.pixelColor(sent.width() / 2, sent.height() / 2);
    const QColor got = back.pixelColor(back.width() / 2, back.height() / 2);
    QVERIFY2(qAbs(got.red() - expected.red()) + qAbs(got.green() - expected.green()) +
                     qAbs(got.blue() - expected.blue()) <
                 24,
             qPrintable(got.name()));
    // The name is the server's own, whatever the file was called.
    const ServerFixture::Reply reply = _session.call("GET", QStringLiteral("/api/products/%1").arg(id));
    const QString stored = QJsonDocument::fromJson(reply.body)[QStringLiteral("imagePath")].toString();
    // For id 42 the stored name must start with "productos/42.".
    QVERIFY2(stored.startsWith(QStringLiteral("productos/%1.").arg(id)), qPrintable(stored));
    QVERIFY(!stored.contains(fileName));
}

void TestProductManagementService::theServerRefusesWhatIsNotAPicture_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("shown");
    // The same text is expected for any non-picture content, whatever its extension.
    const QString notAPicture = QStringLiteral("El archivo no es una imagen PNG, JPEG, WebP o GIF.");
    QTest::newRow("text renamed .png")
        << QByteArray("Esto es un texto, no una foto.\n") << QStringLiteral("foto.png") << notAPicture;
    // The PNG signature alone passes the type check, but the bytes behind it do not decode, so the
    // damaged-file text is expected.
    QTest::newRow("a PNG signature and nothing of a picture behind it")
        << QByteArray("\x89PNG\r\n\x1a\n" + QByteArray(64, 'x')) << QStringLiteral("foto.png")
        << QStringLiteral("No se puede leer la imagen: el archivo está dañado.");
    QByteArray large = pictureBytes("PNG");
    // A real PNG is padded with zeros to 5 × 1024 × 1024 + 1 bytes, one over the limit. An N-byte
    // PNG gets 5242881 − N zeros.
    large.append(QByteArray(5 * 1024 * 1024 + 1 - large.size(), '\0'));
    QTest::newRow("one byte over 5 MB")
        << large << QStringLiteral("grande.png") << QStringLiteral("La imagen no puede pasar de 5 MB.");
}

void TestProductManagementService::theServerRefusesWhatIsNotAPicture()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fileName);
    QFETCH(QString, shown);
    const qint64 id = anyProductId();
    const QString path = writeFile(fileName, bytes);
    QVERIFY(!path.isEmpty());
    // Each refusal text is compared exactly.
    QCOMPARE(awaitFailure(ProductManagementService().uploadImage(id, path)), std::optional<QString>(shown));
}

void TestProductManagementService::theServerRefusesBadWrites_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    const QString products = kProducts;
    const QString families = QStringLiteral("/api/categories");
    // Rows mix product and category endpoints. Each message is a substring, so "precio" matches
    // any message about the price.
    QTest::newRow("blank name") << products << QByteArray(R"({"name": "  ", "price": 2})")
                                << QStringLiteral("El artículo necesita un nombre.");
    QTest::newRow("negative price") << products << QByteArray(R"({"name": "Caña", "price": -3})")
                                    << QStringLiteral("precio");
    QTest::newRow("price as text") << products << QByteArray(R"({"name": "Caña", "price": "12"})")
                                   << QStringLiteral("precio");
    QTest::newRow("unknown tax type")
        << products << QByteArray(R"({"name": "Caña", "price": 2, "taxTypeId": 999})")
        << QStringLiteral("El tipo de IVA 999 no existe.");
    QTest::newRow("unknown family") << products
                                    << QByteArray(R"({"name": "Caña", "price": 2, "categoryId": 999})")
                                    << QStringLiteral("La familia 999 no existe.");
    QTest::newRow("a word as colour") << families << QByteArray(R"({"name": "Rojas", "color": "rojo"})")
                                      << QStringLiteral("El color debe ser # y seis cifras hexadecimales.");
}

void TestProductManagementService::theServerRefusesBadWrites()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    // Calling the server directly skips any checks the client would make, so only the server's
    // validation is being tested.
    const ServerFixture::Reply reply = _session.call("POST", path, body);
    QCOMPARE(reply.status, 400);
    const QString said = QJsonDocument::fromJson(reply.body)[QStringLiteral("message")].toString();
    QVERIFY2(said.contains(message), qPrintable(said));
}

// Builds a main without a widget application.
QTEST_GUILESS_MAIN(TestProductManagementService)
#include "test_productmanagementservice.moc"
