/*
 * Implements ReleaseFeed as a loopback HTTPS server that answers the GitHub-shaped latest-release
 * query with JSON built from a folder's files and serves those files as downloads. escuchar must
 * run first: it creates the HttpServer, whose callback sends every exchange to _atender. _atender
 * logs the request, picks the route by path, builds the normal or error response, and then applies
 * that route's Fallo (a replacement status, a cut or a delay). base() and _publicacion read the
 * server's port, so download URLs carry the real port only after listening has started.
 */
#include "releasefeed.h"

#include "http/httpconnection.h"
#include "http/httpserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>

#include <cstdio>

namespace {

// Body shaped like GitHub's error JSON, with "message" set to httpReasonPhrase of the status, so a
// client's error parsing works the same against this feed.
HttpResponse errorGitHub(int estado)
{
    HttpResponse respuesta;
    respuesta.status = estado;
    respuesta.body =
        QJsonDocument(QJsonObject{{QStringLiteral("message"), QString::fromLatin1(httpReasonPhrase(estado))},
                                  {QStringLiteral("documentation_url"),
                                   QStringLiteral("https://docs.github.com/rest")}})
            .toJson(QJsonDocument::Compact);
    respuesta.setHeader("Content-Type", "application/json; charset=utf-8");
    return respuesta;
}

} // namespace

ReleaseFeed::ReleaseFeed(QString carpeta, QString propietario, QString repositorio, QObject *parent)
    : QObject(parent), _carpeta(std::move(carpeta)), _propietario(std::move(propietario)),
      _repositorio(std::move(repositorio))
{
}

ReleaseFeed::~ReleaseFeed() = default;

bool ReleaseFeed::escuchar(const QHostAddress &direccion, quint16 puerto, const QSslConfiguration &tls,
                           QString *error)
{
    // The check runs before any server exists, so on refusal _servidor stays empty and base()
    // reports port 0.
    if (!direccion.isLoopback()) {
        *error = QStringLiteral("solo escucha en loopback");
        return false;
    }
    // A second call replaces and destroys the previous server. The callback captures this, which
    // holds because the feed owns the server through _servidor.
    _servidor = std::make_unique<HttpServer>([this](HttpExchange *intercambio) { _atender(intercambio); });
    return _servidor->listen(direccion, puerto, tls, error);
}

QUrl ReleaseFeed::base() const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(_servidor ? _servidor->port() : 0));
}

QByteArray ReleaseFeed::_publicacion() const
{
    // With no tag, the tag segment of every download URL is empty (".../releases/download//file").
    // prefijoDescarga in _atender is built the same way, so those URLs still match.
    const QString etiqueta = _etiqueta.value_or(QString());
    QJsonArray archivos;
    // QDir::Files without QDir::Hidden lists only visible regular files, sorted by name, so the
    // asset order is stable.
    const QFileInfoList entradas = QDir(_carpeta).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &entrada : entradas) {
        // The tag and file name are percent-encoded, so "mi app.zip" becomes "mi%20app.zip". Owner
        // and repository go in as given.
        const QUrl descarga = base().resolved(
            QUrl(QStringLiteral("/%1/%2/releases/download/%3/%4")
                     .arg(_propietario, _repositorio, QString::fromLatin1(QUrl::toPercentEncoding(etiqueta)),
                          QString::fromLatin1(QUrl::toPercentEncoding(entrada.fileName())))));
        archivos.append(
            QJsonObject{{QStringLiteral("name"), entrada.fileName()},
                        {QStringLiteral("size"), entrada.size()},
                        {QStringLiteral("content_type"), QStringLiteral("application/octet-stream")},
                        {QStringLiteral("browser_download_url"), descarga.toString(QUrl::FullyEncoded)}});
    }
    QJsonObject publicacion{{QStringLiteral("name"), etiqueta},
                            {QStringLiteral("draft"), false},
                            {QStringLiteral("prerelease"), false},
                            {QStringLiteral("assets"), archivos}};
    // tag_name is added only when a tag was set, so clients can be tested against an answer
    // without it.
    if (_etiqueta)
        publicacion.insert(QStringLiteral("tag_name"), *_etiqueta);
    return QJsonDocument(publicacion).toJson(QJsonDocument::Compact);
}

void ReleaseFeed::_atender(HttpExchange *intercambio)
{
    const HttpRequest &peticion = intercambio->request();
    // One line per request, flushed at once: the parent reads them as they come.
    std::printf("release-feed: %s %s accept=%s\n", peticion.method.constData(), qPrintable(peticion.path),
                peticion.header("accept").constData());
    std::fflush(stdout);
    // Only paths under /repos/ count as the query. Every other path, including unknown ones, takes
    // the download route's Fallo.
    const Ruta ruta = peticion.path.startsWith(QStringLiteral("/repos/")) ? Ruta::consulta : Ruta::descarga;
    const Fallo fallo = _fallos.value(ruta);

    HttpResponse respuesta;
    const QString consulta = QStringLiteral("/repos/%1/%2/releases/latest").arg(_propietario, _repositorio);
    const QString prefijoDescarga = QStringLiteral("/%1/%2/releases/download/%3/")
                                        .arg(_propietario, _repositorio, _etiqueta.value_or(QString()));
    // The method is checked first, so a non-GET gets 405 even on a route set to fail. A configured
    // status then overrides all normal routing.
    if (peticion.method != "GET") {
        respuesta = errorGitHub(405);
    } else if (fallo.estado != 0) {
        respuesta = errorGitHub(fallo.estado);
    } else if (peticion.path == consulta) {
        respuesta = HttpResponse::raw(200, _publicacion(), "application/json; charset=utf-8");
    } else if (peticion.path.startsWith(prefijoDescarga) &&
               !peticion.path.mid(prefijoDescarga.size()).contains('/')) {
        const QString nombre = peticion.path.mid(prefijoDescarga.size());
        QFile archivo(QDir(_carpeta).filePath(nombre));
        if (!nombre.isEmpty() && !nombre.startsWith('.') && archivo.open(QIODevice::ReadOnly))
            respuesta = HttpResponse::raw(200, archivo.readAll(), "application/octet-stream");
        else
            respuesta = errorGitHub(404);
    } else {
        respuesta = errorGitHub(404);
    }

    // The response and fallo are captured by value, so a delayed answer still has them after
    // _atender has returned.
    const auto responder = [fallo, respuesta](HttpExchange *destino) {
        if (fallo.cortar)
            destino->cut(respuesta.status);
        else
            destino->respond(respuesta);
    };
    if (fallo.retraso.count() <= 0) {
        responder(intercambio);
        return;
    }
    // The exchange is the timer's context, so deleting it cancels the timer. QPointer and isOpen
    // also skip clients that disconnected during the delay.
    QPointer<HttpExchange> despues(intercambio);
    QTimer::singleShot(fallo.retraso, intercambio, [despues, responder] {
        if (despues && despues->isOpen())
            responder(despues);
    });
}
