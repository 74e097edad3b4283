// A failed automatic update check while a waiter works in the order-taking
// screen (logged in to a real duzorodo-server): the screen stays open and
// nothing is shown.

#include "feedfixture.h"
#include "instaladores.h"
#include "pantallatest.h"

#include "main/actualizadorpc.h"
#include "screens/comanderascreen.h"

#include <QRegularExpression>
#include <QSignalSpy>

// For each failure kind in the data, checks that an automatic update check that fails while the
// order-taking screen is on top leaves that screen, its tab, the navigator depth and the toasts as
// they were, with no dialog open.
class TestActualizadorComandera : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void fallidaConLaComanderaAbierta_data();
    void fallidaConLaComanderaAbierta();

private:
    PantallaTest _t;
    // Built once in initTestCase and shared by every row; it supplies the signed installer bytes,
    // the feed server's certificate and key, and the extra CA file the settings point at.
    std::unique_ptr<Instaladores::Material> _material;
};

void TestActualizadorComandera::initTestCase()
{
    QString error;
    QVERIFY2(_t.iniciar(QStringLiteral("test_actualizadorcomandera"), &error), qPrintable(error));
    _material = std::make_unique<Instaladores::Material>();
    QVERIFY2(_material->listo(), qPrintable(_material->error()));
}

void TestActualizadorComandera::cleanup()
{
    // Waits until any check still in progress has ended before resetting the updater singleton, so
    // the reset and the end of the session never run under a live check.
    QTRY_VERIFY(!ActualizadorPc::instance().comprobando());
    ActualizadorPc::reiniciar();
    _t.terminar();
}

void TestActualizadorComandera::fallidaConLaComanderaAbierta_data()
{
    QTest::addColumn<QStringList>("fallo");
    QTest::addColumn<bool>("diagnostico");
    // A 500 status is an answer from the feed, so the updater logs no debug line for it and none
    // is expected.
    QTest::newRow("estado 500") << QStringList{QStringLiteral("--fail"), QStringLiteral("latest=500")}
                                << false;
    QTest::newRow("sin respuesta a tiempo")
        << QStringList{QStringLiteral("--delay"), QStringLiteral("latest=20000")} << true;
}

void TestActualizadorComandera::fallidaConLaComanderaAbierta()
{
    QFETCH(QStringList, fallo);
    QFETCH(bool, diagnostico);
    _t.nuevaSesion();
    auto *pantalla = new ComanderaScreen;
    QSignalSpy catalogo(pantalla, &ComanderaScreen::catalogoCargado);
    QSignalSpy caja(pantalla, &ComanderaScreen::cajaComprobada);
    // The push's result is taken by an empty handler; only having the screen on top matters here.
    QCoro::connect(_t.navegador->push(pantalla), _t.navegador, [](const QVariant &) {});
    // Waits up to 15 s for both the catalogue and the cash check, so the screen has settled before
    // its tab and the depth are recorded.
    QTRY_VERIFY_WITH_TIMEOUT(!catalogo.isEmpty() && !caja.isEmpty(), 15000);
    const int pestana = pantalla->tab();
    const int profundidad = _t.navegador->depth();

    QTemporaryDir carpeta;
    QFile instalador(carpeta.filePath(QStringLiteral("Duzorodo_Setup.exe")));
    QVERIFY(instalador.open(QIODevice::WriteOnly));
    instalador.write(_material->firmado());
    instalador.close();
    // The feed would offer 1.0.11 if it answered.
    FeedFixture feed(carpeta.path(), _material->certificadoServidor(), _material->claveServidor(),
                     fallo + QStringList{QStringLiteral("--tag"), QStringLiteral("v1.0.11")});
    QVERIFY2(feed.enMarcha(), qPrintable(feed.errorArranque()));
    Settings ajustes = Settings::current();
    ajustes.releaseFeedBaseUrl = feed.base();
    ajustes.expectedInstallerPublisher = Instaladores::kEditor;
    ajustes.extraCaCertificateFile = _material->caExtra();
    Settings::setCurrent(ajustes);
    ActualizadorPc::Tiempos tiempos;
    // With a 400 ms limit the delayed row ends well inside QTRY_COMPARE's default wait.
    tiempos.limiteConsulta = std::chrono::milliseconds(400);
    ActualizadorPc::setTiempos(tiempos);

    QSignalSpy avisos(_t.mensajero, &Mensajero::mostrado);
    QSignalSpy fin(&ActualizadorPc::instance(), &ActualizadorPc::comprobacionTerminada);
    if (diagnostico)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[UPDATE\\] ")));
    // No manual flag is passed, so this is the automatic check, which shows nothing on failure.
    ActualizadorPc::comprobar(_t.navegador);
    QTRY_COMPARE(fin.count(), 1);

    // Exactly one query reached the feed, so the check did run and failed, rather than being
    // skipped.
    QCOMPARE(feed.consultas(), 1);
    QCOMPARE(_t.navegador->top(), pantalla);
    QCOMPARE(_t.navegador->depth(), profundidad);
    QCOMPARE(pantalla->tab(), pestana);
    QVERIFY(pantalla->isVisible());
    // No overlay open means neither an offer nor an error dialog was left over the screen.
    QVERIFY(Superposicion::abiertas().isEmpty());
    QCOMPARE(avisos.count(), 0);
}

QTEST_MAIN(TestActualizadorComandera)
#include "test_actualizadorcomandera.moc"
