// capturas-impresoras: draws the printers list, the printer editor, the network
// search sheet and the kitchen-ticket designer as the application shows them (the
// root object with the desktop's 90 % drawing, logged in to a duzorodo-server with
// the demo bar) and saves them in the folder given.
//
//   QT_QPA_PLATFORM=offscreen build/test/tools/screenshots/capturas-impresoras docs/screenshots
#include "pantallasimpresoras.h"

#include "screens/comandadesignscreen.h"
#include "screens/printereditorscreen.h"
#include "screens/printersearchsheet.h"
#include "screens/printerslistscreen.h"
#include "services/comandalayoutservice.h"
#include "theme/anchopc.h"
#include "widgets/superposicion.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QToolButton>

#include <cstdio>

using namespace PantallasImpresoras;

namespace {
// A fixed time handed to the designer's clock, so the sample ticket shows the same moment on every
// run.
const QDateTime kMomento(QDate(2026, 3, 6), QTime(13, 45));

// The grab of the root is rescaled to exactly tamano, ignoring the aspect ratio. This keeps the
// file's real size equal to the size in its name, even though the window itself was sized through
// ventana().
bool guardar(RozezezoDozerIzu &raiz, const QString &carpeta, const QString &nombre, QSize tamano)
{
    // Whatever was still being laid out or faded in is settled first.
    QTest::qWait(300);
    const QImage imagen =
        raiz.grab().toImage().scaled(tamano, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QString archivo = QDir(carpeta).filePath(
        QStringLiteral("%1-%2x%3.png").arg(nombre).arg(tamano.width()).arg(tamano.height()));
    if (!imagen.save(archivo))
        return false;
    std::printf("%s\n", qPrintable(archivo));
    return true;
}

// Turns a target picture size into the window size to open, using EscalaEscritorio::tamanoVisto.
// guardar then scales the grab back to those pixels.
QSize ventana(QSize pixeles)
{
    return EscalaEscritorio::tamanoVisto(pixeles);
}

// A search that "finds" the machine's own printer, one registered and one new
// printer, answered here without any connection.
PrinterDiscoveryService busquedaDeMuestra()
{
    // The first function supplies the machine's own address list. The second answers whether an
    // address replies: three fixed addresses answer true, every other address answers false, and
    // the port and timeout are ignored.
    return PrinterDiscoveryService(
        [] { return QStringList{QStringLiteral("192.168.1.20")}; },
        [](QString direccion, quint16, std::chrono::milliseconds) -> QCoro::Task<bool> {
            co_return direccion == QLatin1String("127.0.0.1") || direccion == QLatin1String("192.168.1.50") ||
                direccion == QLatin1String("192.168.1.87");
        });
}

// Opens the printers list and, while it is still loading, waits up to ten seconds for cargada. The
// spy is created before cargando() is checked, so a load that finishes in between is not missed.
// The screen is returned whether or not it finished loading.
PrintersListScreen *lista(RozezezoDozerIzu &raiz)
{
    auto *pantalla = abrir(raiz, new PrintersListScreen);
    QSignalSpy cargada(pantalla, &PrintersListScreen::cargada);
    if (pantalla->cargando())
        cargada.wait(10000);
    return pantalla;
}

// Logs in as the demo owner and saves a ticket layout with its own footer. It then builds a fresh
// root for each picture: the list, plus the search sheet and the editor when todas is true, and
// finally the designer. Each result is folded in as "guardar(...) && bien", so one failed save
// does not stop the pictures that follow.
bool capturar(ServerFixture &server, const QString &carpeta, QSize pixeles, bool todas)
{
    UiTest::prepararCaso(server);
    await(AuthService().login(DemoUsers::ownerUser, DemoUsers::ownerPassword));
    ComandaLayout diseno;
    diseno.textoPie = QStringLiteral("¡Marchando!");
    ComandaLayoutService::saveNow(diseno);

    bool bien = true;
    {
        auto raiz = abrirRaiz(ventana(pixeles));
        PrintersListScreen *pantalla = lista(*raiz);
        bien = guardar(*raiz, carpeta, QStringLiteral("printers-list"), pixeles) && bien;
        if (todas) {
            pantalla->setDescubrimiento(busquedaDeMuestra);
            QTest::mouseClick(pantalla->findChild<QToolButton *>(QStringLiteral("buscarImpresoras")),
                              Qt::LeftButton);
            // Polls every 10 ms, for up to about two seconds, until the click has opened an
            // overlay.
            for (int i = 0; i < 200 && Superposicion::abiertas().isEmpty(); ++i)
                QTest::qWait(10);
            // value(0) yields null when no overlay is open. The sheet lookup is then skipped and
            // the picture is taken anyway.
            if (auto *hoja = Superposicion::abiertas().value(0)
                                 ? Superposicion::abiertas().first()->findChild<PrinterSearchSheet *>()
                                 : nullptr) {
                QSignalSpy terminada(hoja, &PrinterSearchSheet::busquedaTerminada);
                if (hoja->buscando())
                    terminada.wait(10000);
            }
            bien = guardar(*raiz, carpeta, QStringLiteral("printer-search"), pixeles) && bien;
        }
    }
    if (todas) {
        auto raiz = abrirRaiz(ventana(pixeles));
        const QList<ThermalPrinter> impresoras = registradas();
        // value(0) gives a default-constructed printer when none is registered.
        auto *editor = abrir(*raiz, new PrinterEditorScreen(impresoras.value(0)));
        QSignalSpy cargadas(editor, &PrinterEditorScreen::familiasCargadas);
        if (editor->cargandoFamilias())
            cargadas.wait(10000);
        bien = guardar(*raiz, carpeta, QStringLiteral("printer-editor"), pixeles) && bien;
    }
    {
        auto raiz = abrirRaiz(ventana(pixeles));
        auto *designer = abrir(*raiz, new ComandaDesignScreen);
        designer->setReloj([] { return kMomento; });
        QSignalSpy cargado(designer, &ComandaDesignScreen::cargado);
        if (designer->cargando())
            cargado.wait(5000);
        bien = guardar(*raiz, carpeta, QStringLiteral("comanda-design"), pixeles) && bien;
    }
    UiTest::vaciarBorrados();
    return bien;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    UiTest::sinAnimaciones();
    const QString carpeta = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(carpeta);

    QTemporaryDir preferencias;
    preferenciasEn(preferencias);
    ServerFixture server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.startError()));
        return 1;
    }

    // The demo bar's printers give way to three of a believable bar.
    entrarSinImpresoras(server);
    // The categories are fetched before any printer is registered, because their ids are split
    // between the two printers below.
    const auto familias = await(ThermalPrinterApiService().listCategories());
    // The demo bar lists its drinks first, then the food.
    QList<qint64> barra;
    QList<qint64> cocina;
    // Depends on listing order: the first four categories go to the bar, and of the rest only the
    // first four go to the kitchen.
    for (const ProductCategory &familia : familias)
        (barra.size() < 4 ? barra : cocina).append(familia.id);
    registrar(QStringLiteral("Cocina"), QStringLiteral("192.168.1.40"), 9100, false, cocina.mid(0, 4));
    registrar(QStringLiteral("Barra"), QStringLiteral("192.168.1.50"), 9100, true, barra);
    ThermalPrinterPayload terraza;
    terraza.name = QStringLiteral("Terraza");
    terraza.ipAddress = QStringLiteral("192.168.1.61");
    terraza.port = 9101;
    // Terraza is created directly through the API, with 58 mm paper and a different port, unlike
    // the two printers added through registrar.
    terraza.paperWidth = PrinterPaperWidth::mm58;
    await(ThermalPrinterApiService().create(terraza));

    // The wide run takes all four pictures, while the tall run takes only the list and the
    // designer. The tall run is skipped when the wide one fails.
    const bool bien =
        capturar(server, carpeta, {1366, 820}, true) && capturar(server, carpeta, {800, 1280}, false);
    return bien ? 0 : 1;
}
