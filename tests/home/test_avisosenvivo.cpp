// The live notices against duzorodo-server: a ticket charged on another device is announced
// with its number and amount, a ticket of this machine is not, a stream cut by the server
// is reopened after 2, 4, 8, 16 and 30 seconds (on a timer the test fires), back to 2 after
// a stream that was answered, and a stream ended because its token expired is reopened with
// a renewed one.

#include "relojfalso.h"
#include "servicio.h"

#include "core/formats.h"
#include "core/settings.h"
#include "services/authhttpclient.h"
#include "services/avisosenvivo.h"
#include "services/ownticketregistry.h"
#include "services/securestore.h"
#include "services/storageservice.h"
#include "services/tpvopenorderservice.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(TicketAvisado)

class TestAvisosEnVivo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void ticketDeOtroDispositivoAvisa();
    void ticketPropioCalla_data();
    void ticketPropioCalla();
    void reintentosTrasCorteDelServidor();
    void sinTokenNoLlamaYReintenta();
    void detenerNoDejaReintento();
    void tokenCaducadoSeRenuevaYReabre_data();
    void tokenCaducadoSeRenuevaYReabre();
    void unaRenovacionConOtraLlamadaALaVez();

private:
    // This device logs in as the waiter; the refresh token and the remembered log-in are kept
    // only when asked for.
    void entrar(bool conRefresco, bool conCredenciales);
    // Expires every token; returns once the server has ended this device's stream for it.
    bool caducarYEsperarElCorte(QSignalSpy &cortes);
    // Charges a new round of two cañas (2 × 2,00 + 10 % IVA) on `mesa` from the other device.
    qint64 cobrarDesdeOtro(const QString &mesa);

    std::unique_ptr<ServerFixture> _server;
    std::shared_ptr<MemoryStore> _store;
    QByteArray _otro;
    std::unique_ptr<RelojFalso> _reloj;
    std::unique_ptr<AvisosEnVivo> _avisos;
    QStringList _toasts;
    int _sesionesTerminadas = 0;
};

void TestAvisosEnVivo::initTestCase()
{
    qRegisterMetaType<TicketAvisado>();
    _server = std::make_unique<ServerFixture>();
    QVERIFY2(_server->isRunning(), qPrintable(_server->startError()));
}

void TestAvisosEnVivo::init()
{
    // Anew for every case: some expire every token.
    _otro = _server->tokenFor(DemoUsers::ownerUser, DemoUsers::ownerPassword);
    QVERIFY(!_otro.isEmpty());
    _store = std::make_shared<MemoryStore>();
    SecureStore::setShared(_store);
    Settings settings;
    settings.backofficeBaseUrl = _server->baseUrl();
    Settings::setCurrent(settings);
    AuthHttpClient::resetInstance();
    _sesionesTerminadas = 0;
    AuthHttpClient::onSessionExpired = [this] { ++_sesionesTerminadas; };
    OwnTicketRegistry::resetForTests();
    _server->clearRequestLog();
    // This device logs in on its own, so the two have different tokens.
    _store->write(StorageService::kToken,
                  QString::fromUtf8(_server->tokenFor(DemoUsers::waiterUser, DemoUsers::waiterPassword)));
    _toasts.clear();
    AvisosEnVivo::setMensajero([this](const QString &texto, std::chrono::milliseconds duracion) {
        QCOMPARE(duracion, AvisosEnVivo::kDuracionAviso);
        _toasts.append(texto);
    });
    _reloj = std::make_unique<RelojFalso>();
    _avisos = std::make_unique<AvisosEnVivo>(_reloj->fabrica());
}

void TestAvisosEnVivo::cleanup()
{
    _avisos.reset();
    _reloj.reset();
    AvisosEnVivo::setMensajero({});
    AuthHttpClient::onSessionExpired = nullptr;
    Servicio::cortarCanales(*_server, 0);
}

void TestAvisosEnVivo::entrar(bool conRefresco, bool conCredenciales)
{
    _store->removeAll();
    const QJsonObject credenciales{{QStringLiteral("email"), DemoUsers::waiterUser},
                                   {QStringLiteral("password"), DemoUsers::waiterPassword}};
    const QJsonObject sesion = Servicio::json(_server->call("POST", QStringLiteral("/api/auth"),
                                                            QJsonDocument(credenciales).toJson()))
                                   .toObject();
    _store->write(StorageService::kToken, sesion.value(QStringLiteral("token")).toString());
    if (conRefresco)
        _store->write(StorageService::kRefreshToken, sesion.value(QStringLiteral("refreshToken")).toString());
    if (conCredenciales) {
        _store->write(StorageService::kRememberedUsername, DemoUsers::waiterUser);
        _store->write(StorageService::kRememberedPassword, DemoUsers::waiterPassword);
    }
}

bool TestAvisosEnVivo::caducarYEsperarElCorte(QSignalSpy &cortes)
{
    const qsizetype antes = cortes.count();
    _server->expireAllTokens();
    // The server checks its streams' log-ins every second.
    if (!QTest::qWaitFor([&] { return cortes.count() > antes; }, 5000))
        return false;
    _otro = _server->tokenFor(DemoUsers::ownerUser, DemoUsers::ownerPassword);
    _server->clearRequestLog();
    return _reloj->programado();
}

qint64 TestAvisosEnVivo::cobrarDesdeOtro(const QString &mesa)
{
    const qint64 table = Servicio::mesa(*_server, _otro, mesa);
    if (table == 0 || !Servicio::ronda(*_server, _otro, table, {{QStringLiteral("Caña"), 2, 2.0, 10}}))
        return 0;
    return Servicio::cobrar(*_server, _otro, table);
}

void TestAvisosEnVivo::ticketDeOtroDispositivoAvisa()
{
    QSignalSpy abierto(_avisos.get(), &AvisosEnVivo::canalAbierto);
    QSignalSpy creados(_avisos.get(), &AvisosEnVivo::ticketCreado);
    _avisos->iniciar();
    QTRY_COMPARE(abierto.count(), 1);

    const qint64 ticketId = cobrarDesdeOtro(QStringLiteral("T1"));
    QVERIFY(ticketId > 0);
    QTRY_COMPARE_WITH_TIMEOUT(creados.count(), 1, 5000);
    const auto aviso = creados.first().at(0).value<TicketAvisado>();
    QCOMPARE(aviso.id, ticketId);
    QVERIFY(aviso.numero && !aviso.numero->isEmpty());
    QCOMPARE(aviso.total, 4.4);
    QCOMPARE(_toasts, QStringList{QStringLiteral("Nuevo ticket ") + *aviso.numero +
                                  QStringLiteral(" desde Vezozuvi Zodiv, 4,40\u00A0€")});
}

void TestAvisosEnVivo::ticketPropioCalla_data()
{
    QTest::addColumn<bool>("marcaDuranteLaEspera");
    // This machine charges the table: its own order service marks the ticket.
    QTest::newRow("charged here") << false;
    // The mark arrives after the event, inside the 1500 ms wait.
    QTest::newRow("marked during the wait") << true;
}

void TestAvisosEnVivo::ticketPropioCalla()
{
    QFETCH(bool, marcaDuranteLaEspera);
    QSignalSpy abierto(_avisos.get(), &AvisosEnVivo::canalAbierto);
    QSignalSpy leidos(_avisos.get(), &AvisosEnVivo::ticketLeido);
    QSignalSpy creados(_avisos.get(), &AvisosEnVivo::ticketCreado);
    _avisos->iniciar();
    QTRY_COMPARE(abierto.count(), 1);

    qint64 ticketId = 0;
    if (marcaDuranteLaEspera) {
        connect(_avisos.get(), &AvisosEnVivo::ticketLeido, this,
                [](const TicketAvisado &ticket) { AvisosEnVivo::marcarPropio(ticket.id); });
        ticketId = cobrarDesdeOtro(QStringLiteral("T3"));
    } else {
        const qint64 table = Servicio::mesa(*_server, _otro, QStringLiteral("T4"));
        QVERIFY(Servicio::ronda(*_server, _otro, table, {{QStringLiteral("Caña"), 1, 2.0, 10}}));
        const qint64 series =
            Servicio::json(_server->call("GET", QStringLiteral("/api/invoice-series?type=TICKET"), {}, _otro))
                .toArray()
                .at(0)[QStringLiteral("id")]
                .toInteger();
        bool done = false;
        QCoro::connect(TpvOpenOrderService().closeOrder(table, QStringLiteral("Efectivo"), series), this,
                       [&](qint64 id) {
                           ticketId = id;
                           done = true;
                       });
        QTRY_VERIFY(done);
    }
    QVERIFY(ticketId > 0);
    QTRY_COMPARE(leidos.count(), 1);
    QCOMPARE(leidos.first().at(0).value<TicketAvisado>().id, ticketId);
    // Past the wait nothing was shown or passed on.
    QTest::qWait(static_cast<int>(AvisosEnVivo::kEsperaPropio.count()) + 400);
    QCOMPARE(creados.count(), 0);
    QVERIFY(_toasts.isEmpty());
    disconnect(_avisos.get(), &AvisosEnVivo::ticketLeido, this, nullptr);
}

void TestAvisosEnVivo::reintentosTrasCorteDelServidor()
{
    QSignalSpy abierto(_avisos.get(), &AvisosEnVivo::canalAbierto);
    QSignalSpy cortes(_avisos.get(), &AvisosEnVivo::canalCortado);
    _avisos->iniciar();
    QTRY_COMPARE(abierto.count(), 1);

    // The server ends every stream and turns new ones away.
    QVERIFY(Servicio::cortarCanales(*_server, 10 * 60 * 1000));
    QTRY_COMPARE(cortes.count(), 1);
    QCOMPARE(_reloj->esperas, QList<qint64>{2000});
    for (int attempt = 2; attempt <= 6; ++attempt) {
        QVERIFY(_reloj->programado());
        _reloj->disparar();
        QTRY_COMPARE(cortes.count(), attempt);
        QVERIFY(!cortes.last().at(0).toString().isEmpty());
    }
    QCOMPARE(_reloj->esperas, (QList<qint64>{2000, 4000, 8000, 16000, 30000, 30000}));
    QCOMPARE(abierto.count(), 1);

    // The server takes streams again: the next attempt is answered, and after it ends the
    // delay is 2 seconds again.
    QVERIFY(Servicio::cortarCanales(*_server, 0));
    _reloj->disparar();
    QTRY_COMPARE(abierto.count(), 2);
    QCOMPARE(_avisos->retrasoReintento(), AvisosEnVivo::kPrimerReintento);
    QVERIFY(Servicio::cortarCanales(*_server, 0));
    QTRY_COMPARE(cortes.count(), 7);
    QCOMPARE(_reloj->esperas.last(), 2000);
}

void TestAvisosEnVivo::sinTokenNoLlamaYReintenta()
{
    _store->remove(StorageService::kToken);
    _server->clearRequestLog();
    _avisos->iniciar();
    QTRY_VERIFY(_reloj->programado());
    QCOMPARE(_reloj->esperas, QList<qint64>{2000});
    QVERIFY(!_avisos->conectado());
    QCOMPARE(_server->countRequests(QStringLiteral("GET"), QStringLiteral("/api/events/stream")), 0);

    // A token stored in the meantime is read at the next attempt.
    _store->write(StorageService::kToken,
                  QString::fromUtf8(_server->tokenFor(DemoUsers::waiterUser, DemoUsers::waiterPassword)));
    QSignalSpy abierto(_avisos.get(), &AvisosEnVivo::canalAbierto);
    _reloj->disparar();
    QTRY_COMPARE(abierto.count(), 1);
}

void TestAvisosEnVivo::detenerNoDejaReintento()
{
    QSignalSpy abierto(_avisos.get(), &AvisosEnVivo::canalAbierto);
    _avisos->iniciar();
    QTRY_COMPARE(abierto.count(), 1);
    QCOMPARE(_server->countRequests(QStringLiteral("GET"), QStringLiteral("/api/events/stream")), 1);

    // Stopped while streaming: the stream closes and nothing is scheduled.
    _avisos->detener();
    QVERIFY(!_avisos->conectado());
    QTest::qWait(200);
    QVERIFY(!_reloj->programado());
    QVERIFY(_reloj->esperas.isEmpty());

    // Stopped while waiting to retry: the retry goes.
    _avisos->iniciar();
    QTRY_COMPARE(abierto.count(), 2);
    QVERIFY(Servicio::cortarCanales(*_server, 60000));
    QTRY_VERIFY(_reloj->programado());
    _avisos->detener();
    QVERIFY(!_reloj->programado());
    // A second start while running does nothing.
    Servicio::cortarCanales(*_server, 0);
    _avisos->iniciar();
    _avisos->iniciar();
    QTRY_COMPARE(abierto.count(), 3);
    QTest::qWait(100);
    QCOMPARE(_server->countRequests(QStringLiteral("GET"), QStringLiteral("/api/events/stream")), 3);
}

void TestAvisosEnVivo::tokenCaducadoSeRenuevaYReabre_data()
{
    QTest::addColumn<bool>("conRefresco");
    QTest::addColumn<bool>("conCredenciales");
    // The renewal call that is expected, none when the session must end.
    QTest::addColumn<QString>("renovacion");

    QTest::newRow("with the refresh token") << true << false << QStringLiteral("/api/refresh");
    QTest::newRow("logging in again with the remembered credentials")
        << false << true << QStringLiteral("/api/auth");
    QTest::newRow("nothing to renew with: the session ends") << false << false << QString();
}

void TestAvisosEnVivo::tokenCaducadoSeRenuevaYReabre()
{
    QFETCH(bool, conRefresco);
    QFETCH(bool, conCredenciales);
    QFETCH(QString, renovacion);
    entrar(conRefresco, conCredenciales);
    const QString caducado = _store->entries().value(StorageService::kToken);
    QSignalSpy abierto(_avisos.get(), &AvisosEnVivo::canalAbierto);
    QSignalSpy cortes(_avisos.get(), &AvisosEnVivo::canalCortado);
    QSignalSpy creados(_avisos.get(), &AvisosEnVivo::ticketCreado);
    _avisos->iniciar();
    QTRY_COMPARE(abierto.count(), 1);
    QVERIFY(caducarYEsperarElCorte(cortes));

    _reloj->disparar();
    const QString stream = QStringLiteral("/api/events/stream");
    if (renovacion.isEmpty()) {
        QTRY_COMPARE(cortes.count(), 2);
        QCOMPARE(cortes.last().at(0).toString(), AuthHttpClient::kSessionExpired);
        QCOMPARE(_sesionesTerminadas, 1);
        QVERIFY(!_store->entries().contains(StorageService::kToken));
        // Without a session the next attempt asks for nothing.
        QVERIFY(_reloj->programado());
        _server->clearRequestLog();
        _reloj->disparar();
        QTRY_VERIFY(_reloj->programado());
        QCOMPARE(_server->countRequests(QStringLiteral("GET"), stream), 0);
        QCOMPARE(abierto.count(), 1);
        return;
    }

    QTRY_COMPARE(abierto.count(), 2);
    QCOMPARE(cortes.count(), 1);
    QCOMPARE(_server->countRequests(QStringLiteral("POST"), renovacion), 1);
    // Refused once, then opened with the renewed token.
    QCOMPARE(_server->countRequests(QStringLiteral("GET"), stream), 2);
    QVERIFY(_store->entries().value(StorageService::kToken) != caducado);
    QCOMPARE(_sesionesTerminadas, 0);
    QCOMPARE(_avisos->retrasoReintento(), AvisosEnVivo::kPrimerReintento);

    // The renewed stream carries the notices.
    const qint64 ticketId = cobrarDesdeOtro(QStringLiteral("T2"));
    QVERIFY(ticketId > 0);
    QTRY_COMPARE_WITH_TIMEOUT(creados.count(), 1, 5000);
    QCOMPARE(creados.first().at(0).value<TicketAvisado>().id, ticketId);
}

// The stream and an ordinary call refused at the same moment share one renewal: a second one
// would spend a refresh token that the first has already replaced.
void TestAvisosEnVivo::unaRenovacionConOtraLlamadaALaVez()
{
    entrar(true, false);
    QSignalSpy abierto(_avisos.get(), &AvisosEnVivo::canalAbierto);
    QSignalSpy cortes(_avisos.get(), &AvisosEnVivo::canalCortado);
    _avisos->iniciar();
    QTRY_COMPARE(abierto.count(), 1);
    QVERIFY(caducarYEsperarElCorte(cortes));

    _reloj->disparar();
    int estado = 0;
    QCoro::connect(
        AuthHttpClient::instance().request(QStringLiteral("GET"), QStringLiteral("/api/user/info")), this,
        [&estado](const HttpResponse &respuesta) { estado = respuesta.statusCode; });
    QTRY_COMPARE(estado, 200);
    QTRY_COMPARE(abierto.count(), 2);
    QCOMPARE(_server->countRequests(QStringLiteral("POST"), QStringLiteral("/api/refresh")), 1);
    QCOMPARE(_server->countRequests(QStringLiteral("GET"), QStringLiteral("/api/user/info")), 2);
    QCOMPARE(_sesionesTerminadas, 0);
}

QTEST_GUILESS_MAIN(TestAvisosEnVivo)
#include "test_avisosenvivo.moc"
