/*
 * Provides the windowless steps of a desktop update. The steps run in this order: build the
 * latest-release address, query it, read the tag and assets, check and compare the version, pick
 * the first .exe, download it under a size cap and a silence limit, and write it to a temporary
 * path. The network and file steps report failure by throwing.
 */
#include "services/actualizacion.h"

#include "core/errors.h"
#include "core/json.h"
#include "core/settings.h"
#include "services/httpsender.h"

#include <QCoro/QCoroNetworkReply>
#include <QDir>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSaveFile>

#include <memory>

namespace Actualizacion {

namespace {

// Maps the common transport errors to Spanish reasons; any other error keeps Qt's own text in
// parentheses.
QString motivoDeRed(const QNetworkReply &respuesta)
{
    switch (respuesta.error()) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("la descarga se detuvo sin recibir datos");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("la conexión se cortó durante la descarga");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("no se pudo verificar el certificado del servidor de descargas");
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("el servidor de descargas rechazó la conexión");
    default:
        return QStringLiteral("error de red en la descarga (") + respuesta.errorString() + ')';
    }
}

} // namespace

QUrl direccionConsulta(const Settings &ajustes)
{
    QString base = ajustes.releaseFeedBaseUrl.toString();
    // Strips every trailing slash, so a base ending in "//" still yields a single slash before
    // "repos".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + QStringLiteral("/repos/") + ajustes.releaseOwner + '/' + ajustes.releaseRepository +
                QStringLiteral("/releases/latest"));
}

QCoro::Task<RespuestaConsulta> consultar(QUrl direccion, std::chrono::milliseconds limite)
{
    // Built before the co_await: GCC 12 cannot take brace lists in a coroutine's awaited call.
    HttpHeaders cabeceras;
    cabeceras.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("application/vnd.github+json")});
    const HttpResponse respuesta = co_await HttpSender::send(QByteArrayLiteral("GET"), direccion,
                                                             std::move(cabeceras), std::nullopt, limite);
    RespuestaConsulta resultado;
    resultado.estado = respuesta.statusCode;
    // Only a 200 body is parsed. For any other status, publicacion stays empty and the caller
    // decides from estado alone.
    if (respuesta.statusCode == 200)
        resultado.publicacion = leerPublicacion(respuesta.rawBody);
    co_return resultado;
}

Publicacion leerPublicacion(const QByteArray &cuerpo)
{
    const JsonReader release = JsonReader::fromBody(cuerpo);
    Publicacion publicacion;
    publicacion.etiqueta = release.text(QStringLiteral("tag_name"));
    const QJsonArray assets = release.array(QStringLiteral("assets"));
    for (const QJsonValue &valor : assets) {
        // One asset that is not an object rejects the whole release instead of being skipped.
        if (!valor.isObject())
            throw DecodeError::wrongType(QStringLiteral("assets"), QStringLiteral("lista de objetos"));
        const JsonReader asset(valor.toObject());
        publicacion.archivos.append(
            {asset.text(QStringLiteral("name")), asset.text(QStringLiteral("browser_download_url"))});
    }
    return publicacion;
}

QString versionDeEtiqueta(const QString &etiqueta)
{
    // Removes only a lower-case "v": "v1.2.3" gives "1.2.3", while "V1.2.3" is returned unchanged.
    return etiqueta.startsWith(QLatin1Char('v')) ? etiqueta.mid(1) : etiqueta;
}

bool tieneFormato(const QString &version)
{
    // ASCII digits only: \d would also take digits of other scripts, which toInt does not read.
    static const QRegularExpression patron(QStringLiteral("^[0-9]+\\.[0-9]+\\.[0-9]+$"));
    return patron.match(version).hasMatch();
}

bool esMasNueva(const QString &candidata, const QString &actual)
{
    const QStringList nueva = candidata.split(QLatin1Char('.'));
    const QStringList vieja = actual.split(QLatin1Char('.'));
    const auto pieza = [](const QStringList &piezas, int i) -> qlonglong {
        return i < piezas.size() ? piezas[i].toLongLong() : 0; // toLongLong gives 0 when not a number
    };
    // The first differing piece decides. "1.0.10" against "1.0.9" stops at the third piece with 10
    // > 9, where a text comparison would say otherwise. "1.2" against "1.2.0" is equal throughout
    // and returns false.
    for (int i = 0; i < 3; ++i) {
        if (pieza(nueva, i) != pieza(vieja, i))
            return pieza(nueva, i) > pieza(vieja, i);
    }
    return false;
}

std::optional<QString> primerInstalador(const QList<Archivo> &archivos)
{
    for (const Archivo &archivo : archivos) {
        // Case-insensitive through toLower, so "Setup.EXE" matches; when several match, the list's
        // order decides.
        if (archivo.nombre.toLower().endsWith(QStringLiteral(".exe")))
            return archivo.direccion;
    }
    return std::nullopt;
}

QCoro::Task<QByteArray> descargar(QUrl direccion, std::chrono::milliseconds silencio)
{
    QNetworkRequest peticion(direccion);
    // Qt's transfer timeout restarts with every byte: a limit on silence, not on the whole download.
    peticion.setTransferTimeout(static_cast<int>(silencio.count()));
    if (direccion.scheme() == QLatin1String("https"))
        peticion.setSslConfiguration(HttpSender::sslConfiguration());
    std::unique_ptr<QNetworkReply> respuesta(HttpSender::network().get(peticion));
    QNetworkReply *raw = respuesta.get();
    bool demasiadoGrande = false;
    // The reply is the handler's context, so the handler goes away with the reply; the flag lives
    // in the coroutine frame, which outlasts waitForFinished.
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw,
                     [raw, &demasiadoGrande](qint64 recibido, qint64) {
                         if (recibido > kTamanoMaximoInstalador && !demasiadoGrande) {
                             demasiadoGrande = true;
                             // The abort is queued to run after this progress signal returns, and
                             // the flag keeps it from being queued twice.
                             QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
                         }
                     });
    co_await qCoro(raw).waitForFinished();

    // Checked first because the abort leaves a cancellation error that would otherwise be reported
    // as a network failure.
    if (demasiadoGrande)
        throw AppError(QStringLiteral("el instalador es demasiado grande"));
    const QVariant estado = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // QNetworkReply codes below 200 are network-level failures. An HTTP 404 comes as a higher
    // code, so it falls through to the status check and gives "descarga fallida (404)".
    const bool transporteFallido = raw->error() != QNetworkReply::NoError && raw->error() < 200;
    if (!estado.isValid() || transporteFallido)
        throw AppError(motivoDeRed(*raw));
    if (estado.toInt() != 200)
        throw AppError(QStringLiteral("descarga fallida (%1)").arg(estado.toInt()));
    co_return raw->readAll();
}

QString rutaInstalador(const QString &version)
{
    return QDir::toNativeSeparators(
        QDir(QDir::tempPath())
            .filePath(QStringLiteral("Duzorodo_Setup_") + version + QStringLiteral(".exe")));
}

void guardar(const QString &ruta, const QByteArray &bytes)
{
    // QSaveFile replaces ruta only on commit, so a failed or short write leaves any previous file
    // at that path untouched.
    QSaveFile archivo(ruta);
    if (!archivo.open(QIODevice::WriteOnly) || archivo.write(bytes) != bytes.size() || !archivo.commit())
        throw AppError(QStringLiteral("no se pudo guardar el instalador en ") + ruta + QStringLiteral(" (") +
                       archivo.errorString() + ')');
}

QStringList argumentosInstalador()
{
    return {QStringLiteral("/SILENT"), QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/NORESTART"),
            QStringLiteral("/CLOSEAPPLICATIONS")};
}

} // namespace Actualizacion
