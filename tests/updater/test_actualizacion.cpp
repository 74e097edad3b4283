// The version rules of the updater, the release answer it reads and the
// installer's file name.

#include "core/errors.h"
#include "core/settings.h"
#include "services/actualizacion.h"

#include <QDir>
#include <QTest>

using namespace Actualizacion;

// QtTest runs each `*_data` slot to fill rows for the slot of the same name, which then runs once
// per row.
class TestActualizacion : public QObject
{
    Q_OBJECT

private slots:
    void etiquetaYVersion_data();
    void etiquetaYVersion();
    void primerInstalador_data();
    void primerInstalador();
    void publicacion_data();
    void publicacion();
    void direccionYArchivo();
};

void TestActualizacion::etiquetaYVersion_data()
{
    QTest::addColumn<QString>("etiqueta");
    QTest::addColumn<bool>("formato");
    QTest::addColumn<bool>("masNueva");

    // The rows assume the running application's version compares equal to 1.0.10, and parts
    // compare as numbers, not text.
    QTest::newRow("v1.0.11: la v se quita y 11 > 10 como número") << "v1.0.11" << true << true;
    QTest::newRow("1.0.9 es anterior aunque '9' > '10' como texto") << "1.0.9" << true << false;
    QTest::newRow("1.0.10 es la misma") << "1.0.10" << true << false;
    QTest::newRow("1.1.0 es más nueva") << "1.1.0" << true << true;
    QTest::newRow("2.0.0 es más nueva") << "2.0.0" << true << true;
    QTest::newRow("0.9.99 es anterior") << "0.9.99" << true << false;
    // Only one leading lowercase v is stripped; anything left over that is not three dot-separated
    // numbers fails the format check.
    QTest::newRow("vv1.0.11: solo se quita una v") << "vv1.0.11" << false << false;
    QTest::newRow("1.0 no tiene formato") << "1.0" << false << false;
    QTest::newRow("1.0.11-beta no tiene formato") << "1.0.11-beta" << false << false;
    QTest::newRow("V1.0.11 en mayúscula no es la v") << "V1.0.11" << false << false;
    QTest::newRow("vacía") << "" << false << false;
}

void TestActualizacion::etiquetaYVersion()
{
    QFETCH(QString, etiqueta);
    QFETCH(bool, formato);
    QFETCH(bool, masNueva);
    const QString version = versionDeEtiqueta(etiqueta);
    // A tag without the format is never newer, as every row with `formato` false also has
    // `masNueva` false.
    QCOMPARE(tieneFormato(version), formato);
    QCOMPARE(esMasNueva(version), masNueva);
}

void TestActualizacion::primerInstalador_data()
{
    QTest::addColumn<QStringList>("nombres");
    QTest::addColumn<QString>("elegido");

    // The pick is the first name in list order ending in ".exe" in any case, so
    // "Duzorodo_Setup.EXE" wins over "otro.exe".
    QTest::newRow("el primer .exe, en cualquier caja")
        << QStringList{"notas.txt", "Setup.msi", "Duzorodo_Setup.EXE", "otro.exe"} << "Duzorodo_Setup.EXE";
    QTest::newRow("solo un .msi: ninguno") << QStringList{"Setup.msi"} << QString();
    QTest::newRow("'.exe' en medio del nombre no cuenta") << QStringList{"setup.exe.zip"} << QString();
    QTest::newRow("sin archivos") << QStringList{} << QString();
}

void TestActualizacion::primerInstalador()
{
    QFETCH(QStringList, nombres);
    QFETCH(QString, elegido);
    QList<Archivo> archivos;
    for (const QString &nombre : nombres)
        archivos.append({nombre, QStringLiteral("https://127.0.0.1/d/") + nombre});
    const auto direccion = Actualizacion::primerInstalador(archivos);
    // An empty `elegido` means no installer is expected.
    QCOMPARE(direccion.has_value(), !elegido.isEmpty());
    if (direccion)
        QCOMPARE(*direccion, QStringLiteral("https://127.0.0.1/d/") + elegido);
}

void TestActualizacion::publicacion_data()
{
    QTest::addColumn<QByteArray>("cuerpo");
    QTest::addColumn<QString>("etiqueta");
    QTest::addColumn<int>("archivos");
    QTest::addColumn<bool>("falla");

    QTest::newRow("etiqueta y un archivo")
        << QByteArray(
               R"({"tag_name":"v1.0.11","assets":[{"name":"a.exe","browser_download_url":"https://x/a.exe"}]})")
        << "v1.0.11" << 1 << false;
    // Missing keys read as empty, but a key of the wrong type, or a body that is not JSON, raises
    // `DecodeError`.
    QTest::newRow("sin assets cuenta como vacía")
        << QByteArray(R"({"tag_name":"v1.0.11"})") << "v1.0.11" << 0 << false;
    QTest::newRow("sin tag_name cuenta como vacía") << QByteArray(R"({"assets":[]})") << "" << 0 << false;
    QTest::newRow("tag_name numérico") << QByteArray(R"({"tag_name":1})") << "" << 0 << true;
    QTest::newRow("un asset que no es objeto")
        << QByteArray(R"({"tag_name":"1.0.11","assets":["a.exe"]})") << "" << 0 << true;
    QTest::newRow("no es JSON") << QByteArray("<html>") << "" << 0 << true;
}

void TestActualizacion::publicacion()
{
    QFETCH(QByteArray, cuerpo);
    QFETCH(QString, etiqueta);
    QFETCH(int, archivos);
    QFETCH(bool, falla);
    // Reaching `QVERIFY(!falla)` means parsing did not throw; any exception other than
    // `DecodeError` escapes and fails the test.
    try {
        const Publicacion leida = leerPublicacion(cuerpo);
        QVERIFY(!falla);
        QCOMPARE(leida.etiqueta, etiqueta);
        QCOMPARE(leida.archivos.size(), archivos);
    } catch (const DecodeError &) {
        QVERIFY(falla);
    }
}

void TestActualizacion::direccionYArchivo()
{
    Settings ajustes;
    // The query URL adds "repos/<owner>/<repository>/releases/latest" to this base, which ends in
    // a slash.
    ajustes.releaseFeedBaseUrl = QUrl(QStringLiteral("https://127.0.0.1:9443/"));
    ajustes.releaseOwner = QStringLiteral("casa");
    QCOMPARE(direccionConsulta(ajustes),
             QUrl(QStringLiteral("https://127.0.0.1:9443/repos/casa/ruvudoze-dud-izarerid/releases/latest")));
    // The installer goes to the system temporary folder, named with the version, using the
    // platform's native separators.
    QCOMPARE(rutaInstalador(QStringLiteral("1.0.11")),
             QDir::toNativeSeparators(QDir::tempPath() + QStringLiteral("/Duzorodo_Setup_1.0.11.exe")));
}

// Starts a QCoreApplication, with no GUI, since none of these checks opens a window.
QTEST_GUILESS_MAIN(TestActualizacion)
#include "test_actualizacion.moc"
