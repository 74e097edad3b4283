// The desktop updater against the real release feed over HTTPS: what each
// release leads to, the declined version, one check at a time, and the
// installer that is started only with a good signature of the expected
// publisher (installers signed here by osslsigncode under throw-away CAs).

#include "feedfixture.h"
#include "instaladores.h"

#include "core/settings.h"
#include "main/actualizadorpc.h"
#include "main/rozezezodozerizu.h"
#include "services/actualizacion.h"
#include "services/securestore.h"
#include "widgets/mensajero.h"
#include "widgets/navigator.h"
#include "widgets/superposicion.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Instaladores;

namespace {

// Selects which prepared installer bytes the feed serves; bytesDe maps each value to the matching
// Material accessor.
enum class Caso { firmado, sinFirmar, otroEditor, raizNoFiable, alterado };

// What the offer dialogs looked like and how many opened.
struct Ofertas
{
    // Incremented by the answer callback each time it handles a dialog, so 0 means nothing was
    // offered.
    int veces = 0;
    QString titulo;
    QString texto;
};

// Searches every descendant of raiz for a QLabel with that object name; with none found it returns
// an empty string, so comparing against an empty expected text also passes when the label is
// absent.
QString textoDe(const QWidget *raiz, const char *nombre)
{
    const auto *label = raiz->findChild<QLabel *>(QLatin1String(nombre));
    return label ? label->text() : QString();
}

// The next dialog is answered with `respuesta` and noted in `ofertas`.
void responder(Ofertas *ofertas, QVariant respuesta)
{
    // The callback captures ofertas by pointer, so the Ofertas must outlive the dialog; each test
    // keeps it as a local until it returns.
    Superposicion::responderSiguiente([ofertas, respuesta](Superposicion *capa) {
        ++ofertas->veces;
        ofertas->titulo = textoDe(capa, "tituloDialogo");
        ofertas->texto = textoDe(capa, "textoOferta");
        // The returned value is the dialog's answer: true accepts the offer, false is "Más tarde",
        // and a null QVariant acts as closing it without an answer.
        return respuesta;
    });
}

Superposicion *progresoAbierto()
{
    for (Superposicion *capa : Superposicion::abiertas()) {
        // contenido() is checked for null first, since a layer may have no content widget.
        if (capa->contenido() && capa->contenido()->objectName() == QLatin1String("progresoActualizacion"))
            return capa;
    }
    return nullptr;
}

// The open layer (dialog) that holds a child named `nombre`.
Superposicion *capaCon(const char *nombre)
{
    // Returns the first open layer with a descendant of that object name, or nullptr when none has
    // one.
    for (Superposicion *capa : Superposicion::abiertas()) {
        if (capa->findChild<QWidget *>(QLatin1String(nombre)))
            return capa;
    }
    return nullptr;
}

// The toasts of a check after the one that says it is looking, which a manual check shows first.
QStringList resultado(const QSignalSpy &avisos, bool manual)
{
    // Example: a manual check that emitted [kBuscando, "Ya tienes la última versión (v1.0.10)."]
    // gives just the second text; if the first toast is not kBuscando, one string is returned with
    // the prefix and all texts joined by " | ", so the comparison fails and shows them. Automatic
    // checks return every toast unchanged.
    QStringList textos;
    for (const QList<QVariant> &aviso : avisos)
        textos.append(aviso.first().toString());
    if (manual) {
        if (textos.value(0) != ActualizadorPc::kBuscando)
            return {QStringLiteral("(no dijo que buscaba) ") + textos.join(QStringLiteral(" | "))};
        textos.removeFirst();
    }
    return textos;
}

// The single request line each completed check should leave in the feed's log: a GET of the latest
// release with this accept header.
const QString kConsultaEsperada = QStringLiteral(
    "GET /repos/duzorodo/ruvudoze-dud-izarerid/releases/latest accept=application/vnd.github+json");
// %1 is filled with the version without its leading "v": the "v1.0.11" rows expect "1.0.11" here.
const QString kOfertaEsperada = QStringLiteral("Hay una actualización de Zadididi ZUV (1.0.10 → %1).\n"
                                               "Se instalará y la aplicación se volverá a abrir sola.");

} // namespace
// Needed so Caso can be a QTest data column and be read with QFETCH.
Q_DECLARE_METATYPE(Caso)

class TestActualizadorPc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void cadaPublicacion_data();
    void cadaPublicacion();
    void soloUnMsiNoOfreceNiAvisa();
    void consultaFallida_data();
    void consultaFallida();
    void masTardeYVolverAOfrecer();
    void manualDuranteAutomaticaNoHaceNada();
    void manualLentaDiceQueBusca();
    void sinEditorNoSeConsultaNiSeOfrece_data();
    void sinEditorNoSeConsultaNiSeOfrece();
    void iniciarUnaVezPorEjecucion();
    void instalador_data();
    void instalador();
    void progresoNoSeDescarta();
    void sinWindowsSeGuardaYSeAvisa();

private:
    // A feed of `etiqueta` serving `archivos`, with the settings pointing at it.
    void servir(std::optional<QString> etiqueta, const QMap<QString, QByteArray> &archivos,
                QStringList extra = {}, QString editor = kEditor);
    QByteArray bytesDe(Caso caso) const;
    Navigator *nav() const { return _root->navigator(); }

    // Built once in initTestCase and shared by every test.
    std::unique_ptr<Material> _material;
    // Lives for the whole run, since TMPDIR points at it from initTestCase on.
    QTemporaryDir _temporal;
    // Replaced by each call to servir and released in cleanup after the feed that serves from it.
    std::unique_ptr<QTemporaryDir> _carpetaFeed;
    std::unique_ptr<FeedFixture> _feed;
    // A fresh main window is built for each test in init and destroyed in cleanup.
    std::unique_ptr<RozezezoDozerIzu> _root;
    // What the seams saw.
    QList<QPair<QString, QStringList>> _arrancados;
    // Exit codes passed to the exit seam; a started installation expects exactly {0}.
    QList<int> _salidas;
};

void TestActualizadorPc::initTestCase()
{
    // Turns off Qt's general UI effects so dialogs appear and close without animated effects.
    QApplication::setEffectEnabled(Qt::UI_General, false);
    // The installer's file goes to the system's temporary folder: here, one of the test's own.
    QVERIFY(_temporal.isValid());
    // Set before anything asks for the temporary path; the comparison uses canonicalPath because
    // QDir::tempPath returns a canonical path, which can differ from the folder's path where it
    // passes through a symbolic link.
    qputenv("TMPDIR", QFile::encodeName(_temporal.path()));
    QCOMPARE(QDir::tempPath(), QDir(_temporal.path()).canonicalPath());
    _material = std::make_unique<Material>();
    QVERIFY2(_material->listo(), qPrintable(_material->error()));
}

void TestActualizadorPc::init()
{
    // Each test starts with a new in-memory secure store.
    SecureStore::setShared(std::make_shared<MemoryStore>());
    Superposicion::olvidarRespuestas();
    // Clears the singleton's state before the seams below are set on it.
    ActualizadorPc::reiniciar();
    _arrancados.clear();
    _salidas.clear();
    // The launcher seam records program and arguments and reports success, so no installer is
    // actually started.
    ActualizadorPc::setLanzador([this](const QString &programa, const QStringList &argumentos) {
        _arrancados.append({programa, argumentos});
        return true;
    });
    // The exit seam only records the status instead of ending the process.
    ActualizadorPc::setSalida([this](int estado) { _salidas.append(estado); });
    _root = std::make_unique<RozezezoDozerIzu>();
    _root->resize(1200, 900);
    _root->show();
    // Waits until the window is shown on screen before any test uses its navigator or toasts.
    QVERIFY(QTest::qWaitForWindowExposed(_root.get()));
}

void TestActualizadorPc::cleanup()
{
    // Waits for a running check to end first; then the window goes before the feed and the feed
    // before the folder it serves from.
    QTRY_VERIFY(!ActualizadorPc::instance().comprobando());
    Superposicion::olvidarRespuestas();
    _root.reset();
    _feed.reset();
    _carpetaFeed.reset();
    ActualizadorPc::reiniciar();
    // Runs the pending deleteLater calls now, so widgets scheduled for deletion in this test do
    // not linger into the next one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Every download in these tests is of the v1.0.11 tag, so removing that one path leaves each
    // instalador row to download afresh.
    QFile::remove(Actualizacion::rutaInstalador(QStringLiteral("1.0.11")));
}

void TestActualizadorPc::servir(std::optional<QString> etiqueta, const QMap<QString, QByteArray> &archivos,
                                QStringList extra, QString editor)
{
    _carpetaFeed = std::make_unique<QTemporaryDir>();
    for (auto it = archivos.cbegin(); it != archivos.cend(); ++it) {
        QFile archivo(_carpetaFeed->filePath(it.key()));
        // A failing QVERIFY inside this helper records the failure but returns only from servir,
        // not from the calling test.
        QVERIFY(archivo.open(QIODevice::WriteOnly));
        archivo.write(it.value());
    }
    // With no tag, --tag is left out and the feed answers without a tag_name, the "-" row of
    // cadaPublicacion.
    if (etiqueta)
        extra << QStringLiteral("--tag") << *etiqueta;
    _feed = std::make_unique<FeedFixture>(_carpetaFeed->path(), _material->certificadoServidor(),
                                          _material->claveServidor(), extra);
    QVERIFY2(_feed->enMarcha(), qPrintable(_feed->errorArranque()));
    // Default-constructed settings, so every field not set below keeps its default rather than the
    // current value.
    Settings ajustes;
    ajustes.releaseFeedBaseUrl = _feed->base();
    // An empty editor is how the sinEditor tests leave the expected publisher unset.
    ajustes.expectedInstallerPublisher = editor;
    // The feed's TLS and the installers' signatures come from the same throw-away CA.
    ajustes.extraCaCertificateFile = _material->caExtra();
    Settings::setCurrent(ajustes);
}

QByteArray TestActualizadorPc::bytesDe(Caso caso) const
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
    }
    // Reached only with a value outside the enumeration.
    return {};
}

void TestActualizadorPc::cadaPublicacion_data()
{
    QTest::addColumn<QString>("etiqueta"); // "-": the answer has no tag_name
    QTest::addColumn<bool>("manual");
    QTest::addColumn<QString>("ofrece");
    QTest::addColumn<QString>("aviso");

    // The message names the running version, v1.0.10, even when the feed publishes 1.0.9.
    const QString alDia = QStringLiteral("Ya tienes la última versión (v1.0.10).");
    const auto e = [](const char *texto) { return QString::fromUtf8(texto); };
    QTest::newRow("v1.0.11 manual: se ofrece") << e("v1.0.11") << true << "1.0.11" << QString();
    QTest::newRow("v1.0.11 automática: se ofrece") << e("v1.0.11") << false << "1.0.11" << QString();
    // A tag without the leading "v" is accepted as well.
    QTest::newRow("1.1.0 automática: se ofrece") << e("1.1.0") << false << "1.1.0" << QString();
    // 1.0.9 is older than 1.0.10, so versions are compared by number: as plain text "1.0.9" would
    // sort after "1.0.10".
    QTest::newRow("1.0.9 manual: al día") << e("1.0.9") << true << QString() << alDia;
    QTest::newRow("1.0.9 automática: nada") << e("1.0.9") << false << QString() << QString();
    QTest::newRow("1.0.10 manual: al día") << e("1.0.10") << true << QString() << alDia;
    QTest::newRow("1.0.10 automática: nada") << e("1.0.10") << false << QString() << QString();
    // Two parts are not enough; a manual check reports the bad format and an automatic one stays
    // silent.
    QTest::newRow("1.0 manual: formato")
        << e("1.0") << true << QString()
        << QStringLiteral("La última versión publicada (\"1.0\") no tiene el formato 1.0.0.");
    QTest::newRow("1.0 automática: nada") << e("1.0") << false << QString() << QString();
    // A missing tag_name is reported as an empty quoted version.
    QTest::newRow("sin tag_name manual: formato de la versión vacía")
        << e("-") << true << QString()
        << QStringLiteral("La última versión publicada (\"\") no tiene el formato 1.0.0.");
}

void TestActualizadorPc::cadaPublicacion()
{
    QFETCH(QString, etiqueta);
    QFETCH(bool, manual);
    QFETCH(QString, ofrece);
    QFETCH(QString, aviso);
    // The "-" row becomes std::nullopt, so the feed answers without tag_name.
    servir(etiqueta == QLatin1String("-") ? std::nullopt : std::optional<QString>(etiqueta),
           {{QStringLiteral("Duzorodo_Setup.exe"), _material->firmado()}});

    Ofertas ofertas;
    // Every row declines with false, so even an offered version is never downloaded, which the
    // last check confirms.
    responder(&ofertas, false);
    QSignalSpy avisos(_root->mensajero(), &Mensajero::mostrado);
    QSignalSpy fin(&ActualizadorPc::instance(), &ActualizadorPc::comprobacionTerminada);
    ActualizadorPc::comprobar(nav(), manual);
    QTRY_COMPARE(fin.count(), 1);

    // Exactly one request, the release query; no download request follows.
    QCOMPARE(_feed->peticiones(), QStringList{kConsultaEsperada});
    QCOMPARE(ofertas.veces, ofrece.isEmpty() ? 0 : 1);
    if (!ofrece.isEmpty()) {
        QCOMPARE(ofertas.titulo, QStringLiteral("Nueva versión disponible"));
        QCOMPARE(ofertas.texto, kOfertaEsperada.arg(ofrece));
    }
    // For manual rows the leading "searching" toast is stripped first, so only the result is
    // compared.
    QCOMPARE(resultado(avisos, manual), aviso.isEmpty() ? QStringList{} : QStringList{aviso});
    // "Buscando…" does not stay over an offer.
    QVERIFY(!_root->mensajero()->visible() || _root->mensajero()->texto() != ActualizadorPc::kBuscando);
    QCOMPARE(_feed->descargas(), 0);
}

void TestActualizadorPc::soloUnMsiNoOfreceNiAvisa()
{
    // The only asset is an .msi, so no .exe installer is found to offer.
    servir(QStringLiteral("v1.0.11"), {{QStringLiteral("Duzorodo_Setup.msi"), _material->firmado()}});
    Ofertas ofertas;
    responder(&ofertas, true);
    QSignalSpy avisos(_root->mensajero(), &Mensajero::mostrado);
    QSignalSpy fin(&ActualizadorPc::instance(), &ActualizadorPc::comprobacionTerminada);
    ActualizadorPc::comprobar(nav(), true);
    QTRY_COMPARE(fin.count(), 1);
    QCOMPARE(_feed->consultas(), 1);
    QCOMPARE(ofertas.veces, 0);
    // Even a manual check shows nothing after its "searching" toast, and that toast is gone at the
    // end.
    QCOMPARE(resultado(avisos, true), QStringList{});
    QVERIFY(!_root->mensajero()->visible());
}

void TestActualizadorPc::consultaFallida_data()
{
    QTest::addColumn<QStringList>("fallo");
    QTest::addColumn<bool>("manual");
    // A transport failure leaves a "[UPDATE]" line; a status other than 200 is an answer.
    QTest::addColumn<bool>("diagnostico");

    // The delayed answer would say "up to date": only the time limit gives the failure notice.
    const QStringList tarde{QStringLiteral("--delay"), QStringLiteral("latest=20000")};
    const QStringList error500{QStringLiteral("--fail"), QStringLiteral("latest=500")};
    // Cutting the connection mid-answer is a transport failure, so these rows expect the
    // "[UPDATE]" debug line.
    const QStringList cortada{QStringLiteral("--cut"), QStringLiteral("latest")};
    QTest::newRow("estado 500, manual") << error500 << true << false;
    QTest::newRow("estado 500, automática") << error500 << false << false;
    QTest::newRow("sin respuesta a tiempo, manual") << tarde << true << true;
    QTest::newRow("sin respuesta a tiempo, automática") << tarde << false << true;
    QTest::newRow("respuesta cortada, manual") << cortada << true << true;
    QTest::newRow("respuesta cortada, automática") << cortada << false << true;
}

// A failed check leaves the screen the user works in as it was; only whoever
// asked with the button hears about it.
void TestActualizadorPc::consultaFallida()
{
    QFETCH(QStringList, fallo);
    QFETCH(bool, manual);
    QFETCH(bool, diagnostico);
    // The feed publishes the running version, 1.0.10, so a complete answer would be "up to date";
    // any failure notice can only come from the failure itself.
    servir(QStringLiteral("1.0.10"), {{QStringLiteral("Duzorodo_Setup.exe"), _material->firmado()}}, fallo);
    ActualizadorPc::Tiempos tiempos;
    // 400 ms is far below the 20000 ms delay, so the "tarde" rows fail by the time limit.
    tiempos.limiteConsulta = std::chrono::milliseconds(400);
    ActualizadorPc::setTiempos(tiempos);

    // A plain named widget pushed onto the navigator as the screen the user works in.
    auto *trabajo = new QWidget;
    trabajo->setObjectName(QStringLiteral("pantallaDeTrabajo"));
    // The push may finish later, so the test waits until the widget is on top before recording the
    // depth.
    QCoro::connect(nav()->push(trabajo), this, [](const QVariant &) {});
    QTRY_COMPARE(nav()->top(), trabajo);
    const int profundidad = nav()->depth();

    QSignalSpy avisos(_root->mensajero(), &Mensajero::mostrado);
    QSignalSpy fin(&ActualizadorPc::instance(), &ActualizadorPc::comprobacionTerminada);
    if (diagnostico)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[UPDATE\\] ")));
    ActualizadorPc::comprobar(nav(), manual);
    QTRY_COMPARE(fin.count(), 1);

    QCOMPARE(nav()->top(), trabajo);
    QCOMPARE(nav()->depth(), profundidad);
    QVERIFY(Superposicion::abiertas().isEmpty());
    QCOMPARE(resultado(avisos, manual),
             manual ? QStringList{QStringLiteral("No se pudo consultar si hay actualizaciones.")}
                    : QStringList{});
    // Also confirms the updater has left its checking state after the failure.
    QVERIFY(!ActualizadorPc::instance().comprobando());
}

// "Más tarde" (or closing the offer) stops the automatic offers of that version;
// entering home and the header's button offer it again.
void TestActualizadorPc::masTardeYVolverAOfrecer()
{
    servir(QStringLiteral("v1.0.11"), {{QStringLiteral("Duzorodo_Setup.exe"), _material->firmado()}});
    QSignalSpy fin(&ActualizadorPc::instance(), &ActualizadorPc::comprobacionTerminada);
    Ofertas ofertas;
    // Records the finished count, runs the call and waits for exactly one more, so each step has
    // ended before the next begins.
    const auto comprobarYEsperar = [&](auto &&llamada) {
        const int antes = fin.count();
        llamada();
        QTRY_COMPARE(fin.count(), antes + 1);
    };

    // Closed without an answer, as tapping outside it does: declined.
    responder(&ofertas, QVariant());
    comprobarYEsperar([&] { ActualizadorPc::comprobar(nav()); });
    QCOMPARE(ofertas.veces, 1);
    // The declined version is stored without its "v", as "1.0.11".
    QCOMPARE(ActualizadorPc::instance().versionRechazada(), QStringLiteral("1.0.11"));

    // The next automatic check (the ten-minute one) says nothing.
    responder(&ofertas, false);
    comprobarYEsperar([&] { ActualizadorPc::comprobar(nav()); });
    // Still one offer: the declined version is not offered automatically.
    QCOMPARE(ofertas.veces, 1);
    // Yet the feed was queried again: declining stops the offer, not the query.
    QCOMPARE(_feed->consultas(), 2);

    // Entering home forgets the answer.
    comprobarYEsperar([&] { ActualizadorPc::alEntrar(nav()); });
    // The false queued before the previous check was still waiting, since that check opened no
    // dialog; it answers this offer, declining 1.0.11 again.
    QCOMPARE(ofertas.veces, 2);

    // "Más tarde" again; the header's button still offers it.
    responder(&ofertas, false);
    comprobarYEsperar([&] { ActualizadorPc::comprobar(nav()); });
    QCOMPARE(ofertas.veces, 2);
    // A manual check offers even the declined version; it takes the false queued before the
    // automatic check just before, which opened no dialog.
    comprobarYEsperar([&] { ActualizadorPc::comprobar(nav(), true); });
    QCOMPARE(ofertas.veces, 3);
    // No answer in this test was true, so nothing was downloaded or started.
    QCOMPARE(_feed->descargas(), 0);
    QVERIFY(_arrancados.isEmpty());
}

void TestActualizadorPc::manualDuranteAutomaticaNoHaceNada()
{
    // The 700 ms delay keeps the first check running while the button is pressed.
    servir(QStringLiteral("1.0.10"), {{QStringLiteral("Duzorodo_Setup.exe"), _material->firmado()}},
           {QStringLiteral("--delay"), QStringLiteral("latest=700")});
    QSignalSpy avisos(_root->mensajero(), &Mensajero::mostrado);
    QSignalSpy fin(&ActualizadorPc::instance(), &ActualizadorPc::comprobacionTerminada);
    ActualizadorPc::comprobar(nav());
    // comprobar returns before the answer arrives, so the first check is still running here.
    QVERIFY(ActualizadorPc::instance().comprobando());
    // Alone, this one would say "Ya tienes la última versión".
    ActualizadorPc::comprobar(nav(), true);
    // Only one check finishes: the press during it started none of its own.
    QTRY_COMPARE(fin.count(), 1);
    QCOMPARE(_feed->consultas(), 1);
    // No toasts at all, not even the "searching" one.
    QCOMPARE(avisos.count(), 0);

    // Once the first has ended, the button works.
    ActualizadorPc::comprobar(nav(), true);
    QTRY_COMPARE(fin.count(), 2);
    // The second press did run and, with the same version published, reports up to date.
    QCOMPARE(resultado(avisos, true), QStringList{QStringLiteral("Ya tienes la última versión (v1.0.10).")});
}

// A question that takes seconds: the button's press is answered at once.
void TestActualizadorPc::manualLentaDiceQueBusca()
{
    // The 1500 ms delay and an empty folder: the answer is late and offers nothing.
    servir(QStringLiteral("1.0.10"), {}, {QStringLiteral("--delay"), QStringLiteral("latest=1500")});
    QSignalSpy avisos(_root->mensajero(), &Mensajero::mostrado);
    QSignalSpy fin(&ActualizadorPc::instance(), &ActualizadorPc::comprobacionTerminada);
    ActualizadorPc::comprobar(nav(), true);
    // The "searching" toast is shown within the comprobar call itself, before any answer.
    QCOMPARE(avisos.count(), 1);
    QCOMPARE(_root->mensajero()->texto(), ActualizadorPc::kBuscando);
    QVERIFY(ActualizadorPc::instance().comprobando());
    // Allows 10 s, more than QTRY's default 5 s, for the delayed answer.
    QTRY_COMPARE_WITH_TIMEOUT(fin.count(), 1, 10000);
    QCOMPARE(avisos.count(), 2);
    // The result toast replaces the "searching" one in the messenger.
    QCOMPARE(_root->mensajero()->texto(), QStringLiteral("Ya tienes la última versión (v1.0.10)."));
}

void TestActualizadorPc::sinEditorNoSeConsultaNiSeOfrece_data()
{
    QTest::addColumn<QString>("como");
    QTest::addColumn<QStringList>("avisos");

    // The same "not configured" text is expected in every row that says anything.
    const QStringList una{ActualizadorPc::kSinConfigurar};
    // Entering home twice in one run says it once.
    QTest::newRow("al entrar") << "entrar" << una;
    // An automatic check without a publisher says nothing at all.
    QTest::newRow("cada diez minutos") << "automatica" << QStringList{};
    // The button says it every time it is pressed.
    QTest::newRow("con el botón") << "manual" << QStringList{una.first(), una.first()};
}

// Without the publisher an installer must be signed by nothing could be installed: the feed is
// not asked, nothing is offered, and only home's entrance and the button say why.
void TestActualizadorPc::sinEditorNoSeConsultaNiSeOfrece()
{
    QFETCH(QString, como);
    QFETCH(QStringList, avisos);
    // An empty QString leaves expectedInstallerPublisher unset.
    servir(QStringLiteral("v1.0.11"), {{QStringLiteral("Duzorodo_Setup.exe"), _material->firmado()}}, {},
           QString());
    Ofertas ofertas;
    responder(&ofertas, true);
    QSignalSpy mostrados(_root->mensajero(), &Mensajero::mostrado);
    // Each way is tried twice, telling apart the entrance that speaks once per run from the button
    // that speaks every time.
    for (int vez = 0; vez < 2; ++vez) {
        if (como == QStringLiteral("entrar"))
            ActualizadorPc::alEntrar(nav());
        else
            ActualizadorPc::comprobar(nav(), como == QStringLiteral("manual"));
        // Without a publisher no check starts, so nothing is running right after each call.
        QVERIFY(!ActualizadorPc::instance().comprobando());
    }
    QStringList textos;
    // std::as_const keeps the range loop from detaching the spy's list.
    for (const QList<QVariant> &aviso : std::as_const(mostrados))
        textos.append(aviso.first().toString());
    QCOMPARE(textos, avisos);
    QCOMPARE(_feed->consultas(), 0);
    QCOMPARE(ofertas.veces, 0);
    QVERIFY(_arrancados.isEmpty());
}

void TestActualizadorPc::iniciarUnaVezPorEjecucion()
{
    // The running version with an empty folder: each scheduled check finds nothing to offer.
    servir(QStringLiteral("1.0.10"), {});
    ActualizadorPc::Tiempos tiempos;
    // First check 100 ms after iniciar, then one every 4000 ms.
    tiempos.primera = std::chrono::milliseconds(100);
    tiempos.periodo = std::chrono::milliseconds(4000);
    ActualizadorPc::setTiempos(tiempos);
    QSignalSpy fin(&ActualizadorPc::instance(), &ActualizadorPc::comprobacionTerminada);
    ActualizadorPc::iniciar(nav());
    // iniciar only schedules; no query is made within the call.
    QCOMPARE(_feed->consultas(), 0);
    QTRY_COMPARE(fin.count(), 1);

    // A second start adds no schedule: its first check would come 100 ms later, so none may come in 700 ms.
    ActualizadorPc::iniciar(nav());
    // 700 ms leaves room for a second schedule's 100 ms first check, which must not come.
    QTest::qWait(700);
    QCOMPARE(fin.count(), 1);

    // Then the periodic check.
    QTRY_COMPARE_WITH_TIMEOUT(fin.count(), 2, 10000);
    // The periodic check is the second query, about 4000 ms after the first.
    QCOMPARE(_feed->consultas(), 2);
}

void TestActualizadorPc::instalador_data()
{
    QTest::addColumn<Caso>("caso");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("editor");
    // motivo is the reason expected after "No se pudo actualizar: "; empty means the installer
    // must be started.
    QTest::addColumn<QString>("motivo");

    QTest::newRow("firmado por el editor esperado: se arranca")
        << Caso::firmado << QStringList() << kEditor << QString();
    QTest::newRow("sin firmar") << Caso::sinFirmar << QStringList() << kEditor
                                << QStringLiteral("el instalador no está firmado");
    QTest::newRow("firmado por otro editor")
        << Caso::otroEditor << QStringList() << kEditor
        << QStringLiteral(
               "el instalador está firmado por «Otra Empresa S.A.» y no por «Duzorodo Software S.L.»");
    QTest::newRow("raíz que no es de confianza")
        << Caso::raizNoFiable << QStringList() << kEditor
        << QStringLiteral("la firma no procede de una autoridad de confianza");
    QTest::newRow("un byte cambiado tras firmar")
        << Caso::alterado << QStringList() << kEditor
        << QStringLiteral("el instalador fue modificado después de firmarse");
    // The release query succeeds but the installer's download answers 404.
    QTest::newRow("descarga con 404")
        << Caso::firmado << QStringList{QStringLiteral("--fail"), QStringLiteral("download=404")} << kEditor
        << QStringLiteral("descarga fallida (404)");
    // The download's connection is cut partway, after the release query has been answered.
    QTest::newRow("descarga cortada")
        << Caso::firmado << QStringList{QStringLiteral("--cut"), QStringLiteral("download")} << kEditor
        << QStringLiteral("la conexión se cortó durante la descarga");
}

void TestActualizadorPc::instalador()
{
    QFETCH(Caso, caso);
    QFETCH(QStringList, extra);
    QFETCH(QString, editor);
    QFETCH(QString, motivo);
    // Kept to compare with the file saved on disk in the success row.
    const QByteArray servido = bytesDe(caso);
    // A versioned file name ending in .exe is still taken as the installer.
    servir(QStringLiteral("v1.0.11"), {{QStringLiteral("Duzorodo_Setup_1.0.11.exe"), servido}}, extra,
           editor);

    Ofertas ofertas;
    // Accepting the offer leads to the download and the signature check.
    responder(&ofertas, true);
    // The screen on top before the check, to confirm the application is back on it after a
    // failure.
    QWidget *pantalla = nav()->top();
    QSignalSpy avisos(_root->mensajero(), &Mensajero::mostrado);
    QSignalSpy fin(&ActualizadorPc::instance(), &ActualizadorPc::comprobacionTerminada);
    // Failure rows allow any "[UPDATE]" debug line; the success row expects one starting with
    // "[UPDATE] instalador".
    if (!motivo.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[UPDATE\\] ")));
    else
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[UPDATE\\] instalador")));
    ActualizadorPc::comprobar(nav());
    QTRY_COMPARE(fin.count(), 1);
    QCOMPARE(ofertas.veces, 1);
    // Every row downloads exactly once, failures included.
    QCOMPARE(_feed->descargas(), 1);
    const QString ruta = Actualizacion::rutaInstalador(QStringLiteral("1.0.11"));

    if (motivo.isEmpty()) {
        QCOMPARE(_arrancados.size(), 1);
        QCOMPARE(_arrancados.first().first, ruta);
        // The installer is started with these four switches, in this order.
        QCOMPARE(_arrancados.first().second,
                 (QStringList{QStringLiteral("/SILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                              QStringLiteral("/NORESTART"), QStringLiteral("/CLOSEAPPLICATIONS")}));
        // After a successful start the application asks to exit once, with status 0.
        QCOMPARE(_salidas, QList<int>{0});
        QFile archivo(ruta);
        QVERIFY(archivo.open(QIODevice::ReadOnly));
        // The saved installer is byte for byte what the feed served.
        QCOMPARE(archivo.readAll(), servido);
        QCOMPARE(avisos.count(), 0);
        return;
    }
    QVERIFY(_arrancados.isEmpty());
    QVERIFY(_salidas.isEmpty());
    // The progress dialog closes on failure, possibly after the notice, so the test waits for it.
    QTRY_VERIFY(!progresoAbierto());
    QCOMPARE(avisos.count(), 1);
    const QString aviso = avisos.first().first().toString();
    // Only the prefix plus motivo is fixed; more text may follow.
    QVERIFY2(aviso.startsWith(QStringLiteral("No se pudo actualizar: ") + motivo), qPrintable(aviso));
    // The failure notice is shown as an error toast.
    QVERIFY(_root->mensajero()->esError());
    // The application goes on where it was.
    QCOMPARE(nav()->top(), pantalla);
}

void TestActualizadorPc::progresoNoSeDescarta()
{
    servir(QStringLiteral("v1.0.11"), {{QStringLiteral("Duzorodo_Setup.exe"), _material->firmado()}},
           {QStringLiteral("--delay"), QStringLiteral("download=1500")});
    Ofertas ofertas;
    responder(&ofertas, true);
    QSignalSpy fin(&ActualizadorPc::instance(), &ActualizadorPc::comprobacionTerminada);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[UPDATE\\] instalador")));
    ActualizadorPc::comprobar(nav());
    QTRY_VERIFY(progresoAbierto());
    Superposicion *progreso = progresoAbierto();
    // The progress layer reports itself as not cancelable.
    QVERIFY(!progreso->cancelable());
    // It has no title label, so textoDe gives an empty string.
    QCOMPARE(textoDe(progreso, "tituloDialogo"), QString());
    QCOMPARE(textoDe(progreso, "textoProgreso"), QStringLiteral("Descargando actualización..."));

    // Neither Escape nor a tap on the shade outside it closes it.
    QTest::keyClick(progreso, Qt::Key_Escape);
    QTest::mouseClick(progreso, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(progresoAbierto(), progreso);
    // The check has not ended while the download is still under way.
    QCOMPARE(fin.count(), 0);

    QTRY_COMPARE(fin.count(), 1);
    QCOMPARE(_arrancados.size(), 1);
    // Once the download arrives the installer is started and the exit requested.
    QCOMPARE(_salidas, QList<int>{0});
}

// Off Windows an installer cannot run: the verified file stays in the temporary
// folder, a dialog says where, and the application goes on.
void TestActualizadorPc::sinWindowsSeGuardaYSeAvisa()
{
#ifdef Q_OS_WIN
    QSKIP("Windows starts the installer");
#endif
    // The system launcher replaces the recording seam so the non-Windows path runs for real.
    ActualizadorPc::setLanzador(ActualizadorPc::lanzadorDelSistema());
    servir(QStringLiteral("v1.0.11"), {{QStringLiteral("Duzorodo_Setup.exe"), _material->firmado()}});
    Ofertas ofertas;
    responder(&ofertas, true);
    QSignalSpy fin(&ActualizadorPc::instance(), &ActualizadorPc::comprobacionTerminada);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[UPDATE\\] instalador")));
    ActualizadorPc::comprobar(nav());
    QTRY_VERIFY(capaCon("textoSinWindows"));
    Superposicion *capa = capaCon("textoSinWindows");
    // The progress dialog has already closed by the time the notice is up.
    QVERIFY(!progresoAbierto());
    const QString aviso = textoDe(capa, "textoSinWindows");
    const QString titulo = textoDe(capa, "tituloDialogo");
    // The check does not end until the notice is acknowledged.
    QCOMPARE(fin.count(), 0);
    auto *entendido = capa->findChild<QPushButton *>(QStringLiteral("entendido"));
    QVERIFY(entendido);
    // Pressing the acknowledgment button is what ends the check.
    entendido->click();
    QTRY_COMPARE(fin.count(), 1);

    const QString ruta = Actualizacion::rutaInstalador(QStringLiteral("1.0.11"));
    QCOMPARE(titulo, QStringLiteral("Actualización descargada"));
    QVERIFY2(aviso.contains(ruta) && aviso.contains(QStringLiteral("Windows")), qPrintable(aviso));
    // The verified installer stays on disk at the path the notice gives.
    QVERIFY(QFile::exists(ruta));
    // The application does not exit after this notice.
    QVERIFY(_salidas.isEmpty());
    // Not offered again every ten minutes, only from home or the button.
    QCOMPARE(ActualizadorPc::instance().versionRechazada(), QStringLiteral("1.0.11"));
}

QTEST_MAIN(TestActualizadorPc)
#include "test_actualizadorpc.moc"
