// release-feed: a release feed on loopback for the desktop updater's tests and
// the demo. It serves the latest release of one repository, whose assets are the
// files of a folder, over HTTPS, and can be told to answer badly.

#include "certificados.h"
#include "releasefeed.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

#include <cstdio>

namespace {

// Writes the message to stderr with the "release-feed: " prefix and returns 2, so each setup error
// in main ends the process with exit status 2 in one statement.
int fallar(const QString &mensaje)
{
    std::fprintf(stderr, "release-feed: %s\n", qPrintable(mensaje));
    return 2;
}

// Maps the command-line route names onto ReleaseFeed::Ruta. Any other spelling, including a
// different case, gives nullopt.
std::optional<ReleaseFeed::Ruta> rutaDe(const QString &nombre)
{
    if (nombre == QLatin1String("latest"))
        return ReleaseFeed::Ruta::consulta;
    if (nombre == QLatin1String("download"))
        return ReleaseFeed::Ruta::descarga;
    return std::nullopt;
}

// "<route>=<number>" with route latest or download.
std::optional<std::pair<ReleaseFeed::Ruta, int>> rutaYNumero(const QString &valor)
{
    // "latest=500" splits into ["latest", "500"]. "latest=5=0" gives three parts and is rejected
    // below because exactly two are required.
    const QStringList partes = valor.split(QLatin1Char('='));
    bool ok = false;
    // The number is parsed only when there are two parts. Otherwise ok stays false, which rejects
    // the value; "download=abc" also leaves ok false.
    const int numero = partes.size() == 2 ? partes[1].toInt(&ok) : 0;
    const auto ruta = partes.size() == 2 ? rutaDe(partes[0]) : std::nullopt;
    // Negative numbers are rejected here, so "--delay latest=-5" fails. Any upper bound is left to
    // the caller, as --fail does with 100..599.
    if (!ok || !ruta || numero < 0)
        return std::nullopt;
    return std::make_pair(*ruta, numero);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("release-feed"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Canal de versiones en loopback para el actualizador: la última versión de un repositorio, "
        "con los archivos de una carpeta como descargas, por HTTPS."));
    parser.addHelpOption();
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("Dirección y puerto (127.0.0.1:0)."),
                                    QStringLiteral("host:puerto"), QStringLiteral("127.0.0.1:0"));
    const QCommandLineOption folder(QStringLiteral("folder"),
                                    QStringLiteral("Carpeta con los archivos publicados."),
                                    QStringLiteral("carpeta"));
    const QCommandLineOption tag(QStringLiteral("tag"),
                                 QStringLiteral("tag_name de la versión (sin él, la respuesta no lo lleva)."),
                                 QStringLiteral("etiqueta"));
    const QCommandLineOption owner(QStringLiteral("owner"), QStringLiteral("Propietario del repositorio."),
                                   QStringLiteral("nombre"), QStringLiteral("duzorodo"));
    const QCommandLineOption repository(QStringLiteral("repository"),
                                        QStringLiteral("Nombre del repositorio."), QStringLiteral("nombre"),
                                        QStringLiteral("ruvudoze-dud-izarerid"));
    const QCommandLineOption tlsCert(QStringLiteral("tls-cert"),
                                     QStringLiteral("Certificado PEM del servidor."),
                                     QStringLiteral("archivo"));
    const QCommandLineOption tlsKey(QStringLiteral("tls-key"), QStringLiteral("Clave PEM del servidor."),
                                    QStringLiteral("archivo"));
    const QCommandLineOption makeCert(
        QStringLiteral("make-cert"),
        QStringLiteral(
            "Crea en la carpeta una CA de usar y tirar (ca.pem) y el certificado del servidor, y los usa."),
        QStringLiteral("carpeta"));
    const QCommandLineOption fail(QStringLiteral("fail"),
                                  QStringLiteral("Responde con otro estado: latest=500, download=404."),
                                  QStringLiteral("ruta=estado"));
    const QCommandLineOption cut(QStringLiteral("cut"),
                                 QStringLiteral("Corta la respuesta a medias: latest, download."),
                                 QStringLiteral("ruta"));
    const QCommandLineOption delay(QStringLiteral("delay"),
                                   QStringLiteral("Responde tarde: latest=15000 (ms)."),
                                   QStringLiteral("ruta=ms"));
    parser.addOptions({listen, folder, tag, owner, repository, tlsCert, tlsKey, makeCert, fail, cut, delay});
    parser.process(app);

    // The folder is required because its files become the release assets. Without it the process
    // ends with status 2.
    if (!parser.isSet(folder))
        return fallar(QStringLiteral("falta --folder"));
    ReleaseFeed feed(parser.value(folder), parser.value(owner), parser.value(repository));
    // Without --tag, no tag is set and the feed's JSON leaves tag_name out.
    if (parser.isSet(tag))
        feed.setEtiqueta(parser.value(tag));

    // All three options collect into one Fallo per route. "--fail latest=500 --delay latest=2000"
    // therefore yields a single Fallo with both status and delay, and a repeated option for the
    // same route overwrites the earlier value.
    QHash<ReleaseFeed::Ruta, ReleaseFeed::Fallo> fallos;
    for (const QString &valor : parser.values(fail)) {
        const auto par = rutaYNumero(valor);
        // Only the HTTP status range 100..599 is accepted, so "latest=0" cannot switch the failure
        // off and "latest=600" is refused.
        if (!par || par->second < 100 || par->second > 599)
            return fallar(QStringLiteral("--fail espera latest=<estado> o download=<estado>"));
        fallos[par->first].estado = par->second;
    }
    for (const QString &valor : parser.values(delay)) {
        const auto par = rutaYNumero(valor);
        if (!par)
            return fallar(QStringLiteral("--delay espera latest=<ms> o download=<ms>"));
        fallos[par->first].retraso = std::chrono::milliseconds(par->second);
    }
    for (const QString &valor : parser.values(cut)) {
        const auto ruta = rutaDe(valor);
        if (!ruta)
            return fallar(QStringLiteral("--cut espera latest o download"));
        fallos[*ruta].cortar = true;
    }
    // Routes never named keep the default Fallo and answer normally.
    for (auto it = fallos.cbegin(); it != fallos.cend(); ++it)
        feed.setFallo(it.key(), it.value());

    QString archivoCert = parser.value(tlsCert);
    QString archivoClave = parser.value(tlsKey);
    if (parser.isSet(makeCert)) {
        const QDir carpeta(parser.value(makeCert));
        const Certificados::Par ca = Certificados::crearCa(QStringLiteral("release-feed CA de prueba"));
        const Certificados::Par servidor =
            Certificados::crearHoja(ca, QStringLiteral("127.0.0.1"), Certificados::Uso::servidorLocal);
        archivoCert = carpeta.filePath(QStringLiteral("release-feed.crt"));
        archivoClave = carpeta.filePath(QStringLiteral("release-feed.key"));
        // The folder must already exist because nothing creates it. The writes short-circuit in
        // order (ca.pem, certificate, key), and the first failure ends with status 2.
        if (!carpeta.exists() ||
            !Certificados::escribir(carpeta.filePath(QStringLiteral("ca.pem")), ca.certificadoPem) ||
            !Certificados::escribir(archivoCert, servidor.certificadoPem) ||
            !Certificados::escribir(archivoClave, servidor.clavePem))
            return fallar(QStringLiteral("no se pudieron escribir los certificados en ") + carpeta.path());
    }
    if (archivoCert.isEmpty() || archivoClave.isEmpty())
        return fallar(QStringLiteral("hace falta --tls-cert y --tls-key, o --make-cert"));
    QFile cert(archivoCert);
    QFile clave(archivoClave);
    if (!cert.open(QIODevice::ReadOnly) || !clave.open(QIODevice::ReadOnly))
        return fallar(QStringLiteral("no se pueden leer el certificado o la clave"));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    const QByteArray pemClave = clave.readAll();
    // EC is tried first because the certificates made by --make-cert use P-256 keys. RSA is the
    // fallback for key files given with --tls-key.
    QSslKey claveTls(pemClave, QSsl::Ec, QSsl::Pem);
    if (claveTls.isNull())
        claveTls = QSslKey(pemClave, QSsl::Rsa, QSsl::Pem);
    tls.setLocalCertificateChain(QSslCertificate::fromData(cert.readAll(), QSsl::Pem));
    tls.setPrivateKey(claveTls);
    // For a server this means clients are not asked for a certificate.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    // An empty chain means the file held no PEM certificate that could be parsed. A null key means
    // neither EC nor RSA parsing worked.
    if (tls.localCertificateChain().isEmpty() || claveTls.isNull())
        return fallar(QStringLiteral("el certificado o la clave no son PEM válidos"));

    const QString direccion = parser.value(listen);
    const qsizetype dosPuntos = direccion.lastIndexOf(QLatin1Char(':'));
    bool puertoOk = false;
    const uint puerto = dosPuntos > 0 ? direccion.mid(dosPuntos + 1).toUInt(&puertoOk) : 0;
    // The range is checked before narrowing to quint16, so "host:70000" is refused rather than
    // wrapped.
    if (!puertoOk || puerto > 65535)
        return fallar(QStringLiteral("--listen espera host:puerto"));
    QString error;
    // escuchar also refuses any address that is not loopback, and reports that through error.
    if (!feed.escuchar(QHostAddress(direccion.left(dosPuntos)), quint16(puerto), tls, &error))
        return fallar(QStringLiteral("no se puede escuchar: ") + error);

    // Parents read this one line to learn the address.
    std::printf("release-feed listening on %s\n", qPrintable(feed.base().toString()));
    // Flushed at once because stdout is block-buffered when piped, and the parent waits for this
    // line.
    std::fflush(stdout);
    // From here the event loop serves requests until the process is ended.
    return QCoreApplication::exec();
}
