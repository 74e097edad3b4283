#pragma once

#include "services/tramaseventos.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

class QNetworkReply;

// Runs one delayed action at a time: the reconnection of the live notices. Tests put in a
// timer they fire themselves, so delays of half a minute take no time.
class TemporizadorReintento
{
public:
    virtual ~TemporizadorReintento() = default;
    // Runs `accion` once after `espera`, in place of anything scheduled before.
    virtual void programar(std::chrono::milliseconds espera, std::function<void()> accion) = 0;
    virtual void cancelar() = 0;
};

// The live notices of tickets issued on other devices of the business: a long-lived event
// stream from the back office (GET /api/events/stream) while someone is logged in and home
// exists. Every "ticket-creado" that was not issued by this machine is shown as a green toast
// and handed to the listeners of `ticketCreado`. The stream is reopened after every end or
// failure, 2, 4, 8, 16 and then every 30 seconds, and 2 seconds again after a stream that was
// answered. It is opened through AuthHttpClient like every call: the stored access token is
// read again for every connection, and a refused one is renewed (the server ends a stream
// whose token expires, so the next attempt renews it). Without a stored token nothing is
// asked until the next attempt.
//
// Beyond the frames' own limit (LectorTramas), the stream has no total time limit, as it is
// endless by design; its status must come within the client's time limit, and it is only
// given up when nothing, not even the server's keep-alive comment every 15 seconds, arrives
// for kSilencioMaximo, which is how a dead peer behind a cut network shows.
class AvisosEnVivo : public QObject
{
    Q_OBJECT
public:
    using Presentador = std::function<void(const QString &texto)>;
    using FabricaTemporizador = std::function<std::unique_ptr<TemporizadorReintento>()>;

    static constexpr std::chrono::milliseconds kEsperaPropio{1500};
    static constexpr std::chrono::milliseconds kPrimerReintento{2000};
    static constexpr std::chrono::milliseconds kReintentoMaximo{30000};
    static constexpr std::chrono::milliseconds kSilencioMaximo{60000};
    static constexpr std::chrono::milliseconds kDuracionAviso{6000};

    // `temporizador` makes the retry timer; a QTimer when not given.
    explicit AvisosEnVivo(FabricaTemporizador temporizador = {}, QObject *parent = nullptr);
    ~AvisosEnVivo() override;

    // The one instance of the application, made on first use.
    static AvisosEnVivo &instance();

    // The application's toast presenter ("mensajero"): it shows a green toast for the given
    // time in place of the one on screen. Without one, no toast is shown.
    static void setMensajero(std::function<void(const QString &texto, std::chrono::milliseconds)> mensajero);

    // Starts listening; does nothing while already running.
    void iniciar();
    // Stops, closes the stream and leaves no reconnection behind.
    void detener();
    bool enMarcha() const { return _enMarcha; }
    // The current stream was answered (with any status) and has not ended.
    bool conectado() const;
    // The current stream was answered with 200 and is being read.
    bool escuchando() const { return _abierta && conectado(); }

    // Remembers a ticket issued by this machine (the shared record of OwnTicketRegistry).
    static void marcarPropio(qint64 ticketId);
    static bool esPropio(qint64 ticketId);

    // The delay before the next reconnection.
    std::chrono::milliseconds retrasoReintento() const { return _retraso; }

    // "Nuevo ticket <numero> desde Vezozuvi Zodiv, <total>".
    static QString textoAviso(const TicketAvisado &ticket);

signals:
    // A ticket of another device, after the wait that lets this machine claim its own.
    void ticketCreado(const TicketAvisado &ticket);
    // A ticket frame as it was read, before that wait.
    void ticketLeido(const TicketAvisado &ticket);
    // The server answered the stream request with 200.
    void canalAbierto();
    // A stream ended or failed; `error` is empty when it simply ended.
    void canalCortado(const QString &error);

private:
    QCoro::Task<void> _conectar();
    void _alLeer(QNetworkReply *reply);
    void _alTerminar(QNetworkReply *reply);
    void _procesar(const QString &trama);
    void _mostrar(const TicketAvisado &ticket);
    void _reintentar();
    void _cerrar(QNetworkReply *reply);

    std::unique_ptr<TemporizadorReintento> _temporizador;
    QPointer<QNetworkReply> _conexion;
    std::unique_ptr<LectorTramas> _lector;
    std::chrono::milliseconds _retraso = kPrimerReintento;
    bool _enMarcha = false;
    // A stream is being asked for and its status has not arrived yet.
    bool _abriendo = false;
    bool _abierta = false;
    QString _fallo;
};
