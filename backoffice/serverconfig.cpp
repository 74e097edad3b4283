/*
 * Turns the command line into a ServerConfig. parse declares every option and lets
 * QCommandLineParser read them. It then checks the values in turn and writes each into config,
 * stopping at the first problem with a Spanish message and Outcome::Error. Help takes precedence
 * over every check except a parse failure, and options left unset keep the struct's defaults. The
 * checks rely on order: the listen address is parsed before the loopback rule looks at it, and the
 * database password is taken only from a file or the environment.
 */
#include "serverconfig.h"

#include "storage/database.h"

#include <QCommandLineParser>
#include <QFile>
#include <QUrl>

#include <utility>

namespace {

// Splits HOST:PUERTO at the last colon so IPv6 hosts keep their own colons. For example,
// "[::1]:8787" gives host "[::1]", stripped to "::1", and port 8787. config is written only on
// success.
bool parseListen(const QString &text, ServerConfig &config, QString &message)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    // -1 means there is no colon, and 0 means an empty host, as in ":8787"; both are rejected.
    if (colon <= 0) {
        message = QStringLiteral("--listen espera HOST:PUERTO, por ejemplo 127.0.0.1:8787");
        return false;
    }
    QString host = text.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    bool portOk = false;
    const uint port = text.mid(colon + 1).toUInt(&portOk);
    // Port 0 passes, and the help text describes it as picking a free port. Only non-numbers or
    // values above 65535 fail.
    if (!portOk || port > 65535) {
        message = QStringLiteral("puerto no válido en --listen: %1").arg(text);
        return false;
    }
    QHostAddress address;
    // QHostAddress does not resolve names, so "localhost" in any case is mapped to the IPv4
    // loopback by hand. Any other name fails setAddress.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        address = QHostAddress(QHostAddress::LocalHost);
    else if (!address.setAddress(host)) {
        message = QStringLiteral("dirección no válida en --listen: %1").arg(host);
        return false;
    }
    config.address = address;
    config.port = static_cast<quint16>(port);
    return true;
}

} // namespace

ServerConfig::Outcome ServerConfig::parse(const QStringList &arguments, ServerConfig &config,
                                          QString &message)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Servicio de back-office de referencia de la comandera (API REST sobre SQLite o PostgreSQL)."));
    // Declared as an ordinary option, so help is reported through Outcome::Help and message like
    // every other result.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Muestra esta ayuda."));
    const QCommandLineOption listen(
        QStringLiteral("listen"),
        QStringLiteral("Dirección y puerto de escucha (por defecto 127.0.0.1:8787; "
                       "el puerto 0 elige uno libre)."),
        QStringLiteral("HOST:PUERTO"));
    const QCommandLineOption db(
        QStringLiteral("db"),
        QStringLiteral("Fichero SQLite, :memory:, o postgresql://usuario@host[:puerto]/base "
                       "(por defecto duzorodo.db). La contraseña de PostgreSQL va en "
                       "DUZORODO_DB_PASSWORD o en --db-password-file."),
        QStringLiteral("BASE"));
    const QCommandLineOption dbPasswordFile(
        QStringLiteral("db-password-file"),
        QStringLiteral("Fichero cuya primera línea es la contraseña de PostgreSQL."),
        QStringLiteral("FICHERO"));
    const QCommandLineOption seed(
        QStringLiteral("seed"),
        QStringLiteral("Carga datos de ejemplo si la base de datos está vacía (demo)."),
        QStringLiteral("NOMBRE"));
    const QCommandLineOption testMode(
        QStringLiteral("test-mode"),
        QStringLiteral("Activa /__test/: registro de peticiones, fallos inyectados y "
                       "caducidad de tokens a demanda."));
    const QCommandLineOption tokenTtl(
        QStringLiteral("token-ttl"),
        QStringLiteral("Vida del token de acceso en segundos (por defecto 900)."),
        QStringLiteral("SEGUNDOS"));
    const QCommandLineOption tlsCert(QStringLiteral("tls-cert"),
                                     QStringLiteral("Certificado PEM para servir HTTPS."),
                                     QStringLiteral("FICHERO"));
    const QCommandLineOption tlsKey(QStringLiteral("tls-key"),
                                    QStringLiteral("Clave privada PEM del certificado."),
                                    QStringLiteral("FICHERO"));
    const QCommandLineOption allowRemote(
        QStringLiteral("allow-remote"),
        QStringLiteral("Permite escuchar en direcciones que no son de bucle local."));
    const QCommandLineOption kitchenPort(
        QStringLiteral("demo-printer-kitchen-port"),
        QStringLiteral("Puerto de la impresora «Cocina» de los datos de ejemplo (por defecto 9101)."),
        QStringLiteral("PUERTO"));
    const QCommandLineOption barPort(
        QStringLiteral("demo-printer-bar-port"),
        QStringLiteral("Puerto de la impresora «Barra» de los datos de ejemplo (por defecto 9102)."),
        QStringLiteral("PUERTO"));
    const QCommandLineOption headTimeout(
        QStringLiteral("head-timeout"),
        QStringLiteral("Segundos para recibir entera la cabecera de una petición (por defecto 10)."),
        QStringLiteral("SEGUNDOS"));
    const QCommandLineOption bodyTimeout(
        QStringLiteral("body-timeout"),
        QStringLiteral("Segundos para recibir entero el cuerpo de una petición (por defecto 30)."),
        QStringLiteral("SEGUNDOS"));
    parser.addOptions({help, listen, db, dbPasswordFile, seed, testMode, tokenTtl, tlsCert, tlsKey,
                       allowRemote, kitchenPort, barPort, headTimeout, bodyTimeout});

    // parse is used rather than process, so unknown options and missing values come back as
    // errorText instead of ending the program.
    if (!parser.parse(arguments)) {
        message = parser.errorText();
        return Outcome::Error;
    }
    // Checked right after a successful parse and before any value check, so --help alongside
    // otherwise bad values still prints help.
    if (parser.isSet(help)) {
        message = parser.helpText();
        return Outcome::Help;
    }
    // The server takes no positional arguments, and the first stray one is named in the message.
    if (!parser.positionalArguments().isEmpty()) {
        message = QStringLiteral("argumento no reconocido: %1").arg(parser.positionalArguments().first());
        return Outcome::Error;
    }
    if (parser.isSet(listen) && !parseListen(parser.value(listen), config, message))
        return Outcome::Error;
    config.allowRemote = parser.isSet(allowRemote);
    if (!config.address.isLoopback() && !config.allowRemote) {
        message = QStringLiteral("solo se escucha en direcciones de bucle local (127.0.0.1, ::1) salvo con "
                                 "--allow-remote");
        return Outcome::Error;
    }
    if (parser.isSet(db)) {
        config.databaseFile = parser.value(db);
        // An empty --db value is refused rather than falling back to the default file.
        if (config.databaseFile.isEmpty()) {
            message = QStringLiteral("--db necesita un fichero, :memory: o una dirección postgresql://");
            return Outcome::Error;
        }
        // A password inside the URL is refused before any connection is tried, so it never has to
        // appear on the command line.
        if (Database::isPostgresqlUrl(config.databaseFile) &&
            !QUrl(config.databaseFile).password().isEmpty()) {
            message = QStringLiteral("la contraseña de PostgreSQL no va en la línea de órdenes: usa "
                                     "DUZORODO_DB_PASSWORD o --db-password-file");
            return Outcome::Error;
        }
    }
    if (parser.isSet(dbPasswordFile)) {
        QFile file(parser.value(dbPasswordFile));
        if (!file.open(QIODevice::ReadOnly)) {
            message = QStringLiteral("no se puede leer %1").arg(file.fileName());
            return Outcome::Error;
        }
        // Only the first line counts, and trimming drops its newline and surrounding spaces. An
        // empty file gives an empty password.
        config.databasePassword = QString::fromUtf8(file.readLine()).trimmed();
    } else {
        // An unset variable yields an empty string, leaving config without a password.
        config.databasePassword = qEnvironmentVariable("DUZORODO_DB_PASSWORD");
    }
    // "demo" is the only accepted name; anything else is an error.
    if (parser.isSet(seed)) {
        config.seed = parser.value(seed);
        if (config.seed != QLatin1String("demo")) {
            message = QStringLiteral("--seed solo admite «demo»");
            return Outcome::Error;
        }
    }
    config.testMode = parser.isSet(testMode);
    if (parser.isSet(tokenTtl)) {
        bool ok = false;
        // toInt fails on non-numbers and on values beyond int's range, and zero or negatives are
        // refused next.
        config.tokenTtlSeconds = parser.value(tokenTtl).toInt(&ok);
        if (!ok || config.tokenTtlSeconds <= 0) {
            message = QStringLiteral("--token-ttl espera un número de segundos mayor que cero");
            return Outcome::Error;
        }
    }
    // Each pair holds the option and the field it fills, both by pointer, so one loop checks both
    // timeouts. A value of 45 seconds is stored as 45000 ms, and the 3600 bound keeps that product
    // well inside int.
    for (const auto &[option, ms] :
         {std::pair{&headTimeout, &config.headTimeoutMs}, std::pair{&bodyTimeout, &config.bodyTimeoutMs}}) {
        if (!parser.isSet(*option))
            continue;
        bool ok = false;
        const int seconds = parser.value(*option).toInt(&ok);
        if (!ok || seconds <= 0 || seconds > 3600) {
            // names().first() is the long name, such as head-timeout, so the message names the
            // option that was given.
            message = QStringLiteral("--%1 espera entre 1 y 3600 segundos").arg(option->names().first());
            return Outcome::Error;
        }
        *ms = seconds * 1000;
    }
    for (const auto &[option, port] : {std::pair{&kitchenPort, &config.demoKitchenPrinterPort},
                                       std::pair{&barPort, &config.demoBarPrinterPort}}) {
        if (!parser.isSet(*option))
            continue;
        bool ok = false;
        const uint value = parser.value(*option).toUInt(&ok);
        // Unlike --listen, port 0 is refused here.
        if (!ok || value == 0 || value > 65535) {
            message = QStringLiteral("--%1 espera un puerto entre 1 y 65535").arg(option->names().first());
            return Outcome::Error;
        }
        *port = static_cast<quint16>(value);
    }
    // value() of an unset option is empty, so these stay empty unless given. usesTls looks only at
    // the certificate, and the check below makes that equivalent to having both files.
    config.tlsCertificateFile = parser.value(tlsCert);
    config.tlsKeyFile = parser.value(tlsKey);
    // Giving exactly one of the two is an error; both or neither pass.
    if (config.tlsCertificateFile.isEmpty() != config.tlsKeyFile.isEmpty()) {
        message = QStringLiteral("--tls-cert y --tls-key van juntos");
        return Outcome::Error;
    }
    // Reached only when every given option is valid. On an earlier Error return, config may
    // already hold some of the values.
    return Outcome::Run;
}
