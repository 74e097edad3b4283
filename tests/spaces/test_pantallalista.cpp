// What the six administration lists share, for each of them against duzorodo-server: a
// failed load offers a way to load again, and an answer that comes after a newer load
// began never replaces what that newer load showed.

#include "gestion.h"

#include "screens/familiasscreen.h"
#include "screens/printerslistscreen.h"
#include "screens/productsmanagementscreen.h"
#include "screens/tpvconfigscreen.h"
#include "screens/tpvspacesscreen.h"
#include "screens/waitersscreen.h"
#include "widgets/carga.h"
#include "widgets/pantallalista.h"

#include <QAbstractButton>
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

const QString kMensaje = QStringLiteral("Mantenimiento programado");

} // namespace

class TestPantallaLista : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void falloYVolverACargar_data();
    void falloYVolverACargar();
    void respuestaTardiaDescartada_data();
    void respuestaTardiaDescartada();

private:
    void filas();
    // The server answers the next GET of `ruta` with a 500 carrying kMensaje, after `demora` ms.
    void fallar(const QString &ruta, int demora = 0);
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

void TestPantallaLista::filas()
{
    // The first request of each screen's load; where the failure shows; what loads again.
    QTest::addColumn<QString>("pantalla");
    QTest::addColumn<QString>("ruta");
    QTest::addColumn<QString>("aviso");
    QTest::addColumn<QString>("otraVez");
    QTest::newRow("espacios") << "espacios"
                              << "/api/tpv/spaces"
                              << "reintentar"
                              << "reintentar";
    // The terminals keep their cards and say the failure above them; the refresh action loads again.
    QTest::newRow("tpv") << "tpv"
                         << "/api/tpv/terminals"
                         << "error"
                         << "refrescar";
    QTest::newRow("meseros") << "meseros"
                             << "/api/user/employee"
                             << "reintentar"
                             << "reintentar";
    QTest::newRow("articulos") << "articulos"
                               << "/api/products"
                               << "reintentar"
                               << "reintentar";
    QTest::newRow("familias") << "familias"
                              << "/api/categories"
                              << "reintentar"
                              << "reintentar";
    QTest::newRow("impresoras") << "impresoras"
                                << "/api/thermal-printers"
                                << "reintentar"
                                << "reintentar";
}

void TestPantallaLista::fallar(const QString &ruta, int demora)
{
    _server->addFault(QJsonObject{
        {QStringLiteral("method"), QStringLiteral("GET")},
        {QStringLiteral("path"), ruta},
        {QStringLiteral("status"), 500},
        {QStringLiteral("delayMs"), demora},
        {QStringLiteral("body"), QStringLiteral(R"({"message":"%1"})").arg(kMensaje)},
    });
}

bool TestPantallaLista::avisoVisible() const
{
    QFETCH(QString, aviso);
    auto *widget = _pantalla->findChild<QWidget *>(aviso);
    return widget && widget->isVisible();
}

void TestPantallaLista::falloYVolverACargar_data()
{
    filas();
}

void TestPantallaLista::falloYVolverACargar()
{
    QFETCH(QString, pantalla);
    QFETCH(QString, ruta);
    QFETCH(QString, otraVez);
    fallar(ruta);
    _pantalla = _ventana->abrir(crear(pantalla));
    QSignalSpy cargada(_pantalla.data(), &PantallaLista::cargada);
    QVERIFY(cargada.wait(10000));
    QVERIFY(avisoVisible());

    auto *boton = _pantalla->findChild<QAbstractButton *>(otraVez);
    QVERIFY(boton && boton->isVisible() && boton->isEnabled());
    QTest::mouseClick(boton, Qt::LeftButton);
    QVERIFY(_pantalla->cargando());
    QVERIFY(cargada.wait(10000));
    QVERIFY(!_pantalla->cargando());
    QVERIFY(!avisoVisible());
}

void TestPantallaLista::respuestaTardiaDescartada_data()
{
    filas();
}

void TestPantallaLista::respuestaTardiaDescartada()
{
    QFETCH(QString, pantalla);
    QFETCH(QString, ruta);
    // The first load's failure comes late, after a second load has shown the list.
    fallar(ruta, 1500);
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
