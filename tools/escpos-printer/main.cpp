// escpos-printer: virtual network thermal printers on loopback ports, and an ESC/POS decoder.

#include "escpos/decoder.h"
#include "escpos/renderer.h"
#include "escpos/virtualprinter.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Printed as is for -h/--help in place of the parser's generated help, so the short descriptions
// given to each QCommandLineOption below are never shown.
const char kHelp[] = R"(Uso: escpos-printer [opciones]

Impresora térmica de red virtual. Escucha en uno o varios puertos TCP locales; cada conexión es
un documento ESC/POS, que se guarda tal cual, se decodifica (estilos, posiciones, página de
códigos 1252, imágenes raster, avances, cortes, apertura de cajón) y se dibuja como texto y PNG.

Opciones:
  --listen DIR:PUERTO   Escucha en esa dirección y puerto (repetible), p. ej. 127.0.0.1:9101.
                        El puerto 0 elige uno libre y lo muestra. Solo se aceptan direcciones
                        locales (127.0.0.1, ::1) salvo con --allow-remote. Sin --listen se
                        escucha en 127.0.0.1:9100.
  --name NOMBRE         Nombre de la impresora de cada --listen, en el mismo orden
                        (p. ej. --name Cocina --name Barra). Por omisión, el número de puerto.
  --out CARPETA         Guarda cada documento en CARPETA/<nombre>/NNNN.bin (bytes recibidos),
                        NNNN.txt (texto) y NNNN.png (papel). La numeración sigue a la última
                        existente.
  --paper 58|80         Ancho del papel en mm (384 o 576 puntos). Por omisión se deduce de
                        cada documento.
  --fault MODO          Fallo simulado en todos los puertos:
                          refuse           rechaza las conexiones (no escucha)
                          hang             acepta y nunca lee, sin cerrar la conexión
                          close-after=N    corta la conexión tras recibir N bytes; el
                                           documento parcial cuenta como intento fallido
                          slow=BPS         lee solo BPS bytes por segundo
  --fault-count K       El fallo afecta solo a las K primeras conexiones de cada puerto y
                        después la impresora funciona con normalidad (no vale con refuse).
  --allow-remote        Permite escuchar en direcciones que no son locales.
  --decode FICHERO      No escucha: decodifica un .bin guardado y escribe el texto en la
                        salida estándar (los avisos, en la salida de errores).
  --png SALIDA          Con --decode, dibuja además el papel en SALIDA (PNG).
  -h, --help            Muestra esta ayuda.

Al arrancar escribe una línea por puerto:
  escpos-printer "<nombre>" listening on 127.0.0.1:PUERTO, output in CARPETA
y después una línea por cada documento recibido o intento cortado.
)";

// Each line is flushed at once, so a process reading the pipe sees the startup and per-document
// lines as they happen rather than when a buffer fills.
void say(FILE *stream, const QString &text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// Returns exit status 2, so callers write return fail(...) to stop with the message on stderr.
int fail(const QString &message)
{
    say(stderr, QStringLiteral("escpos-printer: %1").arg(message));
    return 2;
}

struct Endpoint
{
    QHostAddress address;
    quint16 port = 0;
};

std::optional<Endpoint> parseEndpoint(const QString &text)
{
    QString host = QStringLiteral("127.0.0.1");
    QString portText = text;
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        host = text.left(colon);
        portText = text.mid(colon + 1);
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
            host = host.mid(1, host.size() - 2);
    }
    bool ok = false;
    const uint port = portText.toUInt(&ok);
    if (!ok || port > 65535)
        return std::nullopt;
    QHostAddress address;
    // Only the word localhost is mapped, and it maps to the IPv4 loopback; any other host must be
    // a numeric address that QHostAddress can parse.
    if (host == QLatin1String("localhost"))
        address = QHostAddress(QHostAddress::LocalHost);
    else if (!address.setAddress(host))
        return std::nullopt;
    return Endpoint{address, quint16(port)};
}

// "refuse" and "hang" must match exactly. The other modes are kind=N with N of at least 1, so
// "slow=0" or "close-after=x" fail. The returned mode applies to every connection until
// --fault-count narrows it.
std::optional<escpos::FaultMode> parseFault(const QString &text)
{
    if (text == QLatin1String("refuse"))
        return escpos::FaultMode::refuse();
    if (text == QLatin1String("hang"))
        return escpos::FaultMode::acceptAndHang();
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals < 0)
        return std::nullopt;
    const QString kind = text.left(equals);
    bool ok = false;
    const qint64 amount = text.mid(equals + 1).toLongLong(&ok);
    if (!ok || amount < 1)
        return std::nullopt;
    if (kind == QLatin1String("close-after"))
        return escpos::FaultMode::closeAfter(amount);
    if (kind == QLatin1String("slow"))
        return escpos::FaultMode::readSlowly(amount);
    return std::nullopt;
}

// Path separators, characters Windows rejects in file names, and control characters become '_', so
// "Cocina/Barra" yields the single folder "Cocina_Barra". "." and ".." would name the output
// folder itself or its parent, so they are replaced too.
QString safeFolderName(QString name)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    for (QChar &c : name)
        if (forbidden.contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    return name == QLatin1String(".") || name == QLatin1String("..") ? QStringLiteral("_") : name;
}

// Offline mode: the decoded text goes to stdout, then each warning goes to stderr. The PNG is
// drawn last and only when a path was given. Any failure returns status 2.
int decodeFile(const QString &path, const QString &pngPath, int paperMm)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("no se pudo leer %1: %2").arg(path, file.errorString()));
    const escpos::Document document = escpos::decode(file.readAll(), paperMm);
    say(stdout, escpos::Renderer::toText(document));
    for (const QString &warning : document.warnings())
        say(stderr, QStringLiteral("aviso: %1").arg(warning));
    if (!pngPath.isEmpty() && !escpos::Renderer::savePng(document, pngPath))
        return fail(QStringLiteral("no se pudo escribir %1").arg(pngPath));
    return 0;
}

// Drawer pulses and warnings appear only when non-zero, for example "líneas: 12, imágenes: 1,
// cortes: 1".
QString summary(const escpos::Document &document)
{
    QString text = QStringLiteral("líneas: %1, imágenes: %2, cortes: %3")
                       .arg(document.lines().size())
                       .arg(document.images().size())
                       .arg(document.cutCount());
    if (document.drawerPulseCount() > 0)
        text += QStringLiteral(", aperturas de cajón: %1").arg(document.drawerPulseCount());
    if (!document.warnings().isEmpty())
        text += QStringLiteral(", avisos: %1").arg(document.warnings().size());
    return text;
}

} // namespace

int main(int argc, char *argv[])
{
    // Never shows a window; fonts for the PNGs still need a GUI application.
    // Always offscreen: on a desktop's platform the X11 plug-in would take
    // "--name" as its own option and the printers would lose their names.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("escpos-printer"));

    // -h/--help is declared as an ordinary option rather than through addHelpOption, so that kHelp
    // is printed instead of Qt's generated text.
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Ayuda."));
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Dirección."),
                                    QStringLiteral("dir"));
    const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("Nombre."),
                                  QStringLiteral("nombre"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Carpeta."),
                                 QStringLiteral("carpeta"));
    const QCommandLineOption paper(QStringLiteral("paper"), QStringLiteral("Papel."), QStringLiteral("mm"));
    const QCommandLineOption fault(QStringLiteral("fault"), QStringLiteral("Fallo."), QStringLiteral("modo"));
    const QCommandLineOption faultCount(QStringLiteral("fault-count"), QStringLiteral("Veces."),
                                        QStringLiteral("k"));
    const QCommandLineOption allowRemote(QStringLiteral("allow-remote"), QStringLiteral("Remoto."));
    const QCommandLineOption decodeOption(QStringLiteral("decode"), QStringLiteral("Decodificar."),
                                          QStringLiteral("fichero"));
    const QCommandLineOption png(QStringLiteral("png"), QStringLiteral("PNG."), QStringLiteral("salida"));
    parser.addOptions({help, listen, name, out, paper, fault, faultCount, allowRemote, decodeOption, png});
    // Fails on an unknown option or on an option missing its value.
    if (!parser.parse(QCoreApplication::arguments()))
        return fail(parser.errorText() + QStringLiteral(" (ver --help)"));
    if (parser.isSet(help)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("argumento inesperado: %1 (ver --help)")
                        .arg(parser.positionalArguments().first()));

    // 0 lets the decoder guess per document. toInt gives 0 for non-numbers, so "--paper abc" is
    // refused just like "--paper 57".
    int paperMm = 0;
    if (parser.isSet(paper)) {
        paperMm = parser.value(paper).toInt();
        if (paperMm != 58 && paperMm != 80)
            return fail(QStringLiteral("--paper debe ser 58 u 80"));
    }
    // Decoding returns before any port is opened, so the listening and fault options have no
    // effect in this mode.
    if (parser.isSet(decodeOption))
        return decodeFile(parser.value(decodeOption), parser.value(png), paperMm);
    if (parser.isSet(png))
        return fail(QStringLiteral("--png solo vale con --decode"));

    escpos::FaultMode faultMode;
    if (parser.isSet(fault)) {
        const auto parsed = parseFault(parser.value(fault));
        if (!parsed)
            return fail(QStringLiteral("--fault no válido: %1 (refuse, hang, close-after=N, slow=BPS)")
                            .arg(parser.value(fault)));
        faultMode = *parsed;
    }
    // --fault-count is applied after --fault whatever their order on the command line. Each
    // printer gets its own copy of faultMode, so K counts connections per port. Normal is refused
    // because without --fault there is nothing to limit.
    if (parser.isSet(faultCount)) {
        bool ok = false;
        faultMode.connections = parser.value(faultCount).toInt(&ok);
        if (!ok || faultMode.connections < 1)
            return fail(QStringLiteral("--fault-count debe ser un número mayor que 0"));
        if (faultMode.kind == escpos::FaultMode::Refuse || faultMode.kind == escpos::FaultMode::Normal)
            return fail(QStringLiteral("--fault-count solo vale con hang, close-after o slow"));
    }

    QStringList listens = parser.values(listen);
    if (listens.isEmpty())
        listens.append(QStringLiteral("127.0.0.1:9100"));
    const QStringList names = parser.values(name);
    // Fewer names than ports is allowed; the remaining printers are named after their port.
    if (names.size() > listens.size())
        return fail(QStringLiteral("hay más --name que --listen"));

    // The printers must outlive app.exec(). An early return destroys those already created, which
    // closes their ports.
    std::vector<std::unique_ptr<escpos::VirtualPrinter>> printers;
    for (int i = 0; i < listens.size(); ++i) {
        const auto endpoint = parseEndpoint(listens.at(i));
        if (!endpoint)
            return fail(
                QStringLiteral("--listen no válido: %1 (se espera DIRECCIÓN:PUERTO)").arg(listens.at(i)));
        if (!endpoint->address.isLoopback() && !parser.isSet(allowRemote))
            return fail(
                QStringLiteral("%1 no es una dirección local; usa --allow-remote para escuchar en ella")
                    .arg(endpoint->address.toString()));
        auto printer = std::make_unique<escpos::VirtualPrinter>();
        if (!printer->listen(endpoint->address, endpoint->port))
            return fail(
                QStringLiteral("no se pudo escuchar en %1: %2").arg(listens.at(i), printer->errorString()));
        // Named after listen(), so that port 0 shows as the port actually chosen.
        printer->setName(i < names.size() ? names.at(i) : QString::number(printer->port()));
        printer->setPaperMm(paperMm);
        if (parser.isSet(out)) {
            // Each printer writes into its own subfolder of --out, named after its sanitised
            // printer name.
            const QString dir = QDir(parser.value(out)).filePath(safeFolderName(printer->name()));
            if (!printer->setOutputDir(dir))
                return fail(printer->errorString());
        }
        // The return value is not checked. With refuse, the listener opened just above is closed
        // again right away.
        printer->setFault(faultMode);

        escpos::VirtualPrinter *p = printer.get();
        // The printer is the context object, so these handlers are disconnected when it is
        // destroyed. index + 1 numbers documents from 1 for people, and the summary decodes the
        // bytes once more.
        QObject::connect(p, &escpos::VirtualPrinter::documentReceived, p, [p](int index) {
            const QByteArray bytes = p->documents().at(index);
            QString line = QStringLiteral("\"%1\" documento %2: %3 bytes, %4")
                               .arg(p->name())
                               .arg(index + 1)
                               .arg(bytes.size())
                               .arg(summary(p->decoded(index)));
            if (!p->outputDir().isEmpty())
                line += QStringLiteral(" -> %1.png").arg(p->lastOutputBase());
            say(stdout, line);
        });
        QObject::connect(p, &escpos::VirtualPrinter::attemptFailed, p, [p](int index) {
            say(stdout, QStringLiteral("\"%1\" intento cortado tras %2 bytes")
                            .arg(p->name())
                            .arg(p->failedAttempts().at(index).size()));
        });

        // IPv6 hosts are bracketed so that the printed address:port reads back through
        // parseEndpoint.
        const QString host = endpoint->address.protocol() == QAbstractSocket::IPv6Protocol
                                 ? QStringLiteral("[%1]").arg(endpoint->address.toString())
                                 : endpoint->address.toString();
        QString started = QStringLiteral("escpos-printer \"%1\" listening on %2:%3")
                              .arg(printer->name(), host)
                              .arg(printer->port());
        if (!printer->outputDir().isEmpty())
            started += QStringLiteral(", output in %1").arg(printer->outputDir());
        say(stdout, started);
        printers.push_back(std::move(printer));
    }
    // Every printer works from this event loop, which runs until the application quits.
    return app.exec();
}
