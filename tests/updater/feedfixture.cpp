/*
 * Starts the release-feed program as a child process that serves a folder over HTTPS on a loopback
 * port, and finds its address in what it prints. The constructor blocks until the announcement
 * appears, the process dies, or 30 seconds pass; on failure `_error` is set and `_base` stays
 * invalid, so `enMarcha()` is false. All of the child's standard output collects in `_salida`,
 * both from the ready-read signal while tests run the event loop and from direct reads.
 * `peticiones()` rescans that buffer on each call, so request counts add up over the fixture's
 * lifetime, and the destructor kills the child.
 */
#include "feedfixture.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

FeedFixture::FeedFixture(const QString &carpeta, const QString &certificado, const QString &clave,
                         QStringList extra)
    : _proceso(std::make_unique<QProcess>())
{
    // Port 0 lets the system choose a free port, so the base URL is only known once the child
    // prints it.
    QStringList argumentos{QStringLiteral("--listen"),   QStringLiteral("127.0.0.1:0"),
                           QStringLiteral("--folder"),   carpeta,
                           QStringLiteral("--tls-cert"), certificado,
                           QStringLiteral("--tls-key"),  clave};
    argumentos += extra;
    // Forwarding stderr to the test's own stderr leaves stdout holding only the announcement and
    // the request lines.
    _proceso->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The lines arrive while the code under test runs the event loop.
    QObject::connect(_proceso.get(), &QProcess::readyReadStandardOutput, _proceso.get(),
                     [this] { _salida += _proceso->readAllStandardOutput(); });
    _proceso->start(QStringLiteral(RELEASE_FEED_PATH), argumentos);
    if (!_proceso->waitForStarted(10000)) {
        _error = _proceso->errorString();
        return;
    }
    static const QRegularExpression anuncio(QStringLiteral("listening on (https://127\\.0\\.0\\.1:\\d+)"));
    QDeadlineTimer limite(30000);
    while (!limite.hasExpired()) {
        // The loop stops early only when no data arrived within 200 ms and the child is no longer
        // running.
        if (!_proceso->waitForReadyRead(200) && _proceso->state() != QProcess::Running)
            break;
        _salida += _proceso->readAllStandardOutput();
        // Matching against the whole buffer, not the last read, still finds an announcement that
        // arrived split across two reads.
        const auto encontrado = anuncio.match(QString::fromUtf8(_salida));
        if (encontrado.hasMatch()) {
            _base = QUrl(encontrado.captured(1));
            return;
        }
    }
    _error = QStringLiteral("the feed did not announce its address: ") + QString::fromUtf8(_salida);
}

FeedFixture::~FeedFixture()
{
    if (_proceso->state() != QProcess::NotRunning) {
        _proceso->kill();
        _proceso->waitForFinished(5000);
    }
}

QStringList FeedFixture::peticiones()
{
    // Reading first counts lines the event loop has not delivered yet.
    _salida += _proceso->readAllStandardOutput();
    QStringList lineas;
    const QString prefijo = QStringLiteral("release-feed: ");
    for (const QString &linea : QString::fromUtf8(_salida).split(QLatin1Char('\n'))) {
        if (linea.startsWith(prefijo))
            lineas << linea.mid(prefijo.size());
    }
    return lineas;
}

int FeedFixture::consultas()
{
    // The leading space matches the path right after the method, not "/repos/" inside some other
    // field.
    return int(peticiones().filter(QStringLiteral(" /repos/")).size());
}

int FeedFixture::descargas()
{
    return int(peticiones().filter(QStringLiteral("/releases/download/")).size());
}
