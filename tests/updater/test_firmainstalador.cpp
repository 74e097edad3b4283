// The installer's code signature, checked by the portable verifier against
// programs signed in the test by osslsigncode under throw-away authorities.

#include "instaladores.h"

#include "services/firmainstalador.h"

#include <QFile>
#include <QTest>

#include <memory>

using namespace Instaladores;

namespace {
// The prepared inputs to the verifier; the last four are made or altered in bytesDe rather than
// taken from Material directly.
enum class Caso {
    firmado,
    sinFirmar,
    otroEditor,
    raizNoFiable,
    alterado,
    falsificado,
    anadido,
    noPrograma,
    vacio
};
}
// Needed so Caso can be a QTest data column.
Q_DECLARE_METATYPE(Caso)

class TestFirmaInstalador : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void verificar_data();
    void verificar();
    void soloLaCaExtraLaHaceFiable();
    void sinVerificadorNadaEsFiable();

private:
    QByteArray bytesDe(Caso caso) const;
    QString escribir(const QByteArray &bytes);

    std::unique_ptr<Material> _material;
    // Numbers each written file so no two calls write the same path.
    int _archivos = 0;
};

void TestFirmaInstalador::initTestCase()
{
    _material = std::make_unique<Material>();
    QVERIFY2(_material->listo(), qPrintable(_material->error()));
}

QByteArray TestFirmaInstalador::bytesDe(Caso caso) const
{
    switch (caso) {
    case Caso::firmado:
        return _material->firmado();
    case Caso::sinFirmar:
        return _material->sinFirmar();
    case Caso::otroEditor:
        return _material->otroEditor();
    case Caso::raizNoFiable:
        return _material->raizNoFiable();
    case Caso::alterado:
        return _material->alterado();
    case Caso::falsificado:
        return _material->falsificado();
    case Caso::anadido:
        // Bytes after the signature would run without being covered by it.
        return _material->firmado() + QByteArray(8, 'x');
    case Caso::noPrograma:
        // 4096 bytes of 'A' with no program header.
        return QByteArray(4096, 'A');
    case Caso::vacio:
        // An empty file, which gets the same reason as a non-program.
        return {};
    }
    return {};
}

QString TestFirmaInstalador::escribir(const QByteArray &bytes)
{
    // Example: the first call writes verificar-1.exe in Material's folder, the second
    // verificar-2.exe.
    const QString ruta = _material->carpeta() + QStringLiteral("/verificar-%1.exe").arg(++_archivos);
    QFile archivo(ruta);
    // Returns an empty path if the file cannot be opened or the write is short; callers verify the
    // path is not empty.
    if (!archivo.open(QIODevice::WriteOnly) || archivo.write(bytes) != bytes.size())
        return {};
    return ruta;
}

void TestFirmaInstalador::verificar_data()
{
    QTest::addColumn<Caso>("caso");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<bool>("valida");
    QTest::addColumn<QString>("motivo");

    QTest::newRow("firmado por el editor esperado") << Caso::firmado << kEditor << true << QString();
    // With no expected publisher even a good signature is rejected.
    QTest::newRow("sin editor esperado en los ajustes no se confía en nada")
        << Caso::firmado << QString() << false << QStringLiteral("no se ejecuta ninguno");
    // The publisher must match exactly: a missing final period is enough to reject, and the reason
    // quotes the signer first and the expected publisher second.
    QTest::newRow("el editor es otro por una letra")
        << Caso::firmado << QStringLiteral("Duzorodo Software S.L") << false
        << QStringLiteral("firmado por «Duzorodo Software S.L.» y no por «Duzorodo Software S.L»");
    QTest::newRow("sin firmar") << Caso::sinFirmar << kEditor << false
                                << QStringLiteral("el instalador no está firmado");
    QTest::newRow("firmado por otro editor")
        << Caso::otroEditor << kEditor << false
        << QStringLiteral(
               "el instalador está firmado por «Otra Empresa S.A.» y no por «Duzorodo Software S.L.»");
    QTest::newRow("raíz que no es de confianza")
        << Caso::raizNoFiable << kEditor << false
        << QStringLiteral("la firma no procede de una autoridad de confianza");
    QTest::newRow("un byte cambiado tras firmar")
        << Caso::alterado << kEditor << false
        << QStringLiteral("el instalador fue modificado después de firmarse");
    // Rewriting the signed digest to match the changed bytes gives a different reason from the
    // single changed byte.
    QTest::newRow("cambiado y con el resumen firmado cambiado a juego")
        << Caso::falsificado << kEditor << false << QStringLiteral("la firma del instalador no es válida");
    // Eight bytes appended after the signature make the signature unreadable.
    QTest::newRow("datos añadidos tras la firma")
        << Caso::anadido << kEditor << false << QStringLiteral("la firma del instalador no se puede leer");
    QTest::newRow("no es un programa")
        << Caso::noPrograma << kEditor << false << QStringLiteral("no es un programa de Windows");
    QTest::newRow("archivo vacío") << Caso::vacio << kEditor << false
                                   << QStringLiteral("no es un programa de Windows");
}

void TestFirmaInstalador::verificar()
{
    QFETCH(Caso, caso);
    QFETCH(QString, editor);
    QFETCH(bool, valida);
    QFETCH(QString, motivo);

    const QString ruta = escribir(bytesDe(caso));
    QVERIFY(!ruta.isEmpty());
    // The third argument is the extra CA file that lets the test authority count as trusted.
    const FirmaInstalador::Resultado resultado =
        FirmaInstalador::verificar(ruta, editor, _material->caExtra());
    // On a mismatch the failure message shows the verifier's reason.
    QVERIFY2(resultado.valida == valida, qPrintable(resultado.motivo));
    if (valida) {
        QVERIFY(resultado.motivo.isEmpty());
        // A valid result carries the signer's name, which equals the expected publisher.
        QCOMPARE(resultado.firmante, kEditor);
    } else {
        // Only containment is checked, so the reason may carry more text around motivo.
        QVERIFY2(resultado.motivo.contains(motivo), qPrintable(resultado.motivo));
    }
}

// The test CA is in no system store: without the settings' extra CA file the
// same good signature does not chain to a trusted root.
void TestFirmaInstalador::soloLaCaExtraLaHaceFiable()
{
    const QString ruta = escribir(_material->firmado());
    // An empty CA path leaves only the system's roots, which do not include the test authority.
    const FirmaInstalador::Resultado sinCa = FirmaInstalador::verificar(ruta, kEditor, QString());
    QVERIFY(!sinCa.valida);
    QVERIFY2(sinCa.motivo.contains(QStringLiteral("autoridad de confianza")), qPrintable(sinCa.motivo));
    QVERIFY(FirmaInstalador::verificar(ruta, kEditor, _material->caExtra()).valida);
}

// A platform that puts in no verifier of its own trusts nothing, however good the signature.
void TestFirmaInstalador::sinVerificadorNadaEsFiable()
{
    const QString ruta = escribir(_material->firmado());
    // Removes the verifier; the portable one is put back before any assertion, so a failing
    // QVERIFY cannot return with no verifier set for the later tests.
    FirmaInstalador::usar(nullptr);
    const FirmaInstalador::Resultado resultado =
        FirmaInstalador::verificar(ruta, kEditor, _material->caExtra());
    FirmaInstalador::usar(std::make_unique<FirmaInstalador::VerificadorPortable>());
    QVERIFY(!resultado.valida);
    QVERIFY2(resultado.motivo.contains(QStringLiteral("comprobar la firma")), qPrintable(resultado.motivo));
    // With the portable verifier restored, the same file is accepted again.
    QVERIFY(FirmaInstalador::verificar(ruta, kEditor, _material->caExtra()).valida);
}

QTEST_GUILESS_MAIN(TestFirmaInstalador)
#include "test_firmainstalador.moc"
