// The order-taking screen over a catalogue of several pages: the first page's products are on
// screen while the later pages are still on their way (still asked for one after the other),
// and a later page that fails ends the load in the error view with nothing of it kept.

#include "pantallatest.h"

#include "providers/authprovider.h"
#include "screens/comanderascreen.h"
#include "widgets/barradestinos.h"
#include "widgets/boton.h"
#include "widgets/panelestado.h"
#include "widgets/productogrid.h"

#include <QSignalSpy>

namespace {
// Products added to the demo bar, so that the catalogue takes three pages of 100.
constexpr int kAnadidos = 150;
const QString kProductos = QStringLiteral("/api/products");
} // namespace

class TestCatalogoPorPaginas : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void primeraPaginaEnPantallaAntesDeLaUltima_data();
    void primeraPaginaEnPantallaAntesDeLaUltima();

private:
    template <typename T> T *hijo(const QString &nombre) const { return _t.ventana->findChild<T *>(nombre); }

    PantallaTest _t;
    std::unique_ptr<AuthProvider> _auth;
    int _activos = 0;
};

void TestCatalogoPorPaginas::initTestCase()
{
    QString error;
    QVERIFY2(_t.iniciar(QStringLiteral("test_catalogoporpaginas"), &error), qPrintable(error));
    _t.llamar("POST", QStringLiteral("/api/tpv/cash-sessions/open"),
              QJsonDocument(QJsonObject{{QStringLiteral("openingCash"), 0},
                                        {QStringLiteral("openingNotes"), QString()},
                                        {QStringLiteral("terminalId"), 1}}));
    for (int i = 0; i < kAnadidos; ++i) {
        const QJsonDocument creado = _t.llamar(
            "POST", kProductos,
            QJsonDocument(QJsonObject{{QStringLiteral("name"), QStringLiteral("Tapa del día %1").arg(i)},
                                      {QStringLiteral("price"), 2.5}}));
        QVERIFY(creado.object().value(QStringLiteral("id")).toInteger() > 0);
    }
    for (int pagina = 0; pagina < 3; ++pagina) {
        const QJsonObject cuerpo =
            _t.llamar("GET", QStringLiteral("/api/products?page=%1&size=100").arg(pagina)).object();
        QCOMPARE(cuerpo.value(QStringLiteral("totalPages")).toInt(), 3);
        for (const QJsonValue &producto : cuerpo.value(QStringLiteral("content")).toArray())
            _activos += producto.toObject().value(QStringLiteral("active")).toBool() ? 1 : 0;
    }
    QVERIFY(_activos > 200);
}

void TestCatalogoPorPaginas::init()
{
    _t.nuevaSesion();
    _auth = std::make_unique<AuthProvider>();
    AuthProvider::setInstance(_auth.get());
    QVERIFY(await(_auth->login(DemoUsers::ownerUser, DemoUsers::ownerPassword)));
}

void TestCatalogoPorPaginas::cleanup()
{
    AuthProvider::setInstance(nullptr);
    _auth.reset();
    _t.terminar();
}

void TestCatalogoPorPaginas::primeraPaginaEnPantallaAntesDeLaUltima_data()
{
    QTest::addColumn<int>("estadoSegunda");

    QTest::newRow("la segunda página tarda y llega") << 0;
    QTest::newRow("la segunda página falla") << 500;
}

void TestCatalogoPorPaginas::primeraPaginaEnPantallaAntesDeLaUltima()
{
    QFETCH(int, estadoSegunda);
    // The first page answers at once; the second is held back (and then fails, in one row).
    _t.server->addFault({{QStringLiteral("path"), kProductos},
                         {QStringLiteral("method"), QStringLiteral("GET")},
                         {QStringLiteral("delayMs"), 1}});
    QJsonObject tarde{{QStringLiteral("path"), kProductos},
                      {QStringLiteral("method"), QStringLiteral("GET")},
                      {QStringLiteral("delayMs"), 2500}};
    if (estadoSegunda)
        tarde.insert(QStringLiteral("status"), estadoSegunda);
    _t.server->addFault(tarde);

    auto *pantalla = new ComanderaScreen;
    QPointer<ComanderaScreen> guardada(pantalla);
    QSignalSpy cargado(pantalla, &ComanderaScreen::catalogoCargado);
    QCoro::connect(_t.navegador->push(pantalla), _t.navegador, [](const QVariant &) {});
    hijo<BarraDestinos>(QStringLiteral("destinos"))->elegido(ComanderaScreen::productos);
    ProductoGrid *grid = pantalla->grid();

    // The first page is on screen while the second is still being answered.
    QTRY_VERIFY_WITH_TIMEOUT(grid->model()->rowCount() > 0, 10000);
    QVERIFY(pantalla->loading());
    QCOMPARE(cargado.count(), 0);
    QVERIFY(grid->isVisible());
    QVERIFY(!hijo<PanelEstado>(QStringLiteral("estadoProductos"))->isVisible());
    QVERIFY(grid->model()->rowCount() <= ComanderaService::kPageSize);
    QCOMPARE(pantalla->products().size(), grid->model()->rowCount());
    // One page after the other: the third is not asked for before the second has answered.
    QCOMPARE(_t.server->countRequests(QStringLiteral("GET"), kProductos), 2);

    QTRY_COMPARE_WITH_TIMEOUT(cargado.count(), 1, 15000);
    QVERIFY(guardada);
    QVERIFY(!pantalla->loading());
    auto *estado = hijo<PanelEstado>(QStringLiteral("estadoProductos"));
    if (estadoSegunda) {
        // The whole load failed: the error view, with nothing of the first page kept.
        QCOMPARE(_t.server->countRequests(QStringLiteral("GET"), kProductos), 2);
        QVERIFY(estado->isVisible());
        QCOMPARE(estado->texto(), ComanderaService::kProductsFailed);
        QVERIFY(!grid->isVisible());
        QVERIFY(pantalla->products().isEmpty());
        QCOMPARE(grid->model()->rowCount(), 0);
        // "Reintentar" loads the whole catalogue again.
        auto *reintentar = estado->findChild<Boton *>(QStringLiteral("reintentar"));
        QVERIFY(reintentar && reintentar->isVisible());
        reintentar->click();
        QTRY_COMPARE_WITH_TIMEOUT(cargado.count(), 2, 15000);
    }
    QCOMPARE(pantalla->products().size(), _activos);
    QCOMPARE(grid->model()->rowCount(), _activos);
    QVERIFY(grid->isVisible());
    QVERIFY(!estado->isVisible());
}

QTEST_MAIN(TestCatalogoPorPaginas)
#include "test_catalogoporpaginas.moc"
