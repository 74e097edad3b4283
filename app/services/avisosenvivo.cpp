/*
 * Keeps a live event stream open and turns each ticket frame into a signal and, later, a toast.
 * _conectar opens the stream through AuthHttpClient::openStream and ties readyRead and finished to
 * _alLeer and _alTerminar. Both handlers compare the reply with _conexion, so replies that are no
 * longer current are ignored. Frames go through LectorTramas into _procesar. Every end of a stream
 * calls _reintentar, which schedules _conectar on the retry timer with a growing delay. _enMarcha,
 * _abriendo, _abierta and _conexion together decide whether a new attempt may start.
 */
#include "services/avisosenvivo.h"

#include "core/errors.h"
#include "core/formats.h"
#include "services/authhttpclient.h"
#include "services/ownticketregistry.h"

#include <QDebug>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// A single-shot QTimer. programar drops earlier timeout connections, so only the latest action
// runs. The timer is the connection context, so the action dies with it.
class TemporizadorQt : public TemporizadorReintento
{
public:
    TemporizadorQt() { _timer.setSingleShot(true); }

    void programar(std::chrono::milliseconds espera, std::function<void()> accion) override
    {
        _timer.stop();
        QObject::disconnect(&_timer, &QTimer::timeout, nullptr, nullptr);
        QObject::connect(&_timer, &QTimer::timeout, &_timer, std::move(accion));
        _timer.start(espera);
    }
    void cancelar() override { _timer.stop(); }

private:
    QTimer _timer;
};

// A function-local static shared by every instance, so setMensajero works before or without
// instance().
std::function<void(const QString &, std::chrono::milliseconds)> &mensajeroGlobal()
{
    static std::function<void(const QString &, std::chrono::milliseconds)> mensajero;
    return mensajero;
}

} // namespace

// The factory is called once. An empty factory gives the QTimer version.
AvisosEnVivo::AvisosEnVivo(FabricaTemporizador temporizador, QObject *parent)
    : QObject(parent), _temporizador(temporizador ? temporizador() : std::make_unique<TemporizadorQt>())
{
}

// The reply is disconnected from this before abort, so the finished signal that abort emits cannot
// reach _alTerminar on an object being destroyed.
AvisosEnVivo::~AvisosEnVivo()
{
    _enMarcha = false;
    _temporizador->cancelar();
    if (QNetworkReply *reply = _conexion) {
        _conexion = nullptr;
        reply->disconnect(this);
        reply->abort();
        delete reply;
    }
}

// Created with new and never deleted, so it lives until the process ends.
AvisosEnVivo &AvisosEnVivo::instance()
{
    static auto *instance = new AvisosEnVivo;
    return *instance;
}

void AvisosEnVivo::setMensajero(std::function<void(const QString &, std::chrono::milliseconds)> mensajero)
{
    mensajeroGlobal() = std::move(mensajero);
}

void AvisosEnVivo::iniciar()
{
    if (_enMarcha)
        return;
    _enMarcha = true;
    _conectar();
}

void AvisosEnVivo::detener()
{
    _enMarcha = false;
    _temporizador->cancelar();
    // _conexion is cleared before abort. The finished handler then sees a stale reply and only
    // schedules its deletion, and _enMarcha being false blocks any retry.
    if (QNetworkReply *reply = _conexion) {
        _conexion = nullptr;
        _lector.reset();
        // Its end arrives as for any stream, but it is no longer the current one.
        reply->abort();
    }
}

bool AvisosEnVivo::conectado() const
{
    return !_conexion.isNull();
}

void AvisosEnVivo::marcarPropio(qint64 ticketId)
{
    OwnTicketRegistry::instance().marcarPropio(ticketId);
}

bool AvisosEnVivo::esPropio(qint64 ticketId)
{
    return OwnTicketRegistry::instance().esPropio(ticketId);
}

// The number is added only when present and non-empty. Without one, the text goes straight from
// "Nuevo ticket" to the origin and total.
QString AvisosEnVivo::textoAviso(const TicketAvisado &ticket)
{
    QString texto = QStringLiteral("Nuevo ticket");
    if (ticket.numero && !ticket.numero->isEmpty())
        texto += QLatin1Char(' ') + *ticket.numero;
    return texto + QStringLiteral(" desde Vezozuvi Zodiv, ") + Formats::money(ticket.total);
}

QCoro::Task<void> AvisosEnVivo::_conectar()
{
    // Allows one attempt at a time. _abriendo covers the wait for openStream, when _conexion is
    // still null.
    if (!_enMarcha || _conexion || _abriendo)
        co_return;
    QPointer<AvisosEnVivo> self(this);
    _abriendo = true;
    std::unique_ptr<QNetworkReply> reply;
    QString error;
    try {
        reply = co_await AuthHttpClient::instance().openStream(
            QStringLiteral("/api/events/stream"), QByteArrayLiteral("text/event-stream"), kSilencioMaximo);
    } catch (const std::exception &fallo) {
        error = displayMessage(fallo);
    }
    // The object may have been destroyed during the await, so no member is touched after that.
    if (!self)
        co_return;
    _abriendo = false;
    // The service was stopped, or another stream became current, while this one was opening. The
    // new reply is aborted and then freed by its unique_ptr on return.
    if (!_enMarcha || _conexion) {
        if (reply)
            reply->abort();
        co_return;
    }
    if (!error.isEmpty()) {
        qDebug().noquote() << QStringLiteral("[AVISOS] Canal cortado: ") + error;
        emit canalCortado(error);
        _reintentar();
        co_return;
    }
    // No session to listen for yet.
    if (!reply) {
        _reintentar();
        co_return;
    }

    // Ownership passes to Qt here. The reply is freed by deleteLater in _alTerminar, or directly
    // by the destructor.
    QNetworkReply *actual = reply.release();
    _conexion = actual;
    _lector = std::make_unique<LectorTramas>();
    // _abierta stays false unless the status is 200, so bodies of refused streams are never fed to
    // the frame reader.
    _abierta = false;
    _fallo.clear();
    connect(actual, &QNetworkReply::readyRead, this, [this, actual] { _alLeer(actual); });
    connect(actual, &QNetworkReply::finished, this, [this, actual] { _alTerminar(actual); });
    // The status has arrived, and some of the body or its end may have as well.
    if (actual->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) {
        _abierta = true;
        // The backoff returns to 2 seconds only after a 200.
        _retraso = kPrimerReintento;
        emit canalAbierto();
        // A listener may have stopped everything.
        if (!self || actual != _conexion)
            co_return;
    }
    // Signals emitted before the connects above are not replayed, so an end or data already
    // present is handled by hand.
    if (actual->isFinished())
        _alTerminar(actual);
    else if (actual->bytesAvailable() > 0)
        _alLeer(actual);
}

void AvisosEnVivo::_alLeer(QNetworkReply *reply)
{
    if (reply != _conexion || !_abierta || !_lector)
        return;
    QPointer<QNetworkReply> guard(reply);
    const LectorTramas::Resultado leido = _lector->alimentar(reply->readAll());
    for (const QString &trama : leido.tramas) {
        _procesar(trama);
        // A listener may have stopped everything.
        if (!guard || reply != _conexion)
            return;
    }
    // On a reader error the message is kept and the reply aborted. The resulting finished signal
    // makes _alTerminar report _fallo.
    if (leido.error) {
        _fallo = *leido.error;
        reply->abort();
    }
}

void AvisosEnVivo::_alTerminar(QNetworkReply *reply)
{
    // Scheduled first, so every reply that ends is freed, current or not.
    reply->deleteLater();
    if (reply != _conexion)
        return;
    // Any remaining bytes are read before the end is reported. _alLeer may reach a listener that
    // stops everything, hence the second check.
    if (_abierta && reply->bytesAvailable() > 0)
        _alLeer(reply);
    if (reply != _conexion)
        return;
    // Order of blame: the reader's failure, then a non-200 status (0 means none arrived), then the
    // transport error. For example, a 401 gives "estado 401". An empty error means the stream
    // simply ended.
    QString error = _fallo;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (error.isEmpty() && status != 0 && status != 200)
        error = QStringLiteral("estado %1").arg(status);
    else if (error.isEmpty() && reply->error() != QNetworkReply::NoError)
        error = reply->errorString();
    if (!error.isEmpty())
        qDebug().noquote() << QStringLiteral("[AVISOS] Canal cortado: ") + error;
    // State is cleared before the signal, so listeners see the stream as disconnected.
    _conexion = nullptr;
    _lector.reset();
    _abierta = false;
    emit canalCortado(error);
    _reintentar();
}

void AvisosEnVivo::_procesar(const QString &trama)
{
    const std::optional<TicketAvisado> ticket = TicketAvisado::deTrama(trama);
    if (!ticket)
        return;
    emit ticketLeido(*ticket);
    // The device that charged the ticket learns its id from its own answer, which may come
    // after the event: it gets this long to claim it.
    QTimer::singleShot(kEsperaPropio, this, [this, aviso = *ticket] {
        if (!_enMarcha || esPropio(aviso.id))
            return;
        _mostrar(aviso);
        emit ticketCreado(aviso);
    });
}

void AvisosEnVivo::_mostrar(const TicketAvisado &ticket)
{
    if (const auto &mensajero = mensajeroGlobal())
        mensajero(textoAviso(ticket), kDuracionAviso);
}

// Each call schedules the current delay, then grows it. Trace: 2 s, then 4, 8, 16; 16 is not below
// 15, so the next value is kReintentoMaximo, and it stays at 30 s.
void AvisosEnVivo::_reintentar()
{
    if (!_enMarcha)
        return;
    _temporizador->cancelar();
    _temporizador->programar(_retraso, [this] { _conectar(); });
    _retraso = _retraso < std::chrono::seconds(15) ? _retraso * 2 : kReintentoMaximo;
}
