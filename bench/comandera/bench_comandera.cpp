// The product grid of the order-taking screen at 5,000 products: building its model,
// filtering it by search text and by family, and a keystroke in the real grid widget
// (filter, layout and painting of the visible cards).

#include "theme/apptheme.h"
#include "widgets/productogrid.h"

#include <QApplication>
#include <QPixmap>

#include <benchmark/benchmark.h>

namespace {

constexpr int kProductos = 5000;
constexpr int kFamilias = 12;

QList<Product> catalogo()
{
    static const QStringList nombres{QStringLiteral("Caña"),
                                     QStringLiteral("Tercio"),
                                     QStringLiteral("Copa de vino"),
                                     QStringLiteral("Refresco"),
                                     QStringLiteral("Café"),
                                     QStringLiteral("Tapa de tortilla"),
                                     QStringLiteral("Ración de calamares"),
                                     QStringLiteral("Bocadillo"),
                                     QStringLiteral("Tarta"),
                                     QStringLiteral("Ginebra")};
    QList<ProductCategory> familias;
    for (int f = 1; f <= kFamilias; ++f) {
        ProductCategory familia;
        familia.id = f;
        familia.name = QStringLiteral("Familia %1").arg(f);
        // Zero-padded to six hex digits, and the modulo keeps the value below 0xFFFFFF, so every
        // family gets a "#" plus six-digit colour string.
        familia.color = QStringLiteral("#%1").arg(0x203040 * f % 0xFFFFFF, 6, 16, QLatin1Char('0'));
        familia.quickNotes = {QStringLiteral("sin hielo"), QStringLiteral("con limón")};
        familias.append(familia);
    }
    QList<Product> productos;
    productos.reserve(kProductos);
    for (int i = 1; i <= kProductos; ++i) {
        Product p;
        p.id = i;
        // Names begin with nombres[i % 10], so ids 10, 20, 30 … start with "Caña" and the searches
        // in kTecleo find a spread of rows.
        p.name = nombres.at(i % nombres.size()) + QStringLiteral(" de la casa nº %1").arg(i);
        p.price = 1.0 + (i % 37) * 0.35;
        p.pvp = p.price * 1.1;
        p.taxRate = 10;
        // Every twentieth product keeps a default-constructed category, giving rows with no
        // family. The rest take familias[i % 12], so id 13 lands in the family with id 2.
        if (i % 20 != 0)
            p.category = familias.at(i % kFamilias);
        productos.append(p);
    }
    return productos;
}

// Each entry extends the one before it, as successive keystrokes would. The final empty string
// clears the search, so cycling restarts from the full catalogue.
const QStringList kTecleo{QStringLiteral("c"),      QStringLiteral("ca"),
                          QStringLiteral("cañ"),    QStringLiteral("caña"),
                          QStringLiteral("caña d"), QStringLiteral("caña de la casa nº 12"),
                          QStringLiteral("")};

// Model and filter are rebuilt each iteration. Attaching the filter before filling the model puts
// the filter's reaction to the load inside the timed work.
void BM_ConstruirModelo(benchmark::State &state)
{
    const QList<Product> productos = catalogo();
    for (auto _ : state) {
        ProductoModel modelo;
        ProductoFiltro filtro;
        filtro.setSourceModel(&modelo);
        modelo.setProductos(productos);
        benchmark::DoNotOptimize(filtro.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * kProductos);
}
BENCHMARK(BM_ConstruirModelo)->Unit(benchmark::kMillisecond);

void BM_FiltrarPorTexto(benchmark::State &state)
{
    ProductoModel modelo;
    ProductoFiltro filtro;
    filtro.setSourceModel(&modelo);
    modelo.setProductos(catalogo());
    int i = 0;
    for (auto _ : state) {
        // i wraps over the seven entries, so iterations mix narrowing searches with one reset to
        // the whole list.
        filtro.setBusqueda(kTecleo.at(i++ % kTecleo.size()));
        benchmark::DoNotOptimize(filtro.rowCount());
    }
    state.SetLabel("una pulsación");
}
BENCHMARK(BM_FiltrarPorTexto)->Unit(benchmark::kMicrosecond);

void BM_FiltrarPorFamilia(benchmark::State &state)
{
    ProductoModel modelo;
    ProductoFiltro filtro;
    filtro.setSourceModel(&modelo);
    modelo.setProductos(catalogo());
    int i = 0;
    for (auto _ : state) {
        // Cycles 0 to 12: 0 clears the family filter with nullopt, and 1 to 12 select one family
        // id each.
        const int familia = i++ % (kFamilias + 1);
        filtro.setFamilia(familia == 0 ? std::nullopt : std::optional<qint64>(familia));
        benchmark::DoNotOptimize(filtro.rowCount());
    }
    state.SetLabel("un toque de chip");
}
BENCHMARK(BM_FiltrarPorFamilia)->Unit(benchmark::kMicrosecond);

// A keystroke as the waiter sees it: the filter, the grid's layout and the painting of
// the cards on screen in a 1366×820 window.
void BM_TecleoEnLaRejilla(benchmark::State &state)
{
    ProductoModel modelo;
    ProductoFiltro filtro;
    filtro.setSourceModel(&modelo);
    modelo.setProductos(catalogo());
    ProductoGrid grid;
    grid.setModelos(&modelo, &filtro);
    grid.setAncho(true);
    grid.resize(966, 700);
    grid.show();
    // Lets the events queued by show() run before timing, so the first measured keystroke doesn't
    // pay for them.
    QCoreApplication::processEvents();
    // One canvas sized to the viewport is reused by every iteration's render.
    QPixmap lienzo(grid.viewport()->size());
    int i = 0;
    for (auto _ : state) {
        filtro.setBusqueda(kTecleo.at(i++ % kTecleo.size()));
        grid.doItemsLayout();
        grid.viewport()->render(&lienzo);
        benchmark::DoNotOptimize(lienzo.cacheKey());
    }
    state.SetLabel("filtro + rejilla + pintado");
}
BENCHMARK(BM_TecleoEnLaRejilla)->Unit(benchmark::kMillisecond);

// The same keystroke when none of the cards on screen has been drawn before (the
// first time a waiter types those letters): every card is painted from scratch.
void BM_TecleoTarjetasNuevas(benchmark::State &state)
{
    ProductoModel modelo;
    ProductoFiltro filtro;
    filtro.setSourceModel(&modelo);
    modelo.setProductos(catalogo());
    ProductoGrid grid;
    grid.setModelos(&modelo, &filtro);
    grid.setAncho(true);
    grid.resize(966, 700);
    grid.show();
    QCoreApplication::processEvents();
    // The cast assumes the grid's delegate is a ProductoDelegate; olvidarTarjetas below relies on
    // it.
    auto *delegado = static_cast<ProductoDelegate *>(grid.itemDelegate());
    QPixmap lienzo(grid.viewport()->size());
    int i = 0;
    for (auto _ : state) {
        // Called before the search changes, so this iteration's render cannot reuse cards made in
        // earlier iterations.
        delegado->olvidarTarjetas();
        filtro.setBusqueda(kTecleo.at(i++ % kTecleo.size()));
        grid.doItemsLayout();
        grid.viewport()->render(&lienzo);
        benchmark::DoNotOptimize(lienzo.cacheKey());
    }
    state.SetLabel("filtro + rejilla + pintado sin tarjetas hechas");
}
BENCHMARK(BM_TecleoTarjetasNuevas)->Unit(benchmark::kMillisecond);

// The same keystroke without the painting: filter and layout of the grid's cells.
void BM_TecleoSoloDisposicion(benchmark::State &state)
{
    ProductoModel modelo;
    ProductoFiltro filtro;
    filtro.setSourceModel(&modelo);
    modelo.setProductos(catalogo());
    ProductoGrid grid;
    grid.setModelos(&modelo, &filtro);
    grid.setAncho(true);
    // Never shown and no canvas: each iteration times only the filter and doItemsLayout.
    grid.resize(966, 700);
    int i = 0;
    for (auto _ : state) {
        filtro.setBusqueda(kTecleo.at(i++ % kTecleo.size()));
        grid.doItemsLayout();
        // Reading a product's rect consumes the layout result so the work is not discarded.
        benchmark::DoNotOptimize(grid.rectProducto(1));
    }
}
BENCHMARK(BM_TecleoSoloDisposicion)->Unit(benchmark::kMillisecond);

// The grid shown at once with the whole catalogue: layout of 5,000 cells and the first paint.
void BM_MostrarRejillaCompleta(benchmark::State &state)
{
    // Only the product list is shared; model, filter, grid and canvas are built and torn down
    // inside each iteration.
    const QList<Product> productos = catalogo();
    for (auto _ : state) {
        ProductoModel modelo;
        ProductoFiltro filtro;
        filtro.setSourceModel(&modelo);
        modelo.setProductos(productos);
        ProductoGrid grid;
        grid.setModelos(&modelo, &filtro);
        grid.setAncho(true);
        grid.resize(966, 700);
        // Forced here because the grid is never shown, so nothing else would lay it out before the
        // render.
        grid.doItemsLayout();
        QPixmap lienzo(grid.viewport()->size());
        grid.viewport()->render(&lienzo);
        benchmark::DoNotOptimize(lienzo.cacheKey());
    }
}
BENCHMARK(BM_MostrarRejillaCompleta)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The grid is a widget; it is never shown on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Created after the platform variable is set, since Qt picks the platform when QApplication is
    // constructed.
    QApplication app(argc, argv);
    // Applied before any benchmark runs, so every grid paints with the app's theme.
    applyAppTheme(app);
    // Qt has already removed its own arguments. Initialize takes the benchmark flags, and anything
    // left is reported and ends the run with status 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
