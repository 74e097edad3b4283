// What the six administration lists share, for each of them against duzorodo-server: an
// answer that comes after a newer load began never replaces what that newer load showed.
// (A failed load and "Reintentar" are tested in tests/errorpaths and the printers' own test.)

#include "gestion.h"

#include "screens/familiasscreen.h"
#include "screens/printerslistscreen.h"
#include "screens/productsmanagementscreen.h"
#include "screens/tpvconfigscreen.h"
#include "screens/tpvspacesscreen.h"
#include "screens/waitersscreen.h"
#include "widgets/carga.h"
#include "widgets/pantallalista.h"

#include <QJsonObject>

using namespace Gestion;

namespace {

PantallaLista *crear(const QString &pantalla)
{
    if (pantalla == QLatin1String("espacios"))
        return new TpvSpacesScreen;
    if (pantalla == QLatin1String("tpv"))
        return new TpvConfigScreen;
    if (pantalla == QLatin1String("meseros"))
        return new WaitersScreen;
    if (pantalla == QLatin1String("articulos"))
        return new ProductsManagementScreen;
    if (pantalla == QLatin1String("familias"))
        return new FamiliasScreen;
    return new PrintersListScreen;
}

} // namespace

class TestPantallaLista : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void respuestaTardiaDescartada_data();
    void respuestaTardiaDescartada();

private:
    bool avisoVisible() const;

    std::unique_ptr<ServerFixture> _server;
    std::unique_ptr<Ventana> _ventana;
    QPointer<PantallaLista> _pantalla;
};

void TestPantallaLista::initTestCase()
{
    UiSession::withoutAnimations();
    _server = servidor();
    QVERIFY2(_server->isRunning(), qPrintable(_server->startError()));
}

void TestPantallaLista::init()
{
    entrar(*_server);
    _ventana = std::make_unique<Ventana>();
}

void TestPantallaLista::cleanup()
{
    _ventana.reset();
    UiSession::flushDeletes();
}

bool TestPantallaLista::avisoVisible() const
{
    QFETCH(QString, aviso);
    auto *widget = _pantalla->findChild<QWidget *>(aviso);
    return widget && widget->isVisible();
}

void TestPantallaLista::respuestaTardiaDescartada_data()
{
    // The first request of each screen's load, and where a failure would show.
    QTest::addColumn<QString>("pantalla");
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<QString>("aviso");
    QTest::newRow("espacios") << "espacios"
                              << "/api/tpv/spaces"
                              << "reintentar";
    // The terminals keep their cards and say a failure above them.
    QTest::newRow("tpv") << "tpv"
                         << "/api/tpv/terminals"
                         << "error";
    QTest::newRow("meseros") << "meseros"
                             << "/api/user/employee"
                             << "reintentar";
    QTest::newRow("articulos") << "articulos"
                               << "/api/products"
                               << "reintentar";
    QTest::newRow("familias") << "familias"
                              << "/api/categories"
                              << "reintentar";
    QTest::newRow("impresoras") << "impresoras"
                                << "/api/thermal-printers"
                                << "reintentar";
}

void TestPantallaLista::respuestaTardiaDescartada()
{
    QFETCH(QString, pantalla);
    QFETCH(QString, ruta);
    // The first load's answer, a failure, comes late: after a second load has shown the list.
    _server->addFault(QJsonObject{
        {QStringLiteral("method"), QStringLiteral("GET")},
        {QStringLiteral("path"), ruta},
        {QStringLiteral("status"), 500},
        {QStringLiteral("delayMs"), 1500},
        {QStringLiteral("body"), QStringLiteral(R"({"message":"Mantenimiento programado"})")},
    });
    _pantalla = _ventana->abrir(crear(pantalla));
    QTRY_COMPARE(_server->countRequests(QStringLiteral("GET"), ruta), 1);
    auto *carga = _pantalla->findChild<Carga *>();
    QVERIFY(carga);
    QSignalSpy cargada(_pantalla.data(), &PantallaLista::cargada);
    QSignalSpy descartada(carga, &Carga::descartada);
    QCoro::connect(_pantalla->recargar(), _pantalla.data(), [] {});
    QVERIFY(cargada.wait(10000));
    QVERIFY(!avisoVisible());

    QVERIFY(descartada.wait(10000));
    QCOMPARE(cargada.count(), 1);
    QVERIFY(!_pantalla->cargando());
    QVERIFY(!avisoVisible());
}

QTEST_MAIN(TestPantallaLista)
#include "test_pantallalista.moc"
