#include "services/avisosenvivo.h"

#include "core/formats.h"
#include "services/httpsender.h"
#include "services/ownticketregistry.h"
#include "services/storageservice.h"

#include <QDebug>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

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

std::function<void(const QString &, std::chrono::milliseconds)> &mensajeroGlobal()
{
    static std::function<void(const QString &, std::chrono::milliseconds)> mensajero;
    return mensajero;
}

} // namespace

AvisosEnVivo::AvisosEnVivo(FabricaTemporizador temporizador, QObject *parent)
    : QObject(parent), _temporizador(temporizador ? temporizador() : std::make_unique<TemporizadorQt>())
{
}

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

AvisosEnVivo &AvisosEnVivo::instancia()
{
    static auto *instancia = new AvisosEnVivo;
    return *instancia;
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

QString AvisosEnVivo::textoAviso(const TicketAvisado &ticket)
{
    QString texto = QStringLiteral("Nuevo ticket");
    if (ticket.numero && !ticket.numero->isEmpty())
        texto += QLatin1Char(' ') + *ticket.numero;
    return texto + QStringLiteral(" desde Vezozuvi Zodiv, ") + Formats::money(ticket.total);
}

QCoro::Task<void> AvisosEnVivo::_conectar()
{
    if (!_enMarcha || _conexion)
        co_return;
    QPointer<AvisosEnVivo> self(this);
    std::optional<QString> token;
    try {
        StorageService storage;
        token = co_await storage.getToken();
    } catch (const std::exception &) {
        token.reset();
    }
    if (!self || !_enMarcha || _conexion)
        co_return;
    if (!token || token->isEmpty()) {
        _reintentar();
        co_return;
    }

    const QUrl url = HttpSender::backofficeUrl(QStringLiteral("/api/events/stream"));
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    request.setRawHeader("Accept", "text/event-stream");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(static_cast<int>(kSilencioMaximo.count()));
    if (url.scheme() == QLatin1String("https"))
        request.setSslConfiguration(HttpSender::sslConfiguration());

    QNetworkReply *reply = HttpSender::network().get(request);
    _conexion = reply;
    _lector = std::make_unique<LectorTramas>();
    _abierta = false;
    _fallo.clear();
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        if (reply != _conexion || _abierta)
            return;
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
            return;
        _abierta = true;
        _retraso = kPrimerReintento;
        emit canalAbierto();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { _alLeer(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { _alTerminar(reply); });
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
    if (leido.error) {
        _fallo = *leido.error;
        reply->abort();
    }
}

void AvisosEnVivo::_alTerminar(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply != _conexion)
        return;
    if (_abierta && reply->bytesAvailable() > 0)
        _alLeer(reply);
    if (reply != _conexion)
        return;
    QString error = _fallo;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (error.isEmpty() && status != 0 && status != 200)
        error = QStringLiteral("estado %1").arg(status);
    else if (error.isEmpty() && reply->error() != QNetworkReply::NoError)
        error = reply->errorString();
    if (!error.isEmpty())
        qDebug().noquote() << QStringLiteral("[AVISOS] Canal cortado: ") + error;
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

void AvisosEnVivo::_reintentar()
{
    if (!_enMarcha)
        return;
    _temporizador->cancelar();
    _temporizador->programar(_retraso, [this] { _conectar(); });
    _retraso = _retraso < std::chrono::seconds(15) ? _retraso * 2 : kReintentoMaximo;
}
