// The event-stream reader: frames cut from network pieces, the ticket read from each frame,
// and the failures that end a stream, both straight through the reader and through the live
// notices reading a loopback peer that sends the same pieces one by one.

#include "relojfalso.h"

#include "core/settings.h"
#include "services/avisosenvivo.h"
#include "services/ownticketregistry.h"
#include "services/securestore.h"
#include "services/storageservice.h"
#include "services/tramaseventos.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

// Registering both types lets the QTest data columns and the QSignalSpy's QVariant arguments hold
// a single ticket and a list of tickets.
Q_DECLARE_METATYPE(TicketAvisado)
Q_DECLARE_METATYPE(QList<TicketAvisado>)

namespace {

// Builds an expected ticket in the aggregate order id, numero, total. numero is absent and total
// is 0 unless given, so `ticket(3)` matches a frame whose JSON carries only `"id": 3`.
TicketAvisado ticket(qint64 id, std::optional<QString> numero = std::nullopt, double total = 0)
{
    return TicketAvisado{id, std::move(numero), total};
}

// A function-local static, so the message handler (a plain function with no captures) and the test
// share one list. It keeps its contents across rows, which is why each live run clears it first.
QStringList &mensajes()
{
    static QStringList list;
    return list;
}

// Keeps only the text of each message, dropping its type and context. While installed, messages
// are recorded rather than printed.
void capturar(QtMsgType, const QMessageLogContext &, const QString &message)
{
    mensajes().append(message);
}

// An HTTP peer on loopback that answers one request with an event stream made of `piezas`,
// written one by one a moment apart, and then closes.
class Par : public QObject
{
public:
    // Port 0 lets the system pick a free loopback port, which `puerto()` reads back for the
    // client's URL. The request is collected across reads until the blank line ending its headers
    // has arrived. `_respondido` makes sure later reads on the same socket never start a second
    // response.
    explicit Par(QList<QByteArray> piezas) : _piezas(std::move(piezas))
    {
        _server.listen(QHostAddress::LocalHost, 0);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = _server.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                _peticion += socket->readAll();
                if (!_peticion.contains("\r\n\r\n") || _respondido)
                    return;
                _respondido = true;
                // The status line and headers go out at once, followed by the body pieces.
                // `Connection: close` matches the stream ending when the peer hangs up after the
                // last piece.
                socket->write(
                    "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n");
                escribir(socket, 0);
            });
        });
    }

    quint16 puerto() const { return _server.serverPort(); }
    QByteArray peticion() const { return _peticion; }

private:
    // Sends piece `i`, then schedules piece `i + 1` 40 ms later, so the client receives the pieces
    // apart rather than as one block. Once past the last piece it disconnects, which ends the
    // stream. If the client has already dropped the connection (for instance after a stream
    // error), sending stops.
    void escribir(QTcpSocket *socket, int i)
    {
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
        if (i >= _piezas.size()) {
            socket->disconnectFromHost();
            return;
        }
        socket->write(_piezas.at(i));
        socket->flush();
        // The timer's context is the socket, so the next write is dropped if the socket is
        // destroyed first.
        QTimer::singleShot(40, socket, [this, socket, i] { escribir(socket, i + 1); });
    }

    QTcpServer _server;
    QList<QByteArray> _piezas;
    QByteArray _peticion;
    // Set on the first complete request and never cleared, so each peer answers once.
    bool _respondido = false;
};

} // namespace

class TestTramas : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tramas_data();
    void tramas();
    void textoAviso_data();
    void textoAviso();
    void marcasPropias();
};

void TestTramas::initTestCase()
{
    qRegisterMetaType<TicketAvisado>();
}

// `piezas` are fed in order, `tickets` are the tickets expected from the whole stream, and `corta`
// says whether the stream must end with an error.
void TestTramas::tramas_data()
{
    QTest::addColumn<QList<QByteArray>>("piezas");
    QTest::addColumn<QList<TicketAvisado>>("tickets");
    QTest::addColumn<bool>("corta");

    const QByteArray event = "event: ticket-creado\n";
    // The first piece ends one line break short of a frame. The blank line that closes frame 7
    // arrives at the start of the second piece. Frame 8 never gets its closing blank line, so it
    // is never delivered.
    QTest::newRow("blank line in the second piece")
        << QList<QByteArray>{event + R"(data: {"id": 7, "numero": "T-7", "total": 3.5})" + "\n",
                             "\nevent: ticket-creado\ndata: {\"id\": 8}"}
        << QList<TicketAvisado>{ticket(7, QStringLiteral("T-7"), 3.5)} << false;
    QTest::newRow("CRLF separators")
        << QList<QByteArray>{"event: ticket-creado\r\ndata: {\"id\": 1}\r\n\r\nevent: ticket-creado\r\n",
                             "data: {\"id\": 2}\r\n\r\n"}
        << QList<TicketAvisado>{ticket(1), ticket(2)} << false;
    QTest::newRow("bare LF separators")
        << QList<QByteArray>{event + "data: {\"id\": 3}\n\n" + event + "data: {\"id\": 4}\n\n"}
        << QList<TicketAvisado>{ticket(3), ticket(4)} << false;
    // The pieces are "…\r", "\n\r", "\n". A CR left at the end of a piece must wait for the next
    // byte, not count as a line end. Otherwise a stray empty line would appear and the frame
    // boundaries would shift.
    QTest::newRow("CR LF split between pieces")
        << QList<QByteArray>{"event: ticket-creado\r\ndata: {\"id\": 5}\r", "\n\r", "\n"}
        << QList<TicketAvisado>{ticket(5)} << false;
    QTest::newRow("no space after the colons")
        << QList<QByteArray>{"event:ticket-creado\ndata:{\"id\":6}\n\n"} << QList<TicketAvisado>{ticket(6)}
        << false;
    QTest::newRow("blanks around the values are trimmed")
        << QList<QByteArray>{"event:   ticket-creado  \ndata:    {\"id\": 9}   \n\n"}
        << QList<TicketAvisado>{ticket(9)} << false;
    // The two data lines are joined as `{"id": 10,` + line break + `"total": 2}`, which is valid
    // JSON, so the ticket gets total 2.
    QTest::newRow("two data lines joined by a line break")
        << QList<QByteArray>{event + "data: {\"id\": 10,\ndata: \"total\": 2}\n\n"}
        << QList<TicketAvisado>{ticket(10, std::nullopt, 2)} << false;
    // Glued together the two halves would read {"id": 11}; with the line break between them
    // they are two numbers in a row, which is not JSON.
    QTest::newRow("data lines are not glued")
        << QList<QByteArray>{event + "data: {\"id\": 1\ndata: 1}\n\n"} << QList<TicketAvisado>{} << false;
    QTest::newRow("without event it is a message")
        << QList<QByteArray>{"data: {\"id\": 12}\n\n"} << QList<TicketAvisado>{} << false;
    QTest::newRow("another event") << QList<QByteArray>{"event: ticket-borrado\ndata: {\"id\": 13}\n\n"}
                                   << QList<TicketAvisado>{} << false;
    QTest::newRow("event without data") << QList<QByteArray>{event + "\n"} << QList<TicketAvisado>{} << false;
    QTest::newRow("comments, id and retry are ignored")
        << QList<QByteArray>{": conectado\n\nid: 4\nretry: 100\n" + event + "data: {\"id\": 14}\n\n"}
        << QList<TicketAvisado>{ticket(14)} << false;
    // This row and the next seven show that field types are checked strictly. id must be a JSON
    // number, numero a string, and total a number. Any mismatch yields no ticket rather than a
    // converted value.
    QTest::newRow("JSON that is not an object")
        << QList<QByteArray>{event + "data: [14, 15]\n\n"} << QList<TicketAvisado>{} << false;
    QTest::newRow("not JSON") << QList<QByteArray>{event + "data: ticket 15\n\n"} << QList<TicketAvisado>{}
                              << false;
    QTest::newRow("no id") << QList<QByteArray>{event + R"(data: {"numero": "T-16", "total": 1})" + "\n\n"}
                           << QList<TicketAvisado>{} << false;
    QTest::newRow("id as text") << QList<QByteArray>{event + R"(data: {"id": "17"})" + "\n\n"}
                                << QList<TicketAvisado>{} << false;
    QTest::newRow("numero as a number")
        << QList<QByteArray>{event + R"(data: {"id": 18, "numero": 18})" + "\n\n"} << QList<TicketAvisado>{}
        << false;
    QTest::newRow("total as text") << QList<QByteArray>{event + R"(data: {"id": 19, "total": "3,50"})" +
                                                        "\n\n"}
                                   << QList<TicketAvisado>{} << false;
    // `data: {` is invalid JSON and yields nothing, yet the reader carries on. The next frame's
    // `"numero": null` is read as an absent numero.
    QTest::newRow("a bad frame does not stop the next")
        << QList<QByteArray>{event + "data: {\n\n" + event + R"(data: {"id": 20, "numero": null})" + "\n\n"}
        << QList<TicketAvisado>{ticket(20)} << false;
    // The two bytes of one UTF-8 character are split between the pieces. The reader must hold the
    // first byte until the second arrives for the result to read "AÑO".
    QTest::newRow("UTF-8 split between pieces")
        << QList<QByteArray>{event + "data: {\"id\": 21, \"numero\": \"A\xC3", "\x91O\"}\n\n"}
        << QList<TicketAvisado>{ticket(21, QStringLiteral("AÑO"))} << false;
    // The middle piece alone is `kMaximoBuffer` bytes. Together with the unfinished frame before
    // it, it overflows the buffer, so the stream fails. The valid frame 22 in the third piece is
    // then never read.
    QTest::newRow("a frame larger than the buffer")
        << QList<QByteArray>{event + "data: \"", QByteArray(LectorTramas::kMaximoBuffer, 'x'),
                             "\"\n\n" + event + "data: {\"id\": 22}\n\n"}
        << QList<TicketAvisado>{} << true;
    // Invalid UTF-8 ends the stream even inside a comment line. Ticket 23 before it is kept, and
    // ticket 24 after it is never reached.
    QTest::newRow("malformed UTF-8 ends the stream")
        << QList<QByteArray>{event + "data: {\"id\": 23}\n\n", ": \xFF\xFE\n\n",
                             event + "data: {\"id\": 24}\n\n"}
        << QList<TicketAvisado>{ticket(23)} << true;
}

void TestTramas::tramas()
{
    QFETCH(QList<QByteArray>, piezas);
    QFETCH(QList<TicketAvisado>, tickets);
    QFETCH(bool, corta);

    // Straight through the reader, piece by piece.
    {
        // Frames returned alongside an error are still parsed before stopping. That is how the
        // last row keeps ticket 23.
        LectorTramas lector;
        QList<TicketAvisado> read;
        bool failed = false;
        for (const QByteArray &pieza : piezas) {
            const LectorTramas::Resultado result = lector.alimentar(pieza);
            for (const QString &frame : result.tramas) {
                if (const auto parsed = TicketAvisado::deTrama(frame))
                    read.append(*parsed);
            }
            if (result.error) {
                failed = true;
                break;
            }
        }
        QCOMPARE(read, tickets);
        QCOMPARE(failed, corta);
    }

    // Through the live notices and a real connection.
    Par par(piezas);
    // The token stored here is what the client must send as its Bearer header, which is checked
    // below.
    auto store = std::make_shared<MemoryStore>();
    store->write(StorageService::kToken, QStringLiteral("token-de-prueba"));
    SecureStore::setShared(store);
    Settings settings;
    settings.backofficeBaseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(par.puerto()));
    Settings::setCurrent(settings);

    // The fake clock's `esperas` records each delay that is requested, and `programado()` reports
    // whether a wait is pending. The retry is therefore only checked, never waited out.
    RelojFalso reloj;
    AvisosEnVivo avisos(reloj.fabrica());
    QSignalSpy leidos(&avisos, &AvisosEnVivo::ticketLeido);
    QSignalSpy cortes(&avisos, &AvisosEnVivo::canalCortado);
    mensajes().clear();
    // The handler is installed only around the start and the wait, then the previous one is
    // restored. This limits `mensajes()` to what this run logged.
    const QtMessageHandler previous = qInstallMessageHandler(capturar);
    avisos.iniciar();
    // canalCortado is expected once, when the peer closes after its last piece or the reader
    // fails. Waiting up to 10 s leaves room for the pieces sent 40 ms apart.
    QTRY_COMPARE_WITH_TIMEOUT(cortes.count(), 1, 10000);
    qInstallMessageHandler(previous);

    QList<TicketAvisado> read;
    // Each spy entry is one emission's argument list, and its first argument is the ticket.
    for (const QList<QVariant> &signal : std::as_const(leidos))
        read.append(signal.at(0).value<TicketAvisado>());
    QCOMPARE(read, tickets);
    QVERIFY(par.peticion().startsWith("GET /api/events/stream HTTP/1.1\r\n"));
    QVERIFY(par.peticion().contains("Authorization: Bearer token-de-prueba\r\n"));
    QVERIFY(par.peticion().contains("Accept: text/event-stream\r\n"));
    // The cut carries an error text, which is empty when the stream simply ended and non-empty
    // when it failed.
    const QString error = cortes.first().at(0).toString();
    QCOMPARE(!error.isEmpty(), corta);
    // Exactly one diagnostic with the error text is logged on a failure, and none on a clean end.
    const QStringList diagnostics = mensajes().filter(QStringLiteral("[AVISOS] Canal cortado: "));
    QCOMPARE(diagnostics,
             corta ? QStringList{QStringLiteral("[AVISOS] Canal cortado: ") + error} : QStringList{});
    // An answered stream that ends, well or badly, is tried again 2 seconds later.
    QCOMPARE(reloj.esperas, QList<qint64>{2000});
    QVERIFY(reloj.programado());
    // Stopping cancels the pending retry.
    avisos.detener();
    QVERIFY(!reloj.programado());
}

void TestTramas::textoAviso_data()
{
    QTest::addColumn<TicketAvisado>("aviso");
    QTest::addColumn<QString>("texto");
    // Amounts use a comma for decimals and a dot for thousands (1234.5 gives "1.234,50"), with a
    // no-break space before the euro sign.
    QTest::newRow("with number") << ticket(1, QStringLiteral("T-000012"), 12.5)
                                 << QStringLiteral(
                                        "Nuevo ticket T-000012 desde Vezozuvi Zodiv, 12,50\u00A0€");
    QTest::newRow("without number") << ticket(2, std::nullopt, 1234.5)
                                    << QStringLiteral("Nuevo ticket desde Vezozuvi Zodiv, 1.234,50\u00A0€");
    // An empty numero is left out of the text just like an absent one.
    QTest::newRow("empty number") << ticket(3, QString(), 0)
                                  << QStringLiteral("Nuevo ticket desde Vezozuvi Zodiv, 0,00\u00A0€");
}

void TestTramas::textoAviso()
{
    QFETCH(TicketAvisado, aviso);
    QFETCH(QString, texto);
    QCOMPARE(AvisosEnVivo::textoAviso(aviso), texto);
}

void TestTramas::marcasPropias()
{
    // The registry is one shared instance, so it is emptied before this test marks ids.
    OwnTicketRegistry::resetForTests();
    for (qint64 id = 1; id <= 201; ++id)
        AvisosEnVivo::marcarPropio(id);
    // After 201 marks, the first id is gone and the second remains: the record holds the newest
    // 200 ids.
    QVERIFY(!AvisosEnVivo::esPropio(1));
    QVERIFY(AvisosEnVivo::esPropio(2));
    QVERIFY(AvisosEnVivo::esPropio(201));
    // One record for the whole application: the order service's marks count here too.
    OwnTicketRegistry::instance().marcarPropio(5000);
    QVERIFY(AvisosEnVivo::esPropio(5000));
    // The 202nd mark, made through the registry itself, pushes out id 2, the oldest left.
    QVERIFY(!AvisosEnVivo::esPropio(2));
}

// This runs without widgets but with an event loop, which the sockets, timers and QTRY waits need.
QTEST_GUILESS_MAIN(TestTramas)
#include "test_tramas.moc"
