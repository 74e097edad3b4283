// "TPV" and its terminal editor against duzorodo-server: the cards, the four-printer
// limit, the blank name, the body of a new terminal, series labels and deactivation.

#include "gestion.h"

#include "screens/tpvconfigscreen.h"
#include "screens/tpveditorscreen.h"
#include "services/thermalprinterapiservice.h"
#include "services/tpvterminalservice.h"
#include "widgets/boton.h"
#include "widgets/campotexto.h"
#include "widgets/superposicion.h"
#include "widgets/tarjeta.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

using namespace Gestion;

// The class shares one server, and demo terminals and printers are created with names unique to
// each case so no case meets another's records. Each case logs in afresh and gets a new window.
// The cases assume the demo bar has "TPV Barra", with a ticket series and no printers, and "TPV
// Salón", with two printers.
class TestTpvConfigScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void cardsShowCashSeriesAndPrinters();
    void deletedPrintersStillCountButAreNotListed();
    void aFifthPrinterIsRefused();
    void aBlankNameSendsNothing();
    void aNewTerminalLeavesSortOrderToTheServer_data();
    void aNewTerminalLeavesSortOrderToTheServer();
    void seriesLabels();
    void anUnlistedSeriesIsSentUnchanged();
    void deactivatedTerminalLeavesListAndPicker();
    void aTerminalWithOpenCashSaysToCloseItFirst();
    void closingWithoutSavingDoesNotReload();

private:
    bool abrirLista();
    bool abrirEditor(std::optional<TpvTerminal> terminal);
    TpvTerminal terminal(const QString &nombre) const;
    ThermalPrinter registrar(const QString &nombre);
    void tocarImpresora(qint64 id);

    std::unique_ptr<ServerFixture> _server;
    std::unique_ptr<Ventana> _ventana;
    // QPointer turns null when the screen is deleted, so a case can wait for a screen to close by
    // testing it.
    QPointer<TpvConfigScreen> _lista;
    // Set either by abrirEditor or by taking the navigator's top after a tap, and tested for null
    // once a save closes the editor.
    QPointer<TpvEditorScreen> _editor;
};

void TestTpvConfigScreens::initTestCase()
{
    UiSession::withoutAnimations();
    _server = servidor();
    QVERIFY2(_server->isRunning(), qPrintable(_server->startError()));
}

void TestTpvConfigScreens::init()
{
    entrar(*_server);
    _ventana = std::make_unique<Ventana>();
}

void TestTpvConfigScreens::cleanup()
{
    Superposicion::olvidarRespuestas();
    _ventana.reset();
    UiSession::flushDeletes();
}

// Opens a new list screen and returns whether its first load ended within qWaitFor's default five
// seconds, so callers can QVERIFY the result.
bool TestTpvConfigScreens::abrirLista()
{
    _lista = _ventana->abrir(new TpvConfigScreen);
    return QTest::qWaitFor([this] { return !_lista->cargando(); });
}

// The cases pass std::nullopt for a terminal not yet created and a terminal read from the server
// to edit it.
bool TestTpvConfigScreens::abrirEditor(std::optional<TpvTerminal> terminal)
{
    _editor = _ventana->abrir(new TpvEditorScreen(std::move(terminal)));
    return QTest::qWaitFor([this] { return !_editor->cargando(); });
}

// Reads the server's list on each call, not the screen's. It returns a default-constructed
// TpvTerminal when no name matches.
TpvTerminal TestTpvConfigScreens::terminal(const QString &nombre) const
{
    for (const TpvTerminal &uno : await(TpvTerminalService::instance().list())) {
        if (uno.name == nombre)
            return uno;
    }
    return {};
}

ThermalPrinter TestTpvConfigScreens::registrar(const QString &nombre)
{
    ThermalPrinterPayload datos;
    datos.name = nombre;
    datos.ipAddress = QStringLiteral("127.0.0.1");
    datos.port = 9100;
    return await(ThermalPrinterApiService().create(datos));
}

// Clicks the checkbox named after the printer id, as a user would, so the editor's own toggle
// handling runs.
void TestTpvConfigScreens::tocarImpresora(qint64 id)
{
    _editor->findChild<QCheckBox *>(QStringLiteral("impresora_%1").arg(id))->click();
}

void TestTpvConfigScreens::cardsShowCashSeriesAndPrinters()
{
    QVERIFY(abrirLista());
    // The information block sits above the cards.
    QVERIFY(_lista->findChild<QWidget *>(QStringLiteral("informacion")));
    const TpvTerminal barra = terminal(QStringLiteral("TPV Barra"));
    const TpvTerminal salon = terminal(QStringLiteral("TPV Salón"));
    auto *cardBarra = _lista->findChild<Tarjeta *>(QStringLiteral("tpv_%1").arg(barra.id));
    auto *cardSalon = _lista->findChild<Tarjeta *>(QStringLiteral("tpv_%1").arg(salon.id));
    QVERIFY(cardBarra && cardSalon);
    // A terminal with no open cash session reads as closed.
    QCOMPARE(cardBarra->findChild<QLabel *>(QStringLiteral("estadoCaja"))->text(),
             QStringLiteral("Caja cerrada"));
    QCOMPARE(cardBarra->findChild<QLabel *>(QStringLiteral("serie"))->text(), QStringLiteral("Tickets TPV"));
    QCOMPARE(cardSalon->findChild<QLabel *>(QStringLiteral("serie"))->text(),
             QStringLiteral("Serie predeterminada"));
    // TPV Barra lists no printers; TPV Salón lists Cocina and Barra, in the business's order.
    QVERIFY(cardBarra->findChild<QLabel *>(QStringLiteral("sinImpresoras")));
    // The counter shows assigned ids over the limit of four: none for TPV Barra gives "0/4".
    QCOMPARE(cardBarra->findChild<Boton *>(QStringLiteral("contador"))->text(),
             QStringLiteral("Impresoras 0/4"));
    QCOMPARE(cardSalon->findChild<Boton *>(QStringLiteral("contador"))->text(),
             QStringLiteral("Impresoras 2/4"));
    // Only the count and the arrow between the two parts of each printer line are checked, not
    // their text.
    QStringList lineas;
    for (QLabel *texto : cardSalon->findChildren<QLabel *>(QStringLiteral("texto")))
        lineas.append(texto->text());
    QCOMPARE(lineas.size(), 2);
    for (const QString &linea : std::as_const(lineas))
        QVERIFY2(linea.contains(QStringLiteral(" → ")), qPrintable(linea));
}

void TestTpvConfigScreens::deletedPrintersStillCountButAreNotListed()
{
    const ThermalPrinter una = registrar(QStringLiteral("Efímera 1"));
    const ThermalPrinter otra = registrar(QStringLiteral("Efímera 2"));
    // No id means a new terminal, and both printers are assigned before they are removed.
    await(TpvTerminalService::instance().save(std::nullopt, QStringLiteral("TPV Efímero"), {una.id, otra.id},
                                              std::nullopt, std::nullopt));
    await(ThermalPrinterApiService().remove(una.id));
    await(ThermalPrinterApiService().remove(otra.id));
    const TpvTerminal efimero = terminal(QStringLiteral("TPV Efímero"));
    // The server keeps the ids of removed printers; the screen must not trust them.
    responder(*_server, QStringLiteral("GET"), QStringLiteral("/api/tpv/terminals"),
              QStringLiteral(R"([{"id":%1,"name":"TPV Efímero","ticketSeriesId":null,"printerIds":[%2,%3],)"
                             R"("active":true,"sortOrder":9,"hasOpenSession":true}])")
                  .arg(efimero.id)
                  .arg(una.id)
                  .arg(otra.id)
                  .toUtf8());
    // The list now loads the canned answer, not the server's real terminals.
    QVERIFY(abrirLista());
    auto *card = _lista->findChild<Tarjeta *>(QStringLiteral("tpv_%1").arg(efimero.id));
    QVERIFY(card);
    // Both assigned ids point at removed printers, so the card lists none and shows the fallback
    // text.
    QCOMPARE(card->findChild<QLabel *>(QStringLiteral("sinImpresoras"))->text(),
             QStringLiteral("Sin impresoras asignadas (usa todas las del negocio)"));
    // The counter still counts the two stale ids, giving "2/4", because it follows printerIds and
    // not the printers that exist.
    QCOMPARE(card->findChild<Boton *>(QStringLiteral("contador"))->text(), QStringLiteral("Impresoras 2/4"));
    // The canned hasOpenSession true is what makes the card read as open.
    QCOMPARE(card->findChild<QLabel *>(QStringLiteral("estadoCaja"))->text(), QStringLiteral("Caja abierta"));
}

// Five printers are created so that ticking the fifth meets the limit of four.
void TestTpvConfigScreens::aFifthPrinterIsRefused()
{
    QList<qint64> ids;
    for (int i = 1; i <= 5; ++i)
        ids.append(registrar(QStringLiteral("Quinta %1").arg(i)).id);
    QVERIFY(abrirEditor(std::nullopt));
    QSignalSpy toasts(_ventana->mensajero(), &Mensajero::mostrado);
    // Ticking up to the limit raises no toast.
    for (int i = 0; i < 4; ++i)
        tocarImpresora(ids.at(i));
    QCOMPARE(toasts.count(), 0);
    tocarImpresora(ids.at(4));
    // The fifth tick raises exactly one toast. Its second argument is true.
    QCOMPARE(toasts.count(), 1);
    QCOMPARE(toasts.at(0).at(0).toString(), QStringLiteral("Un TPV puede tener como máximo 4 impresoras"));
    QVERIFY(toasts.at(0).at(1).toBool());
    // The accepted ids keep the order in which they were ticked, and the refused box is unticked
    // again.
    QCOMPARE(_editor->printerIds(), ids.first(4));
    QVERIFY(!_editor->findChild<QCheckBox *>(QStringLiteral("impresora_%1").arg(ids.at(4)))->isChecked());
    for (int i = 0; i < 4; ++i)
        QVERIFY(_editor->findChild<QCheckBox *>(QStringLiteral("impresora_%1").arg(ids.at(i)))->isChecked());
    QCOMPARE(_editor->findChild<QLabel *>(QStringLiteral("cabeceraImpresoras"))->text(),
             QStringLiteral("IMPRESORAS 4/4"));
    // Unticking one makes room again.
    tocarImpresora(ids.at(0));
    tocarImpresora(ids.at(4));
    QCOMPARE(_editor->printerIds(), (QList<qint64>{ids.at(1), ids.at(2), ids.at(3), ids.at(4)}));
}

void TestTpvConfigScreens::aBlankNameSendsNothing()
{
    QVERIFY(abrirEditor(std::nullopt));
    // Three spaces count as a blank name.
    QTest::keyClicks(_editor->findChild<CampoTexto *>(QStringLiteral("nombre"))->edit(),
                     QStringLiteral("   "));
    QSignalSpy toasts(_ventana->mensajero(), &Mensajero::mostrado);
    // Clearing the log here counts only requests that the save could have sent.
    _server->clearRequestLog();
    _editor->findChild<Boton *>(QStringLiteral("guardar"))->click();
    QTRY_COMPARE(toasts.count(), 1);
    QCOMPARE(toasts.at(0).at(0).toString(), QStringLiteral("Pon un nombre al TPV"));
    QCOMPARE(_server->countRequests(QStringLiteral("POST"), QStringLiteral("/api/tpv/terminals")), 0);
    // The editor stays open on top of the navigator so the name can be corrected.
    QCOMPARE(_ventana->navigator()->top(), _editor.data());
}

void TestTpvConfigScreens::aNewTerminalLeavesSortOrderToTheServer_data()
{
    QTest::addColumn<bool>("conSerie");
    QTest::newRow("default series") << false;
    QTest::newRow("a chosen series") << true;
}

void TestTpvConfigScreens::aNewTerminalLeavesSortOrderToTheServer()
{
    QFETCH(bool, conSerie);

    QVERIFY(abrirLista());
    // The screen's own count is taken so the reload after saving can be checked to have added
    // exactly one card.
    const int antes = _lista->terminales().size();
    // The largest sortOrder on the server before creating. If it is 9, the new terminal must get
    // 10.
    qint64 mayorOrden = 0;
    for (const TpvTerminal &uno : await(TpvTerminalService::instance().list()))
        mayorOrden = std::max(mayorOrden, uno.sortOrder);
    _lista->findChild<Boton *>(QStringLiteral("anadirTpv"))->click();
    // The double parentheses make the assignment the tested value, and retrying waits for the add
    // button to push the editor.
    QTRY_VERIFY((_editor = qobject_cast<TpvEditorScreen *>(_ventana->navigator()->top())));
    QTRY_VERIFY(!_editor->cargando());
    const QString nombre = conSerie ? QStringLiteral("Terraza con serie") : QStringLiteral("Terraza");
    QTest::keyClicks(_editor->findChild<CampoTexto *>(QStringLiteral("nombre"))->edit(), nombre);
    auto *serie = _editor->findChild<QComboBox *>(QStringLiteral("serie"));
    // Index 0 is always the default series, so a chosen one starts at index 1.
    QCOMPARE(serie->itemText(0), QStringLiteral("Serie predeterminada"));
    if (conSerie) {
        serie->setCurrentIndex(1);
        // QComboBox emits activated only on user interaction, not on setCurrentIndex, so the
        // editor's handler is driven by hand.
        emit serie->activated(1);
    }
    // The spy is made on the list before saving. Saving must pop the editor and reload the list
    // exactly once.
    QSignalSpy cargas(_lista.data(), &TpvConfigScreen::cargada);
    _editor->findChild<Boton *>(QStringLiteral("guardar"))->click();
    QTRY_COMPARE(cargas.count(), 1);
    QCOMPARE(_ventana->navigator()->top(), _lista.data());
    QCOMPARE(_lista->terminales().size(), antes + 1);
    const TpvTerminal creado = terminal(nombre);
    // Without "sortOrder" in the body the server puts it last; with null series, the default one.
    QCOMPARE(creado.sortOrder, mayorOrden + 1);
    // Without a chosen series the body carries none and no id is stored; with one, an id is
    // stored.
    QCOMPARE(creado.ticketSeriesId.has_value(), conSerie);
    QVERIFY(_lista->findChild<Tarjeta *>(QStringLiteral("tpv_%1").arg(creado.id)));
}

void TestTpvConfigScreens::seriesLabels()
{
    // The editor loads these two canned series instead of the server's.
    responder(*_server, QStringLiteral("GET"), QStringLiteral("/api/invoice-series"),
              R"([{"id":7,"name":"Tickets barra","prefix":"B","currentNumber":1},)"
              R"({"id":8,"name":"Sin prefijo","prefix":"","currentNumber":1}])");
    QVERIFY(abrirEditor(std::nullopt));
    auto *serie = _editor->findChild<QComboBox *>(QStringLiteral("serie"));
    // The default entry plus the two canned series.
    QCOMPARE(serie->count(), 3);
    QCOMPARE(serie->itemText(0), QStringLiteral("Serie predeterminada"));
    // A prefix is shown before the name, joined by " · ".
    QCOMPARE(serie->itemText(1), QStringLiteral("B · Tickets barra"));
    // An empty prefix leaves the name alone, with no separator.
    QCOMPARE(serie->itemText(2), QStringLiteral("Sin prefijo"));
}

void TestTpvConfigScreens::anUnlistedSeriesIsSentUnchanged()
{
    TpvTerminal barra = terminal(QStringLiteral("TPV Barra"));
    // The case needs a terminal that already has a series.
    QVERIFY(barra.ticketSeriesId);
    // The editor is told there is no series at all: it shows the default entry, keeps the id.
    responder(*_server, QStringLiteral("GET"), QStringLiteral("/api/invoice-series"), "[]");
    QVERIFY(abrirEditor(barra));
    // The terminal's series is not among the loaded ones, so the combo falls back to the default
    // entry.
    QCOMPARE(_editor->findChild<QComboBox *>(QStringLiteral("serie"))->currentText(),
             QStringLiteral("Serie predeterminada"));
    _editor->findChild<Boton *>(QStringLiteral("guardar"))->click();
    // The editor closes after a successful save, and the QPointer turns null.
    QTRY_VERIFY(!_editor);
    // The series id the editor could not show is sent back unchanged, not cleared to the default.
    QCOMPARE(terminal(QStringLiteral("TPV Barra")).ticketSeriesId, barra.ticketSeriesId);
}

void TestTpvConfigScreens::deactivatedTerminalLeavesListAndPicker()
{
    // A throwaway terminal is created so deactivating it cannot affect the demo terminals other
    // cases read.
    await(TpvTerminalService::instance().save(std::nullopt, QStringLiteral("TPV Temporal"), {}, std::nullopt,
                                              std::nullopt));
    QVERIFY(abrirLista());
    const TpvTerminal temporal = terminal(QStringLiteral("TPV Temporal"));
    auto *card = _lista->findChild<Tarjeta *>(QStringLiteral("tpv_%1").arg(temporal.id));
    QVERIFY(card);
    // Emitting the card's signal stands for a tap that opens the editor.
    emit card->pulsada();
    QTRY_VERIFY((_editor = qobject_cast<TpvEditorScreen *>(_ventana->navigator()->top())));
    QTRY_VERIFY(!_editor->cargando());
    QSignalSpy cargas(_lista.data(), &TpvConfigScreen::cargada);
    // The next dialog is confirmed only if it asks exactly this question. Any other text is
    // answered false, so the reload at 561 never comes and the wait fails.
    Superposicion::responderSiguiente([](Superposicion *dialogo) {
        auto *texto = dialogo->findChild<QLabel *>(QStringLiteral("textoDialogo"));
        return QVariant(texto &&
                        texto->text() == QStringLiteral("¿Desactivar \"TPV Temporal\"? Sus cajas y tickets "
                                                        "se conservan."));
    });
    _editor->findChild<QToolButton *>(QStringLiteral("desactivar"))->click();
    // Deactivating closes the editor and reloads the list once.
    QTRY_COMPARE(cargas.count(), 1);
    QVERIFY(!_lista->findChild<Tarjeta *>(QStringLiteral("tpv_%1").arg(temporal.id)));
    // The terminal picker of order taking offers the active terminals of the shared list.
    for (const TpvTerminal &activo : TpvTerminalService::instance().activeTerminals())
        QVERIFY(activo.id != temporal.id);
    // The server keeps the record but marks it inactive.
    QVERIFY(!terminal(QStringLiteral("TPV Temporal")).active);
}

// A terminal whose cash is open is not deactivated: the editor says so before asking, in the
// back office's own words, and the terminal stays.
void TestTpvConfigScreens::aTerminalWithOpenCashSaysToCloseItFirst()
{
    await(TpvTerminalService::instance().save(std::nullopt, QStringLiteral("TPV Caja Abierta"), {},
                                              std::nullopt, std::nullopt));
    const qint64 id = terminal(QStringLiteral("TPV Caja Abierta")).id;
    // A token of the owner lets the case call the server directly, outside the application's own
    // session.
    const QByteArray token = _server->tokenFor(DemoUsers::ownerUser, DemoUsers::ownerPassword);
    const QByteArray till = QJsonDocument(QJsonObject{{QStringLiteral("terminalId"), id}}).toJson();
    // Opening a cash session on the terminal must answer 201 before the editor is opened.
    QCOMPARE(_server->call("POST", QStringLiteral("/api/tpv/cash-sessions/open"), till, token).status, 201);
    // The terminal is read after the cash opens, so the editor gets it with its open session.
    QVERIFY(abrirEditor(terminal(QStringLiteral("TPV Caja Abierta"))));
    QSignalSpy toasts(_ventana->mensajero(), &Mensajero::mostrado);
    bool preguntado = false;
    // The dialog answer only records whether a question was asked.
    Superposicion::responderSiguiente([&preguntado](Superposicion *) {
        preguntado = true;
        return QVariant(true);
    });
    _editor->findChild<QToolButton *>(QStringLiteral("desactivar"))->click();
    QTRY_COMPARE(toasts.count(), 1);
    const QString words =
        QStringLiteral("La caja de «TPV Caja Abierta» está abierta: ciérrala antes de desactivar el TPV.");
    QCOMPARE(toasts.at(0).at(0).toString(), words);
    // The editor refuses before any confirmation dialog appears.
    QVERIFY(!preguntado);
    QVERIFY(terminal(QStringLiteral("TPV Caja Abierta")).active);
    const ServerFixture::Reply refused =
        _server->call("POST", QStringLiteral("/api/tpv/terminals/%1/deactivate").arg(id), {}, token);
    // The server itself refuses with 409 and the same sentence, so the toast matches the back
    // office's wording.
    QCOMPARE(refused.status, 409);
    QCOMPARE(QJsonDocument::fromJson(refused.body)[QStringLiteral("message")].toString(), words);
}

void TestTpvConfigScreens::closingWithoutSavingDoesNotReload()
{
    QVERIFY(abrirLista());
    const TpvTerminal barra = terminal(QStringLiteral("TPV Barra"));
    emit _lista->findChild<Tarjeta *>(QStringLiteral("tpv_%1").arg(barra.id))->pulsada();
    QTRY_VERIFY((_editor = qobject_cast<TpvEditorScreen *>(_ventana->navigator()->top())));
    QTRY_VERIFY(!_editor->cargando());
    // The log is cleared after the editor has loaded, so only requests made on going back are
    // counted.
    _server->clearRequestLog();
    _ventana->navigator()->back();
    QTRY_COMPARE(_ventana->navigator()->top(), _lista.data());
    // A reload would have started the moment the editor closed.
    QVERIFY(!_lista->cargando());
    // No terminals request at all proves that closing the editor without saving triggered no
    // reload.
    QCOMPARE(_server->countRequests(QStringLiteral("GET"), QStringLiteral("/api/tpv/terminals")), 0);
}

QTEST_MAIN(TestTpvConfigScreens)
#include "test_tpvconfigscreens.moc"
