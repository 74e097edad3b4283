// The printers list and the network search sheet, driven through their real
// widgets against duzorodo-server and virtual printers on loopback ports.

#include "pantallasimpresoras.h"

#include "printing/printertransport.h"
#include "screens/printereditorscreen.h"
#include "screens/printersearchsheet.h"
#include "screens/printerslistscreen.h"
#include "widgets/boton.h"
#include "widgets/chip.h"
#include "widgets/mensajero.h"
#include "widgets/superposicion.h"
#include "widgets/tarjeta.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QToolButton>

using namespace PantallasImpresoras;
using namespace UiTest;

// Drives PrintersListScreen and its search sheet through their widgets, with one server fixture
// for the whole run and a fresh root for each test; widgets are found by object name, so renaming
// an objectName in a screen breaks the matching lookup here.
class TestPrintersListScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sinImpresorasOfreceBuscar();
    void tarjetasConDireccionFamiliasYPorDefecto();
    void falloAlCargarYReintentar();
    void probarImprimeMientrasOtraTarjetaSigueUsable();
    void porDefectoMueveLaInsigniaTrasRecargar();
    void eliminarPreguntaAntes_data();
    void eliminarPreguntaAntes();
    void busquedaMarcaGuardadasYAbreElEditor();
    void busquedaQueAcabaEnSeguida_data();
    void busquedaQueAcabaEnSeguida();

private:
    // Builds a new root, which replaces and so destroys any earlier one, pushes a list screen onto
    // it and returns once the first load has ended or 10 seconds have passed.
    PrintersListScreen *abrirLista();
    Tarjeta *tarjeta(qint64 id) const;
    // Looks up a named child inside the card of printer id and gives null when either the card or
    // the child is missing; tests rely on that null to assert that a badge or button is absent.
    template <typename T> T *en(qint64 id, const QString &nombre) const
    {
        Tarjeta *t = tarjeta(id);
        return t ? t->findChild<T *>(nombre) : nullptr;
    }

    // Holds the preferences directory for the whole run; initTestCase points preferences at it
    // through preferenciasEn.
    QTemporaryDir _preferencias;
    std::unique_ptr<ServerFixture> _server;
    // Recreated by abrirLista and reset in cleanup, so no screen survives from one test into the
    // next.
    std::unique_ptr<RozezezoDozerIzu> _raiz;
    // QPointer turns null once the root destroys the screen, which keeps tarjeta() from touching a
    // deleted list.
    QPointer<PrintersListScreen> _lista;
};

void TestPrintersListScreen::initTestCase()
{
    sinAnimaciones();
    QVERIFY(_preferencias.isValid());
    // Preferences are redirected before the server fixture starts; if the fixture fails to start,
    // its startError becomes the failure message.
    preferenciasEn(_preferencias);
    _server = std::make_unique<ServerFixture>();
    QVERIFY2(_server->isRunning(), qPrintable(_server->startError()));
}

void TestPrintersListScreen::init()
{
    // Runs before every test function and every data row, so each one starts from the state
    // entrarSinImpresoras sets up; sinImpresorasOfreceBuscar relies on that state having no
    // printers saved.
    entrarSinImpresoras(*_server);
}

void TestPrintersListScreen::cleanup()
{
    // The root goes first, so its screens, the list included, are gone before vaciarBorrados runs.
    _raiz.reset();
    vaciarBorrados();
}

PrintersListScreen *TestPrintersListScreen::abrirLista()
{
    _raiz = abrirRaiz();
    _lista = abrir(*_raiz, new PrintersListScreen);
    // The spy is made only after the screen opens, so a load that has already finished emitted
    // cargada with nobody listening; cargando() decides whether there is still a load to wait for.
    QSignalSpy cargada(_lista.data(), &PrintersListScreen::cargada);
    if (_lista->cargando())
        cargada.wait(10000);
    return _lista;
}

Tarjeta *TestPrintersListScreen::tarjeta(qint64 id) const
{
    // Cards are named "impresora_" followed by the printer id, for example "impresora_7".
    return _lista ? _lista->findChild<Tarjeta *>(QStringLiteral("impresora_%1").arg(id)) : nullptr;
}

void TestPrintersListScreen::sinImpresorasOfreceBuscar()
{
    // With no printers saved, the empty state carries its own search button and the toolbar add
    // button stays visible as well.
    abrirLista();
    QVERIFY(!_lista->cargando());
    auto *vacio = hallar<QWidget>(_lista, QStringLiteral("sinImpresoras"));
    QVERIFY(vacio && vacio->isVisible());
    QCOMPARE(hallar<QLabel>(vacio, QStringLiteral("textoVacio"))->text(),
             QStringLiteral("No tienes ninguna impresora guardada.\nAñade una para imprimir tickets desde la "
                            "Comandera."));
    auto *buscar = hallar<Boton>(vacio, QStringLiteral("buscarEnLaRed"));
    QCOMPARE(buscar->text(), QStringLiteral("Buscar impresoras en la red"));
    QVERIFY(buscar->isVisible());
    QVERIFY(hallar<Boton>(_lista, QStringLiteral("anadirImpresora"))->isVisible());
}

void TestPrintersListScreen::tarjetasConDireccionFamiliasYPorDefecto()
{
    // At least two categories are needed so the chip check can tell the printer's own order apart
    // from the order of the category list.
    const auto familias = await(ThermalPrinterApiService().listCategories());
    QVERIFY(familias.size() >= 2);
    // Categories are passed as 1 then 0, the reverse of the server's list, and the chips below
    // must come out in that same reversed order.
    const ThermalPrinter cocina = registrar(QStringLiteral("Cocina"), QStringLiteral("192.168.1.60"), 9100,
                                            false, {familias.at(1).id, familias.at(0).id});
    // Barra is created through the service directly to get 58 mm paper, port 9101 and the default
    // flag, while the printer made by registrar here shows 80 mm.
    ThermalPrinterPayload datos;
    datos.name = QStringLiteral("Barra");
    datos.ipAddress = QStringLiteral("192.168.1.61");
    datos.port = 9101;
    datos.paperWidth = PrinterPaperWidth::mm58;
    datos.isDefault = true;
    const ThermalPrinter barra = await(ThermalPrinterApiService().create(datos));
    abrirLista();

    // Registry order, one card each.
    const auto tarjetas = _lista->findChildren<Tarjeta *>(QRegularExpression(QStringLiteral("^impresora_")));
    QCOMPARE(tarjetas.size(), 2);
    // Cocina was registered first, so its card sits higher than Barra's.
    QVERIFY(tarjeta(cocina.id)->y() < tarjeta(barra.id)->y());

    QCOMPARE(en<QLabel>(cocina.id, QStringLiteral("nombre"))->text(), QStringLiteral("Cocina"));
    QCOMPARE(en<QLabel>(cocina.id, QStringLiteral("direccion"))->text(),
             QStringLiteral("192.168.1.60:9100 · 80 mm"));
    QCOMPARE(en<QLabel>(barra.id, QStringLiteral("direccion"))->text(),
             QStringLiteral("192.168.1.61:9101 · 58 mm"));

    QStringList chips;
    for (const Chip *chip : tarjeta(cocina.id)->findChildren<Chip *>(QStringLiteral("familia")))
        chips.append(chip->text());
    QCOMPARE(chips, (QStringList{familias.at(1).name, familias.at(0).name}));
    QVERIFY(!en<QLabel>(cocina.id, QStringLiteral("sinFamilias")));
    // A printer with no families gets an italic note instead of chips, and a card that has chips
    // shows no note.
    auto *nota = en<QLabel>(barra.id, QStringLiteral("sinFamilias"));
    QVERIFY(nota);
    QCOMPARE(nota->text(),
             QStringLiteral("Sin categorías asignadas (imprime todo lo que no vaya a otra impresora)"));
    QVERIFY(nota->font().italic());

    // The badge appears only on the default printer and the "porDefecto" button only on the
    // others, so each card has exactly one of the two.
    QVERIFY(!en<QLabel>(cocina.id, QStringLiteral("insigniaPorDefecto")));
    QCOMPARE(en<QLabel>(barra.id, QStringLiteral("insigniaPorDefecto"))->text(),
             QStringLiteral("Por defecto"));
    QVERIFY(en<Boton>(cocina.id, QStringLiteral("porDefecto")));
    QVERIFY(!en<Boton>(barra.id, QStringLiteral("porDefecto")));
    for (const qint64 id : {cocina.id, barra.id}) {
        QCOMPARE(en<Boton>(id, QStringLiteral("probar"))->text(), QStringLiteral("Probar"));
        QCOMPARE(en<Boton>(id, QStringLiteral("eliminar"))->text(), QStringLiteral("Eliminar"));
    }

    // Tapping the card elsewhere opens the editor for that printer.
    QTest::mouseClick(en<QLabel>(cocina.id, QStringLiteral("direccion"))->parentWidget(), Qt::LeftButton);
    // Navigation can finish after the click returns, hence QTRY; the editor must open in edit mode
    // with the saved address filled in.
    QTRY_VERIFY(qobject_cast<PrinterEditorScreen *>(_raiz->navigator()->top()));
    auto *editor = qobject_cast<PrinterEditorScreen *>(_raiz->navigator()->top());
    QVERIFY(!editor->esNueva());
    QCOMPARE(hallar<QLineEdit>(editor, QStringLiteral("ip"))->text(), QStringLiteral("192.168.1.60"));
}

void TestPrintersListScreen::falloAlCargarYReintentar()
{
    registrar(QStringLiteral("Cocina"), QStringLiteral("192.168.1.60"), 9100);
    // The list's GET answers 500 for the first load; the retry below still succeeds, so the fault
    // does not hold for the second GET.
    _server->addFault(QJsonObject{{QStringLiteral("path"), QStringLiteral("/api/thermal-printers")},
                                  {QStringLiteral("method"), QStringLiteral("GET")},
                                  {QStringLiteral("status"), 500}});
    abrirLista();
    auto *texto = hallar<QLabel>(_lista, QStringLiteral("textoEstado"));
    QTRY_VERIFY(texto->isVisible());
    QCOMPARE(texto->text(), QStringLiteral("No se pudieron cargar las impresoras."));
    // Refresh stays enabled after a failed load, so the user can also try again from the toolbar.
    QVERIFY(hallar<QToolButton>(_lista, QStringLiteral("refrescar"))->isEnabled());

    auto *reintentar = hallar<Boton>(_lista, QStringLiteral("reintentar"));
    QCOMPARE(reintentar->text(), QStringLiteral("Reintentar"));
    // The spy exists before the click so that the reload's cargada is counted.
    QSignalSpy cargada(_lista.data(), &PrintersListScreen::cargada);
    QTest::mouseClick(reintentar, Qt::LeftButton);
    // The refresh action waits for the load it started.
    QVERIFY(!hallar<QToolButton>(_lista, QStringLiteral("refrescar"))->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(cargada.count() >= 1, 10000);
    QCOMPARE(_lista->impresoras().size(), 1);
    // After a successful retry the one saved printer has a visible card.
    QVERIFY(tarjeta(_lista->impresoras().first().id)->isVisible());
}

void TestPrintersListScreen::probarImprimeMientrasOtraTarjetaSigueUsable()
{
    const auto familias = await(ThermalPrinterApiService().listCategories());
    auto apagada = impresoraVirtual();
    auto encendida = impresoraVirtual();
    QVERIFY(apagada && encendida);
    const ThermalPrinter terraza =
        registrar(QStringLiteral("Terraza"), QStringLiteral("127.0.0.1"), apagada->port());
    const ThermalPrinter cocina = registrar(QStringLiteral("Cocina"), QStringLiteral("127.0.0.1"),
                                            encendida->port(), false, {familias.at(0).id, familias.at(1).id});
    // The first printer refuses every connection: its test runs through the retries.
    QVERIFY(apagada->setFault(escpos::FaultMode::refuse()));
    abrirLista();
    // Each toast signal carries its text first and an error flag second, as read at the end.
    QSignalSpy avisos(_raiz->mensajero(), &Mensajero::mostrado);

    auto *probarTerraza = en<Boton>(terraza.id, QStringLiteral("probar"));
    auto *probarCocina = en<Boton>(cocina.id, QStringLiteral("probar"));
    // The label and enabled state change synchronously on click, and only on the card that was
    // clicked: Cocina's test stays available while Terraza's retries run.
    QTest::mouseClick(probarTerraza, Qt::LeftButton);
    QCOMPARE(probarTerraza->text(), QStringLiteral("Imprimiendo..."));
    QVERIFY(!probarTerraza->isEnabled());
    QVERIFY(probarCocina->isEnabled());
    QCOMPARE(probarCocina->text(), QStringLiteral("Probar"));

    // The spy is made before Cocina's click so the document cannot arrive unseen.
    QSignalSpy recibido(encendida.get(), &escpos::VirtualPrinter::documentReceived);
    QTest::mouseClick(probarCocina, Qt::LeftButton);
    QVERIFY(!probarCocina->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(recibido.count() >= 1, 10000);

    const QStringList lineas = lineasImpresas(encendida->decoded(0));
    QVERIFY2(lineas.contains(QStringLiteral("COCINA")), qPrintable(lineas.join('\n')));
    QVERIFY2(lineas.contains(QStringLiteral("PRUEBA DE IMPRESORA")), qPrintable(lineas.join('\n')));
    QVERIFY2(lineas.contains(QStringLiteral("1x IMPRESORA: COCINA (127.0.0.1:%1)").arg(encendida->port())),
             qPrintable(lineas.join('\n')));
    QVERIFY2(
        lineas.contains(QStringLiteral("> Familias: %1, %2").arg(familias.at(0).name, familias.at(1).name)),
        qPrintable(lineas.join('\n')));
    QVERIFY(lineas.contains(QStringLiteral("1 unidad")));

    // Cocina's button comes back first; Terraza's comes back only after its retries give up,
    // within 10 seconds, and its printer never receives a document.
    QTRY_VERIFY(probarCocina->isEnabled());
    QCOMPARE(probarCocina->text(), QStringLiteral("Probar"));
    QTRY_VERIFY_WITH_TIMEOUT(probarTerraza->isEnabled(), 10000);
    QCOMPARE(probarTerraza->text(), QStringLiteral("Probar"));
    QCOMPARE(apagada->documentCount(), 0);

    // One toast per test, in whichever order they ended.
    QCOMPARE(avisos.size(), 2);
    const QString enviado = QStringLiteral("Ticket de prueba enviado a \"Cocina\". Comprueba que ha salido.");
    // exito is 0 when the first toast is the success text and 1 otherwise; 1 - exito then picks
    // the other toast, the failure, which must name Terraza's address and carry the error flag.
    const qsizetype exito = avisos.at(0).at(0).toString() == enviado ? 0 : 1;
    QCOMPARE(avisos.at(exito).at(0).toString(), enviado);
    QVERIFY(!avisos.at(exito).at(1).toBool());
    const QString fallo = avisos.at(1 - exito).at(0).toString();
    QVERIFY2(fallo.contains(QStringLiteral("127.0.0.1:%1").arg(apagada->port())), qPrintable(fallo));
    QVERIFY(avisos.at(1 - exito).at(1).toBool());
}

void TestPrintersListScreen::porDefectoMueveLaInsigniaTrasRecargar()
{
    // Cocina starts as the default, so the badge has somewhere to move from.
    const ThermalPrinter cocina =
        registrar(QStringLiteral("Cocina"), QStringLiteral("192.168.1.60"), 9100, true);
    const ThermalPrinter barra = registrar(QStringLiteral("Barra"), QStringLiteral("192.168.1.61"), 9100);
    abrirLista();
    QVERIFY(en<QLabel>(cocina.id, QStringLiteral("insigniaPorDefecto")));

    // Marking Barra sends one PATCH to its set-default path and the list then reloads, so the
    // badge is checked only after cargada.
    QSignalSpy cargada(_lista.data(), &PrintersListScreen::cargada);
    auto *marcar = en<Boton>(barra.id, QStringLiteral("porDefecto"));
    QCOMPARE(marcar->text(), QStringLiteral("Por defecto"));
    QTest::mouseClick(marcar, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(cargada.count() >= 1, 10000);

    QCOMPARE(_server->countRequests(QStringLiteral("PATCH"),
                                    QStringLiteral("/api/thermal-printers/%1/set-default").arg(barra.id)),
             1);
    QVERIFY(en<QLabel>(barra.id, QStringLiteral("insigniaPorDefecto")));
    QVERIFY(!en<QLabel>(cocina.id, QStringLiteral("insigniaPorDefecto")));
    QVERIFY(en<Boton>(cocina.id, QStringLiteral("porDefecto")));
    QVERIFY(!en<Boton>(barra.id, QStringLiteral("porDefecto")));
    // The server side is checked too: after the change Barra is the only printer with isDefault
    // set.
    for (const ThermalPrinter &impresora : registradas())
        QCOMPARE(impresora.isDefault, impresora.id == barra.id);

    // A refused change keeps the list as it was and says why.
    _server->addFault(QJsonObject{
        {QStringLiteral("path"), QStringLiteral("/api/thermal-printers/%1/set-default").arg(cocina.id)},
        {QStringLiteral("status"), 500}});
    QTest::mouseClick(en<Boton>(cocina.id, QStringLiteral("porDefecto")), Qt::LeftButton);
    QTRY_COMPARE(_raiz->mensajero()->texto(),
                 QStringLiteral("No se pudo marcar como impresora por defecto."));
    QVERIFY(_raiz->mensajero()->esError());
    QVERIFY(en<QLabel>(barra.id, QStringLiteral("insigniaPorDefecto")));
    // The badge never leaves Barra; Cocina's button is awaited because it comes back enabled only
    // once the refused request has ended.
    QTRY_VERIFY(en<Boton>(cocina.id, QStringLiteral("porDefecto"))->isEnabled());
}

void TestPrintersListScreen::eliminarPreguntaAntes_data()
{
    // Three rows: cancelling, accepting, and accepting while the server answers 500 to the DELETE.
    QTest::addColumn<bool>("acepta");
    QTest::addColumn<bool>("servidorFalla");
    QTest::newRow("Cancelar la deja") << false << false;
    QTest::newRow("Eliminar la quita") << true << false;
    QTest::newRow("Eliminar rechazado la deja y lo dice") << true << true;
}

void TestPrintersListScreen::eliminarPreguntaAntes()
{
    QFETCH(bool, acepta);
    QFETCH(bool, servidorFalla);
    const ThermalPrinter cocina = registrar(QStringLiteral("Cocina"), QStringLiteral("192.168.1.60"), 9100);
    abrirLista();
    // The fault is added after the list has loaded and matches only DELETE on this printer's path,
    // so the load above is untouched.
    if (servidorFalla)
        _server->addFault(
            QJsonObject{{QStringLiteral("path"), QStringLiteral("/api/thermal-printers/%1").arg(cocina.id)},
                        {QStringLiteral("method"), QStringLiteral("DELETE")},
                        {QStringLiteral("status"), 500}});
    QString titulo;
    QString texto;
    QStringList botones;
    // responderSiguiente answers the next overlay that opens: it records the dialog's title, text
    // and button labels in order and returns acepta as the dialog's answer.
    Superposicion::responderSiguiente([&](Superposicion *capa) {
        titulo = capa->findChild<QLabel *>(QStringLiteral("tituloDialogo"))->text();
        texto = capa->findChild<QLabel *>(QStringLiteral("textoDialogo"))->text();
        for (const Boton *boton : capa->findChildren<Boton *>())
            botones.append(boton->text());
        return QVariant(acepta);
    });
    QSignalSpy cargada(_lista.data(), &PrintersListScreen::cargada);
    QTest::mouseClick(en<Boton>(cocina.id, QStringLiteral("eliminar")), Qt::LeftButton);
    // The dialog opens after the click returns, so the captured text is awaited before it is
    // checked.
    QTRY_VERIFY(!texto.isEmpty());
    QCOMPARE(texto, QStringLiteral("¿Seguro que quieres eliminar \"Cocina\"?"));
    QCOMPARE(botones, (QStringList{QStringLiteral("Cancelar"), QStringLiteral("Eliminar")}));
    QCOMPARE(titulo, QStringLiteral("Eliminar impresora"));

    if (servidorFalla) {
        // On a refused delete the printer stays saved and its delete button comes back enabled
        // once the request ends.
        QTRY_COMPARE(_raiz->mensajero()->texto(), QStringLiteral("No se pudo eliminar la impresora."));
        QVERIFY(_raiz->mensajero()->esError());
        QCOMPARE(registradas().size(), 1);
        QTRY_VERIFY(en<Boton>(cocina.id, QStringLiteral("eliminar"))->isEnabled());
    } else if (acepta) {
        // An accepted delete reloads the list, which falls back to the empty state.
        QTRY_VERIFY_WITH_TIMEOUT(cargada.count() >= 1, 10000);
        QVERIFY(registradas().isEmpty());
        QVERIFY(hallar<QWidget>(_lista, QStringLiteral("sinImpresoras"))->isVisible());
    } else {
        // A cancelled dialog closes with no DELETE request counted and the card still in place.
        QTRY_VERIFY(Superposicion::abiertas().isEmpty());
        QCOMPARE(_server->countRequests(QStringLiteral("DELETE"), QString()), 0);
        QCOMPARE(registradas().size(), 1);
        QVERIFY(tarjeta(cocina.id));
    }
}

void TestPrintersListScreen::busquedaMarcaGuardadasYAbreElEditor()
{
    // Every address the search tries is answered on loopback: the machine's own
    // 9100 and two addresses of the injected subnet by virtual printers, the rest
    // by nobody, without a connection.
    auto local = impresoraVirtual();
    auto guardada = impresoraVirtual();
    auto nueva = impresoraVirtual();
    QVERIFY(local && guardada && nueva);
    const QHash<QString, quint16> puertos{{QStringLiteral("127.0.0.1"), local->port()},
                                          {QStringLiteral("192.168.1.50"), guardada->port()},
                                          {QStringLiteral("192.168.1.77"), nueva->port()}};
    registrar(QStringLiteral("Barra"), QStringLiteral("192.168.1.50"), 9100);
    abrirLista();
    // The factory captures the hash by value because the list keeps the factory; each call builds
    // a PrinterDiscoveryService from an address lister and a probe.
    _lista->setDescubrimiento([puertos] {
        return PrinterDiscoveryService(
            [] {
                return QStringList{QStringLiteral("192.168.1.20"), QStringLiteral("fe80::1")};
            },
            [puertos](QString direccion, quint16, std::chrono::milliseconds espera) -> QCoro::Task<bool> {
                // The probe ignores the port it is asked for and connects to the matching virtual
                // printer instead; addresses outside the hash fail at once, without any
                // connection.
                if (!puertos.contains(direccion))
                    co_return false;
                co_return co_await PrinterTransport::accepts(QStringLiteral("127.0.0.1"),
                                                             puertos.value(direccion), espera);
            });
    });

    // Barra is saved, so the search starts from the toolbar button rather than the empty state,
    // and the sheet is the only overlay.
    QTest::mouseClick(hallar<QToolButton>(_lista, QStringLiteral("buscarImpresoras")), Qt::LeftButton);
    QTRY_COMPARE(Superposicion::abiertas().size(), 1);
    auto *hoja = Superposicion::abiertas().first()->findChild<PrinterSearchSheet *>();
    QVERIFY(hoja);
    QCOMPARE(hallar<QLabel>(hoja, QStringLiteral("tituloBusqueda"))->text(),
             QStringLiteral("Buscar impresoras"));
    // Once the scan ends, progress reaches 1.0 and both the progress bar and the message are
    // hidden because there are results.
    QTRY_VERIFY_WITH_TIMEOUT(!hoja->buscando(), 15000);
    QCOMPARE(hoja->fraccion(), 1.0);
    QVERIFY(!hallar<QProgressBar>(hoja, QStringLiteral("progresoBusqueda"))->isVisible());
    QVERIFY(!hallar<QLabel>(hoja, QStringLiteral("mensajeBusqueda"))->isVisible());

    // Returns a label's text from the result card for ip, or "(sin tarjeta)" when that card is
    // missing, so a failed comparison prints that text instead of dereferencing null.
    const auto titulo = [hoja](const QString &ip, const QString &nombre) {
        auto *resultado = hoja->findChild<Tarjeta *>(QStringLiteral("resultado_") + ip);
        return resultado ? resultado->findChild<QLabel *>(nombre)->text() : QStringLiteral("(sin tarjeta)");
    };
    QCOMPARE(hoja->resultados().size(), 3);
    // Subtitles show port 9100 even though the probe connected elsewhere, and the saved address
    // adds "· ya guardada" plus a marcaGuardada label.
    QCOMPARE(titulo(QStringLiteral("127.0.0.1"), QStringLiteral("tituloResultado")),
             QStringLiteral("Impresora del PC (USB)"));
    QCOMPARE(titulo(QStringLiteral("127.0.0.1"), QStringLiteral("subtituloResultado")),
             QStringLiteral("127.0.0.1:9100"));
    QCOMPARE(titulo(QStringLiteral("192.168.1.50"), QStringLiteral("subtituloResultado")),
             QStringLiteral("192.168.1.50:9100 · ya guardada"));
    QCOMPARE(titulo(QStringLiteral("192.168.1.77"), QStringLiteral("tituloResultado")),
             QStringLiteral("192.168.1.77"));
    QCOMPARE(titulo(QStringLiteral("192.168.1.77"), QStringLiteral("subtituloResultado")),
             QStringLiteral("192.168.1.77:9100"));
    QVERIFY(hoja->findChild<Tarjeta *>(QStringLiteral("resultado_192.168.1.50"))
                ->findChild<QLabel *>(QStringLiteral("marcaGuardada")));

    // The search tried the machine and each address of the subnet once, never sending a byte.
    QCOMPARE(local->connectionCount(), 1);
    QCOMPARE(guardada->documentCount() + nueva->documentCount(), 0);

    // A saved result cannot be chosen.
    QTest::mouseClick(hoja->findChild<Tarjeta *>(QStringLiteral("resultado_192.168.1.50")), Qt::LeftButton);
    // The overlay stays open and the list is still on top.
    QCOMPARE(Superposicion::abiertas().size(), 1);
    QVERIFY(qobject_cast<PrintersListScreen *>(_raiz->navigator()->top()));

    // Searching again starts from nothing.
    auto *otraVez = hallar<Boton>(hoja, QStringLiteral("buscarOtraVez"));
    QVERIFY(otraVez->isVisible());
    // Searching again resets synchronously: the results are emptied, the button is hidden and the
    // progress text reads 0% before any probe answers.
    QTest::mouseClick(otraVez, Qt::LeftButton);
    QVERIFY(hoja->buscando());
    QVERIFY(hoja->resultados().isEmpty());
    QVERIFY(!otraVez->isVisible());
    QCOMPARE(hallar<QLabel>(hoja, QStringLiteral("textoProgreso"))->text(), QStringLiteral("Buscando... 0%"));
    QTRY_VERIFY_WITH_TIMEOUT(!hoja->buscando(), 15000);

    // Choosing the new address closes the sheet and opens an editor for a new printer with the ip
    // and port 9100 filled in and no name.
    QTest::mouseClick(hoja->findChild<Tarjeta *>(QStringLiteral("resultado_192.168.1.77")), Qt::LeftButton);
    QTRY_VERIFY(Superposicion::abiertas().isEmpty());
    QTRY_VERIFY(qobject_cast<PrinterEditorScreen *>(_raiz->navigator()->top()));
    auto *editor = qobject_cast<PrinterEditorScreen *>(_raiz->navigator()->top());
    QVERIFY(editor->esNueva());
    QCOMPARE(hallar<QLineEdit>(editor, QStringLiteral("ip"))->text(), QStringLiteral("192.168.1.77"));
    QCOMPARE(hallar<QLineEdit>(editor, QStringLiteral("puerto"))->text(), QStringLiteral("9100"));
    QCOMPARE(hallar<QLineEdit>(editor, QStringLiteral("nombre"))->text(), QString());
}

void TestPrintersListScreen::busquedaQueAcabaEnSeguida_data()
{
    // mensaje is the message label's text when it is visible and empty when it is hidden; titulos
    // lists the result titles in order.
    QTest::addColumn<QStringList>("direcciones");
    QTest::addColumn<bool>("listarFalla");
    QTest::addColumn<bool>("pcResponde");
    QTest::addColumn<QString>("mensaje");
    QTest::addColumn<QStringList>("titulos");

    const QString ninguna =
        QStringLiteral("No se ha encontrado ninguna impresora. Comprueba que está encendida y "
                       "conectada a la misma WiFi, o añádela a mano con su IP.");
    QTest::newRow("una subred sin respuestas")
        << QStringList{QStringLiteral("192.168.1.20")} << false << false << ninguna << QStringList{};
    QTest::newRow("solo direcciones públicas, responde el PC")
        << QStringList{QStringLiteral("8.8.4.4"), QStringLiteral("169.254.3.3")} << false << true << QString()
        << QStringList{QStringLiteral("Impresora del PC (USB)")};
    // The lister throws, and the sheet shows the message without the "Exception: " prefix that the
    // error text carries.
    QTest::newRow("las interfaces no se pueden leer")
        << QStringList{} << true << false << QStringLiteral("No se pudieron leer las interfaces de red.")
        << QStringList{};
}

void TestPrintersListScreen::busquedaQueAcabaEnSeguida()
{
    // Every answer is given at once, so the whole search ends while the sheet is being built.
    QFETCH(QStringList, direcciones);
    QFETCH(bool, listarFalla);
    QFETCH(bool, pcResponde);
    QFETCH(QString, mensaje);
    QFETCH(QStringList, titulos);
    abrirLista();
    // The fetched row values are copied into both functions because the factory is stored on the
    // list.
    _lista->setDescubrimiento([=] {
        return PrinterDiscoveryService(
            [=] {
                if (listarFalla)
                    throw ServiceError(
                        QStringLiteral("Exception: No se pudieron leer las interfaces de red."));
                return direcciones;
            },
            [=](QString direccion, quint16, std::chrono::milliseconds) -> QCoro::Task<bool> {
                // The probe completes without ever suspending, which is why the sheet has already
                // finished by the time it is found below.
                co_return pcResponde &&direccion == QLatin1String("127.0.0.1");
            });
    });
    QTest::mouseClick(hallar<Boton>(_lista, QStringLiteral("buscarEnLaRed")), Qt::LeftButton);
    QTRY_COMPARE(Superposicion::abiertas().size(), 1);
    auto *hoja = Superposicion::abiertas().first()->findChild<PrinterSearchSheet *>();
    QVERIFY(hoja);
    QVERIFY(!hoja->buscando());
    QCOMPARE(hoja->fraccion(), 1.0);
    auto *texto = hallar<QLabel>(hoja, QStringLiteral("mensajeBusqueda"));
    // A hidden message counts as empty text, which matches the empty mensaje of the row where the
    // PC answers.
    QCOMPARE(texto->isVisible() ? texto->text() : QString(), mensaje);
    QStringList vistos;
    for (const QLabel *titulo : hoja->findChildren<QLabel *>(QStringLiteral("tituloResultado")))
        vistos.append(titulo->text());
    QCOMPARE(vistos, titulos);
    // The search-again button shows whether the search ended with results, with none or with an
    // error.
    QVERIFY(hallar<Boton>(hoja, QStringLiteral("buscarOtraVez"))->isVisible());

    // Closed without a choice: the list stays as it was.
    Superposicion::abiertas().first()->cerrar();
    QTRY_VERIFY(Superposicion::abiertas().isEmpty());
    // Closing without a choice pushes no editor.
    QVERIFY(qobject_cast<PrintersListScreen *>(_raiz->navigator()->top()));
}

QTEST_MAIN(TestPrintersListScreen)
#include "test_printerslistscreen.moc"
