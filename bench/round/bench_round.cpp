// Sending a round end to end: ten lines split between the kitchen and the bar, from "send" to
// the moment both virtual printers hold their whole ticket, beside the plain round trips the
// same work needs (the back office's calls made with a bare client one after the other, and
// the same ticket bytes written straight to both printers at once).

#include "flowfixture.h"

#include "flows/roundflow.h"
#include "services/tpvopenorderservice.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>

namespace {

// Set by main only after the fixture has started, and both diezLineas and the benchmark
// dereference it, so neither may run before that point.
FlowFixture *fixture = nullptr;
// The ten lines are built once in main and sent again, unchanged, in every iteration, by both the
// flow and the plain calls.
QList<CarritoLinea> ronda;
// Id of table "1", looked up once in main, so every iteration sends to the same table's order.
qint64 mesa = 0;

// Runs the event loop until `done` holds (or ten seconds pass).
bool esperar(const std::function<bool()> &done)
{
    // Spins the event loop so replies and printer sockets progress while the caller blocks; `done`
    // is checked first, so a condition that already holds returns at once without running any
    // loop.
    QElapsedTimer reloj;
    reloj.start();
    while (!done()) {
        // After 10000 ms it gives up with false; the flow treats that as not printed, while the
        // plain path ignores the result.
        if (reloj.elapsed() > 10000)
            return false;
        // A fresh loop per slice, quit by a 1 ms timer, so `done` is rechecked about every
        // millisecond rather than waiting on any particular signal.
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Five products of the beer's family (the bar) and five of the tapas' (the kitchen).
QList<CarritoLinea> diezLineas()
{
    const Product cana = fixture->product(DemoBar::cana);
    const Product bravas = fixture->product(DemoBar::bravas);
    QList<CarritoLinea> bar;
    QList<CarritoLinea> kitchen;
    // Products are taken in the order the service returns them; those without a category are
    // skipped, and each family stops at five, so a family with fewer products gives fewer than ten
    // lines.
    for (const Product &product : await(ComanderaService().getAllProducts())) {
        if (!product.category)
            continue;
        // Bar lines get quantity 2 and no note, while kitchen lines get quantity 1 and the note
        // "sin sal"; the result puts the bar lines first.
        if (product.category->id == cana.category->id && bar.size() < 5)
            bar.append(CarritoLinea{product, 2, std::nullopt, std::nullopt});
        else if (product.category->id == bravas.category->id && kitchen.size() < 5)
            kitchen.append(CarritoLinea{product, 1, QStringLiteral("sin sal"), std::nullopt});
    }
    return bar + kitchen;
}

void BM_RoundEndToEnd(benchmark::State &state)
{
    // One bare manager is shared by every plain call in every iteration.
    QNetworkAccessManager bare;
    // Total seconds of the flow over all iterations, which gives the ratio at the end.
    double flujo = 0;
    double plano = 0;
    for (auto _ : state) {
        // The flow, as the comandera sends it.
        const int cocina0 = fixture->kitchen->documentCount();
        const int barra0 = fixture->bar->documentCount();
        QElapsedTimer reloj;
        reloj.start();
        const auto flow = std::make_shared<RoundFlow>();
        const RoundResult result = await(flow->send(mesa, QStringLiteral("1"), ronda));
        // The timed span stops only when both printers hold a new document, so it covers saving
        // and printing alike.
        const bool impresas = esperar([&] {
            return fixture->kitchen->documentCount() > cocina0 && fixture->bar->documentCount() > barra0;
        });
        const double segundos = reloj.nsecsElapsed() / 1e9;
        // Any failure ends the loop before SetIterationTime, so that iteration has no recorded
        // time and `plano` gets nothing from it.
        if (!result.saved || !result.print.failed.isEmpty() || !impresas) {
            state.SkipWithError("the round was not saved or not printed");
            break;
        }
        // With manual time, only the flow's seconds are the reported iteration time; the plain
        // path appears only as counters.
        state.SetIterationTime(segundos);
        flujo += segundos;

        // The same work as plain round trips.
        const QByteArray ticketCocina = fixture->kitchen->documents().last();
        const QByteArray ticketBarra = fixture->bar->documents().last();
        // The round is rebuilt through Carrito so the body comes from the same roundBody the
        // service uses.
        Carrito carrito;
        for (const CarritoLinea &linea : std::as_const(ronda))
            carrito.anadirLinea(linea);
        const QByteArray cuerpo = TpvOpenOrderService::roundBody(carrito.ronda());
        // Restarting here keeps the ticket capture and the body building out of the plain time.
        reloj.restart();
        auto llamar = [&](const QByteArray &metodo, const QString &ruta, const QByteArray &datos) {
            QNetworkRequest peticion(fixture->server->baseUrl().resolved(QUrl(ruta)));
            peticion.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            peticion.setRawHeader("Authorization", "Bearer " + fixture->token);
            // A new key for each call, so no two plain calls share one.
            peticion.setRawHeader("Idempotency-Key", TpvOpenOrderService::newIdempotencyKey().toLatin1());
            QNetworkReply *respuesta = bare.sendCustomRequest(peticion, metodo, datos);
            // Each call is awaited before the next is made, so the three round trips run one after
            // the other; a timeout is ignored.
            esperar([respuesta] { return respuesta->isFinished(); });
            respuesta->deleteLater();
        };
        // In order: add the lines, send to kitchen, then list the printers.
        const QString pedido = QStringLiteral("/api/tpv/tables/%1/order").arg(mesa);
        llamar("POST", pedido + QStringLiteral("/lines"), cuerpo);
        llamar("POST", pedido + QStringLiteral("/send-to-kitchen"), {});
        llamar("GET", QStringLiteral("/api/thermal-printers"), {});
        const int cocina1 = fixture->kitchen->documentCount();
        const int barra1 = fixture->bar->documentCount();
        QTcpSocket cocina;
        QTcpSocket barra;
        // Both sockets connect and queue their bytes before any waiting, so the two printers
        // receive at the same time; the event loop in esperar does the actual sending.
        cocina.connectToHost(QHostAddress::LocalHost, fixture->kitchen->port());
        barra.connectToHost(QHostAddress::LocalHost, fixture->bar->port());
        cocina.write(ticketCocina);
        barra.write(ticketBarra);
        cocina.disconnectFromHost();
        barra.disconnectFromHost();
        esperar([&] {
            return fixture->kitchen->documentCount() > cocina1 && fixture->bar->documentCount() > barra1;
        });
        plano += reloj.nsecsElapsed() / 1e9;
    }
    // A run whose first iteration failed leaves `plano` at 0, and no counters are set, which
    // avoids dividing by zero.
    if (plano > 0) {
        // kAvgIterations divides the summed milliseconds by the iteration count; for example, 900
        // ms over 30 iterations reports 30 ms.
        state.counters["plain_ms"] = benchmark::Counter(plano * 1000, benchmark::Counter::kAvgIterations);
        // Total flow time over total plain time; for example, 1.5 means the flow took half as long
        // again.
        state.counters["ratio_to_plain"] = flujo / plano;
    }
    state.SetLabel("10 lines, two printers");
}
// Exactly thirty iterations, timed by SetIterationTime and shown in milliseconds.
BENCHMARK(BM_RoundEndToEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QGuiApplication is created, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    FlowFixture flows;
    QString error;
    // If the fixture cannot start, the error is printed and the process exits with 1 before any
    // benchmark runs.
    if (!flows.start(QStringLiteral("bench_round"), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    fixture = &flows;
    // The session is opened before the lines and the table are looked up, since both queries go
    // through the fixture.
    flows.newSession(QStringLiteral("TPV Barra"));
    ronda = diezLineas();
    mesa = flows.table(QStringLiteral("1"));
    // Initialize reads the benchmark's own flags from the arguments before the registered
    // benchmarks run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
