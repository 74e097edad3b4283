// Opening the comandera over a large catalogue: duzorodo-server on loopback holds 5,000
// products in 40 families, 500 of them with a photo. Reports the time from opening the
// screen until its grid shows the first products, and the process's resident memory once
// every picture on screen has arrived (after a search that fills the screen with photos).
// The catalogue is seeded by a child run of this same program (`--seed <url> <token>`):
// thousands of requests and 500 JPEG encodings would otherwise stay in the resident
// memory being measured.

#include "await.h"
#include "testsession.h"

#include "providers/authprovider.h"
#include "screens/comanderascreen.h"
#include "services/tpvterminalservice.h"
#include "widgets/campotexto.h"
#include "widgets/productogrid.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QHttpMultiPart>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

// Catalogue sizes for the seeding child. Products go round-robin over the families, and the first
// kConFoto products get the photos and the "Foto" names that the search later matches.
constexpr int kFamilias = 40;
constexpr int kProductos = 5000;
constexpr int kConFoto = 500;

// Set in main before seeding or any benchmark runs. The seeding parent and the benchmark reach the
// running server through it; the seeding child never uses it and gets the base URL from its
// arguments instead.
ServerFixture *servidor = nullptr;

// Checks the condition, then spins a fresh event loop for about a millisecond between checks, so
// network replies, process signals and widget updates keep being handled. Returns true at once if
// the condition already holds. Returns false once more than ms milliseconds have passed without it
// holding.
bool esperar(const std::function<bool()> &hecho, int ms = 60000)
{
    QElapsedTimer reloj;
    reloj.start();
    while (!hecho()) {
        if (reloj.elapsed() > ms)
            return false;
        // A nested loop ended by a 1 ms single-shot timer lets queued events run, instead of
        // blocking the thread in a sleep that would stall every reply being waited on.
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Resident set size in MiB. The second field of /proc/self/statm counts resident pages, so it is
// multiplied by the page size: 25,600 pages of 4,096 bytes give 100 MiB. Returns 0 when the file
// cannot be opened or has fewer than two fields.
double residenteMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> campos = statm.readAll().split(' ');
    return campos.size() > 1 ? campos.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0)
                             : 0;
}

// A 1024 × 768 photo-like JPEG: a gradient with noise, so it does not compress to nothing.
QByteArray foto(int n)
{
    QImage imagen(1024, 768, QImage::Format_RGB32);
    QPainter pintor(&imagen);
    QLinearGradient degradado(0, 0, 1024, 768);
    // The start hue is n*37 mod 360 and the end hue is 120 degrees further on, so consecutive
    // photos differ in colour. For n = 3 the gradient runs from hue 111 to hue 231.
    degradado.setColorAt(0, QColor::fromHsv((n * 37) % 360, 160, 220));
    degradado.setColorAt(1, QColor::fromHsv((n * 37 + 120) % 360, 200, 120));
    pintor.fillRect(imagen.rect(), degradado);
    // Seeded with n, so a given photo number always draws the same 400 noise squares and encodes
    // to the same bytes.
    QRandomGenerator azar(static_cast<quint32>(n));
    for (int i = 0; i < 400; ++i)
        pintor.fillRect(azar.bounded(1024), azar.bounded(768), 12, 12, QColor::fromRgb(azar.generate()));
    pintor.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    imagen.save(&buffer, "JPG", 85);
    return bytes;
}

// Sends every request at once through one manager (it keeps a few connections) and waits for
// all of them; the answers' bodies in order.
using Envio = std::function<QNetworkReply *(QNetworkAccessManager &, QNetworkRequest)>;
// Each Envio sets the URL and body on a request that already carries the bearer token, then sends
// it. The bodies come back in the same order as envios, so callers pair each answer with its input
// by index. Waits at most five minutes, and schedules every reply for deletion after reading it.
QList<QByteArray> lote(QNetworkAccessManager &red, const QByteArray &token, const QList<Envio> &envios)
{
    QList<QNetworkReply *> respuestas;
    for (const auto &enviar : envios) {
        QNetworkRequest peticion;
        peticion.setRawHeader("Authorization", "Bearer " + token);
        respuestas.append(enviar(red, peticion));
    }
    esperar(
        [&] {
            for (QNetworkReply *r : respuestas)
                if (!r->isFinished())
                    return false;
            return true;
        },
        5 * 60 * 1000);
    QList<QByteArray> cuerpos;
    for (QNetworkReply *r : respuestas) {
        cuerpos.append(r->readAll());
        // deleteLater rather than delete, so each reply is freed on a later turn of the event
        // loop, outside the manager's own signal handling.
        r->deleteLater();
    }
    return cuerpos;
}

// Runs in the seeding child: fills the server at `base` as the owner whose token is given.
bool sembrarCatalogo(const QUrl &base, const QByteArray &token)
{
    QNetworkAccessManager red;
    // Builds an Envio that posts cuerpo as compact JSON to ruta, resolved against base. Everything
    // is captured by value because the request is only sent later, inside lote.
    auto json = [base](const QString &ruta, const QJsonObject &cuerpo) {
        return [base, ruta, cuerpo](QNetworkAccessManager &m, QNetworkRequest p) {
            p.setUrl(base.resolved(QUrl(ruta)));
            p.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            return m.post(p, QJsonDocument(cuerpo).toJson(QJsonDocument::Compact));
        };
    };
    // Lists the tax types first. The id of the first one becomes the taxTypeId of every product
    // created below.
    const QList<QByteArray> tipos = lote(red, token, {[base](QNetworkAccessManager &m, QNetworkRequest p) {
                                             p.setUrl(base.resolved(QUrl(QStringLiteral("/api/tax-types"))));
                                             return m.get(p);
                                         }});
    const qint64 iva = QJsonDocument::fromJson(tipos.value(0))
                           .array()
                           .first()
                           .toObject()
                           .value(QStringLiteral("id"))
                           .toInteger();
    QList<Envio> envios;
    for (int f = 0; f < kFamilias; ++f)
        envios.append(
            json(QStringLiteral("/api/categories"),
                 {{QStringLiteral("name"), QStringLiteral("Familia %1").arg(f + 1)},
                  {QStringLiteral("color"),
                   QStringLiteral("#%1").arg((0x203040 * (f + 1)) % 0xFFFFFF, 6, 16, QLatin1Char('0'))}}));
    QList<qint64> familias;
    // A body that is not a JSON object with an id reads as 0. A 0 in the list therefore means some
    // family was not created, and seeding stops before any product refers to it.
    for (const QByteArray &cuerpo : lote(red, token, envios))
        familias.append(QJsonDocument::fromJson(cuerpo).object().value(QStringLiteral("id")).toInteger());
    if (familias.contains(0))
        return false;
    envios.clear();
    // Prices cycle through 37 values, from 1.5 in steps of 0.35: i = 38 gives 1.5 + 1 * 0.35 =
    // 1.85. Families are chosen by i % kFamilias, so each of the 40 families receives 125
    // products.
    for (int i = 0; i < kProductos; ++i) {
        const QString nombre = i < kConFoto ? QStringLiteral("Foto %1").arg(i + 1)
                                            : QStringLiteral("Artículo de la carta %1").arg(i + 1);
        envios.append(json(QStringLiteral("/api/products"),
                           {{QStringLiteral("name"), nombre},
                            {QStringLiteral("price"), 1.5 + (i % 37) * 0.35},
                            {QStringLiteral("taxTypeId"), iva},
                            {QStringLiteral("typeService"), false},
                            {QStringLiteral("priceIncludesVat"), true},
                            {QStringLiteral("categoryId"), familias.at(i % kFamilias)}}));
    }
    QList<qint64> productos;
    for (const QByteArray &cuerpo : lote(red, token, envios))
        productos.append(QJsonDocument::fromJson(cuerpo).object().value(QStringLiteral("id")).toInteger());
    if (productos.contains(0))
        return false;
    envios.clear();
    // Photo i goes to productos.at(i), the id of the product named "Foto i+1", because lote keeps
    // the order of the posts. All 500 JPEGs are encoded here, before the batch is sent, and each
    // stays held by its lambda until then.
    for (int i = 0; i < kConFoto; ++i) {
        const QByteArray bytes = foto(i);
        const QUrl url = base.resolved(QUrl(QStringLiteral("/api/products/%1/image").arg(productos.at(i))));
        envios.append([url, bytes](QNetworkAccessManager &m, QNetworkRequest p) {
            p.setUrl(url);
            auto *partes = new QHttpMultiPart(QHttpMultiPart::FormDataType);
            QHttpPart parte;
            parte.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("image/jpeg"));
            parte.setHeader(QNetworkRequest::ContentDispositionHeader,
                            QByteArrayLiteral("form-data; name=\"file\"; filename=\"foto.jpg\""));
            parte.setBody(bytes);
            partes->append(parte);
            QNetworkReply *respuesta = m.post(p, partes);
            // Parenting the multipart to the reply ties its lifetime to the reply, which lote
            // deletes after reading.
            partes->setParent(respuesta);
            return respuesta;
        });
    }
    lote(red, token, envios);
    return true;
}

// One iteration: fresh session, login, till selection, then the screen is opened and timed until
// its grid's model has rows. That interval is the reported iteration time. After the whole
// catalogue has loaded, a "Foto" search fills the view with photos, and resident memory is read
// once every visible picture has arrived.
void BM_OpenComandera(benchmark::State &state)
{
    double primeros = 0;
    double completo = 0;
    double residente = 0;
    for (auto _ : state) {
        TestSession::fresh(servidor);
        AuthProvider auth;
        // The provider is registered as the instance before logIn, and is cleared again before it
        // goes out of scope at the end of the iteration.
        AuthProvider::setInstance(&auth);
        TestSession::logIn();
        // The till this screen runs on, as a till that has been used before knows it.
        const QList<TpvTerminal> terminales = await(TpvTerminalService::instance().list());
        if (terminales.isEmpty()) {
            state.SkipWithError("no till terminal");
            break;
        }
        // Set before the screen is created, so the screen starts with a current till already
        // chosen.
        await(TpvTerminalService::instance().setCurrentTerminal(terminales.first().id));
        // Baseline taken after login and till selection, before the screen exists.
        const double antes = residenteMb();

        QElapsedTimer reloj;
        reloj.start();
        auto *pantalla = new ComanderaScreen;
        pantalla->resize(1366, 820);
        pantalla->show();
        ProductoGrid *grid = pantalla->grid();
        const bool mostrados = esperar([&] { return grid->model() && grid->model()->rowCount() > 0; });
        // A synchronous paint, so the measured interval includes drawing the first cells and not
        // only filling the model.
        grid->viewport()->repaint();
        const double segundos = reloj.nsecsElapsed() / 1e9;
        if (!mostrados) {
            state.SkipWithError("the grid never showed a product");
            break;
        }
        // Registration uses UseManualTime, so this interval, not the loop's wall time, is what the
        // benchmark reports.
        state.SetIterationTime(segundos);
        primeros += segundos * 1000;

        // The whole catalogue, every page of it, before the memory is looked at.
        if (!esperar([&] { return !pantalla->loading(); })) {
            state.SkipWithError("the catalogue never finished loading");
            break;
        }
        // Milliseconds from creating the screen until loading ends; averaged into all_products_ms.
        completo += reloj.nsecsElapsed() / 1e6;

        // A screen full of photos, and every one of them arrived.
        pantalla->findChild<CampoTexto *>(QStringLiteral("buscar"))->edit()->setText(QStringLiteral("Foto"));
        // The grid's model is taken to be a filter proxy over a ProductoModel. The casts depend on
        // that arrangement, and visible rows are mapped back to source rows to look up their
        // products.
        auto *filtro = static_cast<ProductoFiltro *>(grid->model());
        auto *modelo = static_cast<ProductoModel *>(filtro->sourceModel());
        // Before each check the viewport is repainted, then only rows whose cell rectangle meets
        // the viewport are examined. The wait is over when no visible product with hasImage still
        // has a pending picture.
        const bool llegadas = esperar([&] {
            grid->viewport()->repaint();
            for (int fila = 0; fila < filtro->rowCount(); ++fila) {
                const QModelIndex i = filtro->index(fila, 0);
                if (!grid->viewport()->rect().intersects(grid->visualRect(i)))
                    continue;
                const Product &p = modelo->producto(filtro->mapToSource(i).row());
                if (p.hasImage && modelo->imagen(p.id) == ProductoModel::Imagen::pendiente)
                    return false;
            }
            return true;
        });
        if (!llegadas) {
            state.SkipWithError("the pictures on screen never arrived");
            break;
        }
        // Read only after every on-screen picture has arrived. The value from the last iteration
        // is the one reported.
        residente = residenteMb();
        state.counters["rss_before_open_mb"] = antes;
        delete pantalla;
        AuthProvider::setInstance(nullptr);
    }
    // Averages of the per-iteration sums; with the single registered iteration they equal that
    // iteration's values.
    state.counters["first_products_ms"] = primeros / double(state.iterations());
    state.counters["all_products_ms"] = completo / double(state.iterations());
    state.counters["rss_mb"] = residente;
    state.SetLabel("5,000 products, 500 with photos");
}
BENCHMARK(BM_OpenComandera)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// Seeds the server in a child run of this program and waits for it.
bool sembrarEnOtroProceso(const QString &programa)
{
    // The owner's token is fetched here and handed to the child on its command line, so the child
    // never logs in itself.
    const QByteArray token = servidor->tokenFor(DemoUsers::ownerUser, DemoUsers::ownerPassword);
    if (token.isEmpty())
        return false;
    QProcess hijo;
    hijo.setProcessChannelMode(QProcess::ForwardedChannels);
    hijo.start(programa,
               {QStringLiteral("--seed"), servidor->baseUrl().toString(), QString::fromLatin1(token)});
    // The event loop keeps running meanwhile: the server's output is read from its pipe here.
    const bool terminado = esperar([&hijo] { return hijo.state() == QProcess::NotRunning; }, 10 * 60 * 1000);
    if (!terminado) {
        hijo.kill();
        hijo.waitForFinished();
        return false;
    }
    // Success needs a normal exit with code 0, which the child returns only when sembrarCatalogo
    // returns true.
    return hijo.exitStatus() == QProcess::NormalExit && hijo.exitCode() == 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Set before either application object exists, so both parent and child run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Seeding mode takes exactly three arguments after the program name. It uses only a
    // QGuiApplication, with no server fixture and no benchmark.
    if (argc == 4 && QByteArray(argv[1]) == "--seed") {
        QGuiApplication app(argc, argv);
        return sembrarCatalogo(QUrl(QString::fromLocal8Bit(argv[2])), QByteArray(argv[3])) ? 0 : 1;
    }
    // QApplication, because ComanderaScreen is a widget.
    QApplication app(argc, argv);
    ServerFixture server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.startError()));
        return 1;
    }
    servidor = &server;
    // Seeding runs before benchmark::Initialize, and the child receives only the --seed arguments
    // built for it.
    if (!sembrarEnOtroProceso(QCoreApplication::applicationFilePath())) {
        std::fprintf(stderr, "the catalogue could not be seeded\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
