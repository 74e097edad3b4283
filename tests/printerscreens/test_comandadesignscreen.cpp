// The kitchen-ticket design screen and its preview, driven through the real
// widgets against duzorodo-server and virtual printers on loopback ports.

#include "pantallasimpresoras.h"

#include "screens/comandadesignscreen.h"
#include "services/comandalayoutservice.h"
#include "widgets/boton.h"
#include "widgets/chip.h"
#include "widgets/comandaticketpreview.h"
#include "widgets/mensajero.h"
#include "widgets/superposicion.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QToolButton>

using namespace PantallasImpresoras;
using namespace UiTest;

// Registers ComandaLayout with Qt's metatype system so it can be a QTest data column and be read
// back with QFETCH in vistaPreviaIgualAlTicket.
Q_DECLARE_METATYPE(ComandaLayout)

namespace {
// Fixed moment handed to the screen as its clock in abrirDiseno, so the preview's date and time
// row is the same text on every run and can be compared exactly.
const QDateTime kMomento(QDate(2025, 3, 5), QTime(14, 7));

// Layout with every optional part switched off and uppercase off, leaving little more than the
// item lines; used as a data row to check that the preview and the printed ticket still match when
// almost nothing is shown.
ComandaLayout soloArticulos()
{
    ComandaLayout diseno;
    diseno.mostrarZona = false;
    diseno.mostrarTituloComanda = false;
    diseno.mostrarReferencia = false;
    diseno.mostrarFechaHora = false;
    diseno.mayusculas = false;
    diseno.mostrarNotas = false;
    diseno.espacioEntreArticulos = false;
    diseno.mostrarTotalUnidades = false;
    return diseno;
}

// Layout that differs from the default in item size, footer, separator and trailing paper lines;
// the footer keeps its leading and trailing spaces so the tests can see it stored as typed.
ComandaLayout grandeConPie()
{
    ComandaLayout diseno;
    diseno.tamanoArticulos = TamanoArticulo::grande;
    diseno.textoPie = QStringLiteral("  ¡Marchando!  ");
    diseno.separador = QStringLiteral("*");
    diseno.lineasFinales = 5;
    return diseno;
}
} // namespace

// Each case opens a new root and design screen over a server session with no printers and cleared
// preferences, so no saved layout or printer carries over from one case to the next.
class TestComandaDesignScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void muestraElDisenoGuardado();
    void papelFinalEntreUnoYOcho();
    void pieDeComoMucho32Caracteres();
    void cadaCambioSeGuardaYSeVe();
    void restablecerGuardaElDisenoPorDefecto();
    void probarEligeImpresora_data();
    void probarEligeImpresora();
    void vistaPreviaIgualAlTicket_data();
    void vistaPreviaIgualAlTicket();

private:
    ComandaDesignScreen *abrirDiseno();
    // Shorthand that fetches a child widget of the open design screen by its name, typed as T.
    template <typename T> T *w(const QString &nombre) const { return hallar<T>(_diseno, nombre); }
    // Clicks the named button with the left mouse button, so the screen's own click handling runs
    // as it would for a user.
    void pulsar(const QString &nombre) { QTest::mouseClick(w<QAbstractButton>(nombre), Qt::LeftButton); }

    // Lives for the whole run because preferenciasEn points QSettings at this folder; every case
    // reads and writes the layout there.
    QTemporaryDir _preferencias;
    // Started once in initTestCase and shared by every case; each case logs in again through
    // entrarSinImpresoras.
    std::unique_ptr<ServerFixture> _server;
    // Rebuilt in each case and destroyed in cleanup, taking its screens with it.
    std::unique_ptr<RozezezoDozerIzu> _raiz;
    // QPointer, so it reads as null once the screen is deleted instead of pointing at freed
    // memory.
    QPointer<ComandaDesignScreen> _diseno;
};

void TestComandaDesignScreen::initTestCase()
{
    sinAnimaciones();
    QVERIFY(_preferencias.isValid());
    // Must run before any QSettings use in init or in a case, so the layout service stores under
    // the temporary folder.
    preferenciasEn(_preferencias);
    _server = std::make_unique<ServerFixture>();
    // Without a running server every case would fail at login; this stops the run and shows the
    // server's start error.
    QVERIFY2(_server->isRunning(), qPrintable(_server->startError()));
}

void TestComandaDesignScreen::init()
{
    // Clears the stored layout so a layout saved by one case does not become what the next case
    // opens with.
    QSettings().clear();
    entrarSinImpresoras(*_server);
}

void TestComandaDesignScreen::cleanup()
{
    _raiz.reset();
    vaciarBorrados();
}

ComandaDesignScreen *TestComandaDesignScreen::abrirDiseno()
{
    // The root must already show home, because the design screen is pushed over it.
    _raiz = abrirRaiz();
    _diseno = abrir(*_raiz, new ComandaDesignScreen);
    // Set before waiting for the load, so the preview built once loading ends already uses
    // kMomento.
    _diseno->setReloj([] { return kMomento; });
    // The spy exists before cargando() is checked; if loading has already finished there is
    // nothing to wait for, otherwise the wait is capped at 5 seconds.
    QSignalSpy cargado(_diseno.data(), &ComandaDesignScreen::cargado);
    if (_diseno->cargando())
        cargado.wait(5000);
    return _diseno;
}

void TestComandaDesignScreen::muestraElDisenoGuardado()
{
    // A non-default layout is saved before opening, so the screen must read it from storage
    // instead of showing defaults.
    ComandaLayout guardado = grandeConPie();
    guardado.mostrarReferencia = false;
    ComandaLayoutService::saveNow(guardado);
    abrirDiseno();
    QVERIFY(!_diseno->cargando());
    QCOMPARE(_diseno->diseno(), guardado);
    QCOMPARE(_diseno->vistaPrevia()->diseno(), guardado);
    QCOMPARE(w<QLineEdit>(QStringLiteral("pie"))->text(), QStringLiteral("  ¡Marchando!  "));
    QCOMPARE(w<QLineEdit>(QStringLiteral("pie"))->placeholderText(), QStringLiteral("Ej. ¡Marchando!"));
    QVERIFY(w<Chip>(QStringLiteral("grande"))->seleccionado());
    QVERIFY(!w<Chip>(QStringLiteral("alto"))->seleccionado());
    QVERIFY(!w<Chip>(QStringLiteral("mesa"))->seleccionado());
    QVERIFY(w<Chip>(QStringLiteral("hora"))->seleccionado());
    // The chip whose text is "***" is the one selected for the '*' separator of grandeConPie, and
    // the first separator chip is not.
    QVERIFY(w<Chip>(QStringLiteral("separador_2"))->seleccionado());
    QCOMPARE(w<Chip>(QStringLiteral("separador_2"))->text(), QStringLiteral("***"));
    QVERIFY(!w<Chip>(QStringLiteral("separador_0"))->seleccionado());
    QCOMPARE(w<QLabel>(QStringLiteral("lineasFinales"))->text(), QStringLiteral("5"));
    QCOMPARE(w<QToolButton>(QStringLiteral("restablecer"))->toolTip(),
             QStringLiteral("Volver al diseño por defecto"));
    // The title is looked up from the navigator's top, which is the design screen just pushed.
    QCOMPARE(hallar<QLabel>(_raiz->navigator()->top(), QStringLiteral("titulo"))->text(),
             QStringLiteral("Diseño de comanda"));
}

void TestComandaDesignScreen::papelFinalEntreUnoYOcho()
{
    ComandaLayout guardado;
    // Starting at 2 means one click on minus reaches the lower bound of 1.
    guardado.lineasFinales = 2;
    ComandaLayoutService::saveNow(guardado);
    abrirDiseno();
    auto *menos = w<QToolButton>(QStringLiteral("menosLineas"));
    auto *mas = w<QToolButton>(QStringLiteral("masLineas"));
    auto *valor = w<QLabel>(QStringLiteral("lineasFinales"));
    QVERIFY(menos->isEnabled() && mas->isEnabled());

    // From 2 to 1: minus disables at the minimum and the new value is saved at once, without a
    // separate save step.
    QTest::mouseClick(menos, Qt::LeftButton);
    QCOMPARE(valor->text(), QStringLiteral("1"));
    QVERIFY(!menos->isEnabled());
    QVERIFY(mas->isEnabled());
    QCOMPARE(ComandaLayoutService::loadNow().lineasFinales, 1);
    // A disabled button does nothing.
    QTest::mouseClick(menos, Qt::LeftButton);
    QCOMPARE(_diseno->diseno().lineasFinales, 1);

    // From 1, seven clicks give 8, the upper bound; plus then disables and one more click leaves
    // 8.
    for (int i = 0; i < 7; ++i)
        QTest::mouseClick(mas, Qt::LeftButton);
    QCOMPARE(valor->text(), QStringLiteral("8"));
    QVERIFY(!mas->isEnabled());
    QVERIFY(menos->isEnabled());
    QTest::mouseClick(mas, Qt::LeftButton);
    QCOMPARE(_diseno->diseno().lineasFinales, 8);
    QCOMPARE(ComandaLayoutService::loadNow().lineasFinales, 8);
}

void TestComandaDesignScreen::pieDeComoMucho32Caracteres()
{
    abrirDiseno();
    auto *pie = w<QLineEdit>(QStringLiteral("pie"));
    // Eight characters plus 24 '!' make exactly 32; typing a 33rd character checks that the field
    // refuses it.
    const QString treintaYDos = QStringLiteral(" Gracias") + QString(24, QLatin1Char('!'));
    QCOMPARE(treintaYDos.size(), 32);
    QTest::keyClicks(pie, treintaYDos + QStringLiteral("X"));
    QCOMPARE(pie->text(), treintaYDos);
    // Stored as typed, spaces included; the ticket trims it when it prints.
    QCOMPARE(_diseno->diseno().textoPie, treintaYDos);
    QCOMPARE(ComandaLayoutService::loadNow().textoPie, treintaYDos);
    // The preview shows the footer trimmed, so the leading space is gone there.
    QVERIFY(_diseno->vistaPrevia()->lineasTexto().contains(treintaYDos.trimmed()));
}

void TestComandaDesignScreen::cadaCambioSeGuardaYSeVe()
{
    abrirDiseno();
    ComandaTicketPreview *vista = _diseno->vistaPrevia();
    // With the default layout the preview has three full-width '=' separators plus the reference
    // and date rows built from kMomento.
    const QStringList antes = vista->lineasTexto();
    QCOMPARE(antes.count(QString(32, QLatin1Char('='))), 3);
    QVERIFY(antes.contains(QStringLiteral("MESA 5")));
    QVERIFY(antes.contains(QStringLiteral("05/03/2025 Hora: 14:07")));

    // "Mesa" and "Hora" off: no reference, no date row, no second separator.
    pulsar(QStringLiteral("mesa"));
    pulsar(QStringLiteral("hora"));
    QVERIFY(!w<Chip>(QStringLiteral("mesa"))->seleccionado());
    QVERIFY(!w<Chip>(QStringLiteral("hora"))->seleccionado());
    QStringList esperadas = antes;
    esperadas.removeAll(QStringLiteral("MESA 5"));
    esperadas.removeAll(QStringLiteral("05/03/2025 Hora: 14:07"));
    // The search starts at index 3, so the line removed is the first '=' separator at or after
    // that position, not an earlier one.
    esperadas.removeAt(esperadas.indexOf(QString(32, QLatin1Char('=')), 3));
    QCOMPARE(vista->lineasTexto(), esperadas);
    ComandaLayout guardado = ComandaLayoutService::loadNow();
    QVERIFY(!guardado.mostrarReferencia);
    QVERIFY(!guardado.mostrarFechaHora);

    // Every click saves at once; the stored layout is read back after the four changes and must
    // equal the screen's own.
    pulsar(QStringLiteral("normal"));
    pulsar(QStringLiteral("separador_1"));
    pulsar(QStringLiteral("mayusculas"));
    pulsar(QStringLiteral("unidades"));
    guardado = ComandaLayoutService::loadNow();
    QCOMPARE(guardado.tamanoArticulos, TamanoArticulo::normal);
    QVERIFY(w<Chip>(QStringLiteral("normal"))->seleccionado());
    QVERIFY(!w<Chip>(QStringLiteral("alto"))->seleccionado());
    // The separator chip clicked here selects the '-' separator, which the preview then draws 32
    // characters wide.
    QCOMPARE(guardado.separador, QStringLiteral("-"));
    QVERIFY(!guardado.mayusculas);
    QVERIFY(!guardado.mostrarTotalUnidades);
    QCOMPARE(guardado, _diseno->diseno());
    const QStringList ahora = vista->lineasTexto();
    QVERIFY(ahora.contains(QStringLiteral("2x Croquetas de jamón")));
    QVERIFY(ahora.contains(QString(32, QLatin1Char('-'))));
    QVERIFY(!ahora.contains(QStringLiteral("6 unidades")));
    // A choice already made stays made.
    pulsar(QStringLiteral("normal"));
    QVERIFY(w<Chip>(QStringLiteral("normal"))->seleccionado());
    QCOMPARE(ComandaLayoutService::loadNow().tamanoArticulos, TamanoArticulo::normal);
}

void TestComandaDesignScreen::restablecerGuardaElDisenoPorDefecto()
{
    // Starts from grandeConPie and then switches the zone off, so restoring has several
    // non-default fields to undo.
    ComandaLayoutService::saveNow(grandeConPie());
    abrirDiseno();
    pulsar(QStringLiteral("zona"));
    QVERIFY(!ComandaLayoutService::loadNow().mostrarZona);

    pulsar(QStringLiteral("restablecer"));
    QCOMPARE(w<QLineEdit>(QStringLiteral("pie"))->text(), QString());
    QCOMPARE(_diseno->diseno(), ComandaLayout{});
    QCOMPARE(ComandaLayoutService::loadNow(), ComandaLayout{});
    // Checks the raw stored value too: the settings entry under kKey holds exactly the JSON text
    // of the default layout.
    QCOMPARE(QSettings().value(ComandaLayoutService::kKey).toString().toUtf8(), ComandaLayout{}.toJsonText());
    QVERIFY(w<Chip>(QStringLiteral("zona"))->seleccionado());
    QVERIFY(w<Chip>(QStringLiteral("alto"))->seleccionado());
    QVERIFY(w<Chip>(QStringLiteral("separador_0"))->seleccionado());
    QCOMPARE(w<QLabel>(QStringLiteral("lineasFinales"))->text(), QStringLiteral("3"));
    QCOMPARE(_diseno->vistaPrevia()->diseno(), ComandaLayout{});
}

void TestComandaDesignScreen::probarEligeImpresora_data()
{
    // Each row gives the number of printers registered, the dialog answer, the index of the
    // printer that should get the test ticket (-1 for none), the expected notice, whether it is an
    // error, and the default printer.
    QTest::addColumn<int>("impresoras");
    // The dialog's answer: the index chosen, or -1 to close it without choosing.
    QTest::addColumn<int>("respuesta");
    QTest::addColumn<int>("impresa");
    QTest::addColumn<QString>("aviso");
    QTest::addColumn<bool>("error");
    // The printer marked as default, or -1 for none.
    QTest::addColumn<int>("porDefecto");

    // No printers: no dialog, nothing printed, and an error notice.
    QTest::newRow("ninguna") << 0 << -1 << -1 << "No tienes impresoras guardadas." << true << -1;
    // A single printer is printed to without a dialog, so the answer is never used.
    QTest::newRow("una, sin preguntar") << 1 << -1 << 0 << "Prueba enviada a \"Cocina\"." << false << -1;
    QTest::newRow("varias, elige la segunda") << 2 << 1 << 1 << "Prueba enviada a \"Barra\"." << false << -1;
    // Closing the dialog without choosing prints nothing and shows no notice.
    QTest::newRow("varias, cierra sin elegir") << 2 << -1 << -1 << "" << false << -1;
    // Several printers and no till terminal listing them: the default one, as for every document.
    QTest::newRow("varias, la de por defecto sin preguntar")
        << 2 << -1 << 1 << "Prueba enviada a \"Barra\"." << false << 1;
}

void TestComandaDesignScreen::probarEligeImpresora()
{
    QFETCH(int, impresoras);
    QFETCH(int, respuesta);
    QFETCH(int, impresa);
    QFETCH(QString, aviso);
    QFETCH(bool, error);
    QFETCH(int, porDefecto);

    // Each virtual printer listens on its own loopback port; i == porDefecto marks at most one of
    // them as default.
    std::vector<std::unique_ptr<escpos::VirtualPrinter>> virtuales;
    const QStringList nombres{QStringLiteral("Cocina"), QStringLiteral("Barra")};
    for (int i = 0; i < impresoras; ++i) {
        virtuales.push_back(impresoraVirtual());
        // impresoraVirtual gives null when the printer cannot listen, and the case stops here.
        QVERIFY(virtuales.back());
        registrar(nombres.at(i), QStringLiteral("127.0.0.1"), virtuales.back()->port(), i == porDefecto);
    }
    abrirDiseno();
    QStringList opciones;
    QString titulo;
    int dialogos = 0;
    // Answers the next overlay dialog instead of a user: records its title and option button
    // texts, then returns the chosen index, or an invalid QVariant for closing without a choice.
    // It is set before the click so it is ready when the dialog opens.
    Superposicion::responderSiguiente([&](Superposicion *capa) {
        ++dialogos;
        titulo = capa->findChild<QLabel *>(QStringLiteral("tituloDialogo"))->text();
        for (const Boton *boton : capa->findChildren<Boton *>(QRegularExpression(QStringLiteral("^opcion_"))))
            opciones.append(boton->text());
        return respuesta >= 0 ? QVariant(respuesta) : QVariant();
    });
    // Both spies are made before the click so signals emitted during the send are counted.
    QSignalSpy terminada(_diseno.data(), &ComandaDesignScreen::pruebaTerminada);
    QSignalSpy avisos(_raiz->mensajero(), &Mensajero::mostrado);
    auto *probar = w<Boton>(QStringLiteral("probar"));
    QCOMPARE(probar->text(), QStringLiteral("Probar"));
    QTest::mouseClick(probar, Qt::LeftButton);
    QVERIFY(!probar->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(terminada.count() >= 1, 10000);
    QVERIFY(probar->isEnabled());
    QCOMPARE(probar->text(), QStringLiteral("Probar"));

    // A dialog opens only with more than one printer and none marked default; for example, 2
    // printers with default -1 expect 1 dialog, and 2 printers with default 1 expect none.
    QCOMPARE(dialogos, impresoras > 1 && porDefecto < 0 ? 1 : 0);
    if (!dialogos)
        Superposicion::olvidarRespuestas();
    else {
        QCOMPARE(titulo, QStringLiteral("Imprimir prueba en..."));
        QCOMPARE(opciones, nombres.mid(0, impresoras));
    }
    // The printer keeps a document once the connection that carried it is closed.
    for (int i = 0; i < impresoras; ++i)
        QTRY_COMPARE(virtuales.at(i)->documentCount(), i == impresa ? 1 : 0);
    if (aviso.isEmpty()) {
        QCOMPARE(avisos.size(), 0);
    } else {
        QCOMPARE(avisos.size(), 1);
        // The notice signal carries its text first and whether it is an error second.
        QCOMPARE(avisos.first().at(0).toString(), aviso);
        QCOMPARE(avisos.first().at(1).toBool(), error);
    }
}

void TestComandaDesignScreen::vistaPreviaIgualAlTicket_data()
{
    QTest::addColumn<ComandaLayout>("diseno");
    QTest::newRow("por defecto") << ComandaLayout{};
    QTest::newRow("todo apagado menos los artículos") << soloArticulos();
    QTest::newRow("grande con pie y separador *") << grandeConPie();
}

void TestComandaDesignScreen::vistaPreviaIgualAlTicket()
{
    QFETCH(ComandaLayout, diseno);
    auto impresora = impresoraVirtual();
    QVERIFY(impresora);
    // With a single registered printer the test ticket goes to it without a dialog.
    registrar(QStringLiteral("Cocina"), QStringLiteral("127.0.0.1"), impresora->port());
    ComandaLayoutService::saveNow(diseno);
    abrirDiseno();
    QCOMPARE(_diseno->diseno(), diseno);

    QSignalSpy recibido(impresora.get(), &escpos::VirtualPrinter::documentReceived);
    auto *probar = w<Boton>(QStringLiteral("probar"));
    // What the button shows while the ticket is on its way.
    QString textoEnviando;
    bool activoEnviando = true;
    // Runs when the virtual printer accepts the connection, that is while the ticket is on its
    // way, and records the button's state at that moment; the button is the context object, so the
    // connection ends with it.
    connect(impresora.get(), &escpos::VirtualPrinter::connectionAccepted, probar, [&] {
        textoEnviando = probar->text();
        activoEnviando = probar->isEnabled();
    });
    QTest::mouseClick(probar, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(recibido.count() >= 1, 10000);
    QCOMPARE(textoEnviando, QStringLiteral("Enviando..."));
    QVERIFY(!activoEnviando);
    QTRY_COMPARE(_raiz->mensajero()->texto(), QStringLiteral("Prueba enviada a \"Cocina\"."));
    QCOMPARE(probar->text(), QStringLiteral("Probar"));

    // lineasImpresas drops empty lines and shortens full-width separators to 32 characters, so the
    // printed ticket compares line by line with the preview.
    const QStringList impresas = lineasImpresas(impresora->decoded(0));
    const QStringList vistas = _diseno->vistaPrevia()->lineasTexto();
    QCOMPARE(vistas, impresas);
    // The sample item line follows the uppercase switch; soloArticulos turns it off, so that row
    // expects the mixed-case text.
    QVERIFY(
        vistas.contains(QStringLiteral("2x ") + (diseno.mayusculas ? QStringLiteral("CROQUETAS DE JAMÓN")
                                                                   : QStringLiteral("Croquetas de jamón"))));
}

QTEST_MAIN(TestComandaDesignScreen)
#include "test_comandadesignscreen.moc"
