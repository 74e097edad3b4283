// The printer editor driven through its real widgets against duzorodo-server and
// a virtual printer on a loopback port.

#include "pantallasimpresoras.h"

#include "screens/printereditorscreen.h"
#include "widgets/boton.h"
#include "widgets/chip.h"
#include "widgets/mensajero.h"
#include "widgets/superposicion.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

using namespace PantallasImpresoras;
using namespace UiTest;

// Each case opens a new root and editor over a server session with no printers, so the printer
// list read back holds only what the case itself saved.
class TestPrinterEditorScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void validacion_data();
    void validacion();
    void nuevaSinFamiliasEnviaListaVacia();
    void familiasGuardadasPrimeroLuegoAnadidas();
    void servidorRechazaYElEditorSigueAbierto();
    void probarConexion();
    void eliminarDesdeElEditor();

private:
    // With no printer the editor opens for a new one; with a printer it opens to edit that one.
    PrinterEditorScreen *abrirEditor(std::optional<ThermalPrinter> impresora = std::nullopt);
    QLineEdit *campo(const QString &nombre) const { return hallar<QLineEdit>(_editor, nombre); }
    // Gives an error label's text only while the label is visible, so a hidden label reads as
    // empty and matches the empty expectations of the data rows.
    QString error(const QString &nombre) const
    {
        auto *label = hallar<QLabel>(_editor, nombre);
        return label->isVisible() ? label->text() : QString();
    }
    void escribir(const QString &nombre, const QString &texto)
    {
        campo(nombre)->clear();
        QTest::keyClicks(campo(nombre), texto);
    }
    // True only while the root exists and the editor is still on top of its stack; a successful
    // save or delete takes it off the top, and the QPointer reads as null once the editor is
    // deleted.
    bool editorAbierto() const { return _raiz && _raiz->navigator()->top() == _editor.data() && _editor; }

    QTemporaryDir _preferencias;
    std::unique_ptr<ServerFixture> _server;
    std::unique_ptr<RozezezoDozerIzu> _raiz;
    QPointer<PrinterEditorScreen> _editor;
};

void TestPrinterEditorScreen::initTestCase()
{
    sinAnimaciones();
    QVERIFY(_preferencias.isValid());
    preferenciasEn(_preferencias);
    _server = std::make_unique<ServerFixture>();
    QVERIFY2(_server->isRunning(), qPrintable(_server->startError()));
}

void TestPrinterEditorScreen::init()
{
    entrarSinImpresoras(*_server);
}

void TestPrinterEditorScreen::cleanup()
{
    _raiz.reset();
    vaciarBorrados();
}

PrinterEditorScreen *TestPrinterEditorScreen::abrirEditor(std::optional<ThermalPrinter> impresora)
{
    _raiz = abrirRaiz();
    _editor = abrir(*_raiz, new PrinterEditorScreen(std::move(impresora)));
    // Families come from the server; the spy is made before the loading check, and the wait of up
    // to 10 seconds lets cases click family chips knowing they are there.
    QSignalSpy cargadas(_editor.data(), &PrinterEditorScreen::familiasCargadas);
    if (_editor->cargandoFamilias())
        cargadas.wait(10000);
    return _editor;
}

void TestPrinterEditorScreen::validacion_data()
{
    // Each row gives the three typed fields, the expected text of each error label (empty for
    // none), and the IP and port the back office should store.
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("puerto");
    QTest::addColumn<QString>("errorNombre");
    QTest::addColumn<QString>("errorIp");
    QTest::addColumn<QString>("errorPuerto");
    // What the back office stores when the form is accepted ("" when it is refused).
    QTest::addColumn<QString>("ipGuardada");
    QTest::addColumn<int>("puertoGuardado");

    // Empty string: no error label is visible for that field.
    const QString ok;
    const QString ipMal = QStringLiteral("Formato de IP no válido");
    const QString puertoMal = QStringLiteral("Puerto no válido");
    QTest::newRow("192.168.1 tiene tres grupos") << "Cocina"
                                                 << "192.168.1"
                                                 << "9100" << ok << ipMal << ok << "" << 0;
    // Spaces around the IP are removed before it is checked and saved.
    QTest::newRow("IP con espacios se guarda recortada")
        << "Cocina"
        << " 192.168.1.50 "
        << "9100" << ok << ok << ok << "192.168.1.50" << 9100;
    QTest::newRow("grupos de cuatro cifras") << "Cocina"
                                             << "1921.168.1.5"
                                             << "9100" << ok << ipMal << ok << "" << 0;
    QTest::newRow("puerto 0") << "Cocina"
                              << "192.168.1.50"
                              << "0" << ok << ok << puertoMal << "" << 0;
    QTest::newRow("puerto 65536") << "Cocina"
                                  << "192.168.1.50"
                                  << "65536" << ok << ok << puertoMal << "" << 0;
    QTest::newRow("puerto abc") << "Cocina"
                                << "192.168.1.50"
                                << "abc" << ok << ok << puertoMal << "" << 0;
    // The port is trimmed too; 65535 is accepted while 0, 65536 and non-digits are refused.
    QTest::newRow("puerto 65535 aceptado") << "Cocina"
                                           << "192.168.1.50"
                                           << " 65535 " << ok << ok << ok << "192.168.1.50" << 65535;
    // A name made only of spaces counts as empty.
    QTest::newRow("nombre en blanco")
        << "   "
        << "192.168.1.50"
        << "9100" << QStringLiteral("Introduce un nombre") << ok << ok << "" << 0;
    QTest::newRow("IP vacía") << "Cocina"
                              << "  "
                              << "9100" << ok << QStringLiteral("Introduce la IP de la impresora") << ok << ""
                              << 0;
}

void TestPrinterEditorScreen::validacion()
{
    QFETCH(QString, nombre);
    QFETCH(QString, ip);
    QFETCH(QString, puerto);
    QFETCH(QString, errorNombre);
    QFETCH(QString, errorIp);
    QFETCH(QString, errorPuerto);
    QFETCH(QString, ipGuardada);
    QFETCH(int, puertoGuardado);

    abrirEditor();
    escribir(QStringLiteral("nombre"), nombre);
    escribir(QStringLiteral("ip"), ip);
    escribir(QStringLiteral("puerto"), puerto);
    QTest::mouseClick(hallar<Boton>(_editor, QStringLiteral("guardar")), Qt::LeftButton);

    QCOMPARE(error(QStringLiteral("errorNombre")), errorNombre);
    QCOMPARE(error(QStringLiteral("errorIp")), errorIp);
    QCOMPARE(error(QStringLiteral("errorPuerto")), errorPuerto);
    // A refused form keeps the editor open, sends no POST to the server and stores nothing.
    if (ipGuardada.isEmpty()) {
        QVERIFY(editorAbierto());
        QCOMPARE(_server->countRequests(QStringLiteral("POST"), QStringLiteral("/api/thermal-printers")), 0);
        QVERIFY(registradas().isEmpty());
        return;
    }
    // An accepted form closes the editor, shows a non-error notice and stores the trimmed name
    // with the typed IP and port.
    QTRY_VERIFY(!editorAbierto());
    QCOMPARE(_raiz->mensajero()->texto(), QStringLiteral("Impresora guardada"));
    QVERIFY(!_raiz->mensajero()->esError());
    const auto guardadas = registradas();
    QCOMPARE(guardadas.size(), 1);
    QCOMPARE(guardadas.first().name, nombre.trimmed());
    QCOMPARE(guardadas.first().ipAddress, ipGuardada);
    QCOMPARE(guardadas.first().port, puertoGuardado);
}

void TestPrinterEditorScreen::nuevaSinFamiliasEnviaListaVacia()
{
    abrirEditor();
    QCOMPARE(hallar<QLabel>(_raiz->navigator()->top(), QStringLiteral("titulo"))->text(),
             QStringLiteral("Nueva impresora"));
    // A new printer: port 9100, 80 mm, not the default, the families listed and none chosen.
    QCOMPARE(campo(QStringLiteral("puerto"))->text(), QStringLiteral("9100"));
    QVERIFY(hallar<Chip>(_editor, QStringLiteral("papel80"))->seleccionado());
    QVERIFY(!hallar<Chip>(_editor, QStringLiteral("papel58"))->seleccionado());
    QVERIFY(!hallar<QAbstractButton>(_editor, QStringLiteral("porDefecto"))->isChecked());
    // A new printer has no delete button, so this lookup must come back null.
    QVERIFY(!hallar<QWidget>(_editor, QStringLiteral("eliminarImpresora")));
    const auto chips = _editor->findChildren<Chip *>(QRegularExpression(QStringLiteral("^familia_")));
    QVERIFY(!chips.isEmpty());
    for (const Chip *chip : chips)
        QVERIFY(!chip->seleccionado());

    escribir(QStringLiteral("nombre"), QStringLiteral("Terraza"));
    escribir(QStringLiteral("ip"), QStringLiteral("192.168.1.70"));
    QTest::mouseClick(hallar<Chip>(_editor, QStringLiteral("papel58")), Qt::LeftButton);
    // payload builds the request body without saving; with no family chosen, categoryIds must
    // still be present as an empty array, not left out.
    const auto payload = _editor->payload();
    QVERIFY(payload);
    const QJsonObject cuerpo = QJsonDocument::fromJson(payload->toJson()).object();
    QVERIFY(cuerpo.value(QStringLiteral("categoryIds")).isArray());
    QVERIFY(cuerpo.value(QStringLiteral("categoryIds")).toArray().isEmpty());

    QTest::mouseClick(hallar<Boton>(_editor, QStringLiteral("guardar")), Qt::LeftButton);
    QTRY_VERIFY(!editorAbierto());
    const auto guardadas = registradas();
    QCOMPARE(guardadas.size(), 1);
    QVERIFY(guardadas.first().categoryIds.isEmpty());
    QVERIFY(guardadas.first().categoryNames.isEmpty());
    // The 58 mm chip clicked before saving is what the server stores.
    QCOMPARE(guardadas.first().paperWidth, PrinterPaperWidth::mm58);
    QVERIFY(!guardadas.first().isDefault);
}

void TestPrinterEditorScreen::familiasGuardadasPrimeroLuegoAnadidas()
{
    const auto familias = await(ThermalPrinterApiService().listCategories());
    // Needs at least four families in the server data: three are saved with the printer in the
    // order c, a, b, and d is left out.
    QVERIFY(familias.size() >= 4);
    const qint64 a = familias.at(0).id;
    const qint64 b = familias.at(1).id;
    const qint64 c = familias.at(2).id;
    const qint64 d = familias.at(3).id;
    const ThermalPrinter cocina =
        registrar(QStringLiteral("Cocina"), QStringLiteral("192.168.1.60"), 9100, false, {c, a, b});
    abrirEditor(cocina);
    QCOMPARE(hallar<QLabel>(_raiz->navigator()->top(), QStringLiteral("titulo"))->text(),
             QStringLiteral("Editar impresora"));
    QCOMPARE(campo(QStringLiteral("nombre"))->text(), QStringLiteral("Cocina"));
    const auto chip = [this](qint64 id) {
        return hallar<Chip>(_editor, QStringLiteral("familia_%1").arg(id));
    };
    QVERIFY(chip(a)->seleccionado() && chip(b)->seleccionado() && chip(c)->seleccionado());
    QVERIFY(!chip(d)->seleccionado());

    // Taken out, added, and one taken out and put back: it goes to the end.
    QTest::mouseClick(chip(a), Qt::LeftButton);
    QTest::mouseClick(chip(d), Qt::LeftButton);
    // Starting from c, a, b: removing a gives c, b; adding d gives c, b, d; adding a back gives c,
    // b, d, a.
    QTest::mouseClick(chip(a), Qt::LeftButton);
    // Also turns on the default switch, which the stored printer must reflect.
    QTest::mouseClick(hallar<QAbstractButton>(_editor, QStringLiteral("porDefecto")), Qt::LeftButton);
    QCOMPARE(_editor->familiasElegidas(), (QList<qint64>{c, b, d, a}));

    QTest::mouseClick(hallar<Boton>(_editor, QStringLiteral("guardar")), Qt::LeftButton);
    QTRY_VERIFY(!editorAbierto());
    // Editing sends exactly one PUT to the printer's own path.
    QCOMPARE(_server->countRequests(QStringLiteral("PUT"),
                                    QStringLiteral("/api/thermal-printers/%1").arg(cocina.id)),
             1);
    const ThermalPrinter guardada = registradas().first();
    // The server keeps the families in the order they were sent.
    QCOMPARE(guardada.categoryIds, (QList<qint64>{c, b, d, a}));
    QVERIFY(guardada.isDefault);
}

void TestPrinterEditorScreen::servidorRechazaYElEditorSigueAbierto()
{
    // This printer makes the name "Cocina" taken, which the second save below runs into.
    registrar(QStringLiteral("Cocina"), QStringLiteral("192.168.1.60"), 9100);
    abrirEditor();
    // The form takes any group of up to three digits; the back office refuses 999.
    escribir(QStringLiteral("nombre"), QStringLiteral("Barra"));
    escribir(QStringLiteral("ip"), QStringLiteral("999.1.1.1"));
    auto *guardar = hallar<Boton>(_editor, QStringLiteral("guardar"));
    QTest::mouseClick(guardar, Qt::LeftButton);
    // The form shows no IP error, so the save reaches the server.
    QCOMPARE(error(QStringLiteral("errorIp")), QString());
    // While the request is pending the button reads "Guardando..." and is disabled; after the
    // refusal it returns to its normal text and state.
    QCOMPARE(guardar->text(), QStringLiteral("Guardando..."));
    QVERIFY(!guardar->isEnabled());
    QTRY_COMPARE(_raiz->mensajero()->texto(), QStringLiteral("La dirección IP «999.1.1.1» no es válida."));
    QVERIFY(_raiz->mensajero()->esError());
    QVERIFY(editorAbierto());
    QCOMPARE(guardar->text(), QStringLiteral("Guardar impresora"));
    QVERIFY(guardar->isEnabled());
    // The refused IP stays in the field for the user to correct.
    QCOMPARE(campo(QStringLiteral("ip"))->text(), QStringLiteral("999.1.1.1"));

    // A name already taken is the server's message too.
    escribir(QStringLiteral("nombre"), QStringLiteral("cocina"));
    escribir(QStringLiteral("ip"), QStringLiteral("192.168.1.61"));
    QTest::mouseClick(guardar, Qt::LeftButton);
    // The lowercase name is refused against the registered "Cocina".
    QTRY_COMPARE(_raiz->mensajero()->texto(), QStringLiteral("Ya hay una impresora llamada «cocina»."));
    QVERIFY(editorAbierto());
    // Neither refused save added a printer.
    QCOMPARE(registradas().size(), 1);
}

void TestPrinterEditorScreen::probarConexion()
{
    auto impresora = impresoraVirtual();
    QVERIFY(impresora);
    abrirEditor();
    escribir(QStringLiteral("nombre"), QStringLiteral("Barra"));
    escribir(QStringLiteral("ip"), QStringLiteral("127.0.0.1"));
    // The test uses the unsaved form values, pointing at the virtual printer's loopback port.
    escribir(QStringLiteral("puerto"), QString::number(impresora->port()));
    auto *probar = hallar<Boton>(_editor, QStringLiteral("probarConexion"));
    QCOMPARE(probar->text(), QStringLiteral("Probar conexión"));
    QTest::mouseClick(probar, Qt::LeftButton);
    QCOMPARE(probar->text(), QStringLiteral("Probando..."));
    QVERIFY(!probar->isEnabled());
    QTRY_COMPARE(_raiz->mensajero()->texto(), QStringLiteral("✓ Conexión correcta con la impresora"));
    QVERIFY(!_raiz->mensajero()->esError());
    // A connection test opens one connection and sends no document.
    QCOMPARE(impresora->connectionCount(), 1);
    QCOMPARE(impresora->documentCount(), 0);
    QTRY_VERIFY(probar->isEnabled());
    QCOMPARE(probar->text(), QStringLiteral("Probar conexión"));

    // The printer now refuses connections, so the second test fails; setFault reports whether the
    // fault was set.
    QVERIFY(impresora->setFault(escpos::FaultMode::refuse()));
    QTest::mouseClick(probar, Qt::LeftButton);
    QTRY_VERIFY(_raiz->mensajero()->esError());
    // Only the start of the message, with host and port, is checked; the text after it can vary.
    QVERIFY2(_raiz->mensajero()->texto().startsWith(
                 QStringLiteral("No se pudo conectar con 127.0.0.1:%1.").arg(impresora->port())),
             qPrintable(_raiz->mensajero()->texto()));
    // Nothing was saved by testing.
    QVERIFY(registradas().isEmpty());
    QVERIFY(editorAbierto());
}

void TestPrinterEditorScreen::eliminarDesdeElEditor()
{
    const ThermalPrinter cocina = registrar(QStringLiteral("Cocina"), QStringLiteral("192.168.1.60"), 9100);
    abrirEditor(cocina);
    auto *eliminar = hallar<Boton>(_editor, QStringLiteral("eliminarImpresora"));
    QCOMPARE(eliminar->text(), QStringLiteral("Eliminar impresora"));

    // The first answer declines the confirmation: the dialog closes, the editor stays and the
    // printer remains.
    Superposicion::responderSiguiente(QVariant(false));
    QTest::mouseClick(eliminar, Qt::LeftButton);
    QTRY_VERIFY(Superposicion::abiertas().isEmpty());
    QVERIFY(editorAbierto());
    QCOMPARE(registradas().size(), 1);

    QString texto;
    // The second answer confirms, after reading the dialog text, which names the printer.
    Superposicion::responderSiguiente([&texto](Superposicion *capa) {
        texto = capa->findChild<QLabel *>(QStringLiteral("textoDialogo"))->text();
        return QVariant(true);
    });
    QTest::mouseClick(eliminar, Qt::LeftButton);
    // Once the deletion is done the editor leaves the top and the server lists no printers.
    QTRY_VERIFY(!editorAbierto());
    QCOMPARE(texto, QStringLiteral("¿Seguro que quieres eliminar \"Cocina\"?"));
    QVERIFY(registradas().isEmpty());
}

QTEST_MAIN(TestPrinterEditorScreen)
#include "test_printereditorscreen.moc"
