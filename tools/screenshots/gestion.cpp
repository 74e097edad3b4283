// capturas-gestion: draws the rooms and tables screen (both tabs and a table editor),
// the till terminals list and editor and the waiters screen against a duzorodo-server
// with the demo bar, and saves them in the folder given.
//
//   QT_QPA_PLATFORM=offscreen build/test/tools/screenshots/capturas-gestion docs/screenshots
#include "../../tests/spaces/gestion.h"

#include "screens/tpvconfigscreen.h"
#include "screens/tpveditorscreen.h"
#include "screens/tpvspacesscreen.h"
#include "screens/waitersscreen.h"
#include "services/tpvspacesservice.h"
#include "services/tpvterminalservice.h"
#include "theme/apptheme.h"
#include "widgets/superposicion.h"
#include "widgets/tarjeta.h"

#include <QApplication>
#include <QDir>
#include <QTabBar>
#include <QTemporaryDir>

#include <cstdio>

using namespace Gestion;

namespace {

const QSize kTamano(1280, 800);

// Grabs the whole window into a PNG named nombre-WIDTHxHEIGHT inside carpeta and prints the path
// to standard output. It returns false only when the image cannot be saved.
bool guardar(QWidget &ventana, const QString &carpeta, const QString &nombre)
{
    // Whatever was still being laid out or faded in is settled first.
    QTest::qWait(400);
    // The size in the name always comes from kTamano rather than the widget, so the first picture
    // is written as "espacios-1280x800.png".
    const QString archivo = QDir(carpeta).filePath(
        QStringLiteral("%1-%2x%3.png").arg(nombre).arg(kTamano.width()).arg(kTamano.height()));
    if (!ventana.grab().toImage().save(archivo))
        return false;
    std::printf("%s\n", qPrintable(archivo));
    return true;
}

// Polls the screen's cargando() until it turns false, for at most 15 seconds. A screen still
// loading after that makes the run fail.
template <typename T> bool esperar(T *pantalla)
{
    return QTest::qWaitFor([pantalla] { return !pantalla->cargando(); }, 15000);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    applyAppTheme(app);
    UiSession::withoutAnimations();
    // With no argument the pictures go to the current directory. mkpath creates the folder, and
    // any missing parents, when needed.
    const QString carpeta = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(carpeta);

    auto server = servidor();
    if (!server->isRunning()) {
        std::fprintf(stderr, "%s\n", qPrintable(server->startError()));
        return 1;
    }
    entrar(*server);
    // One table in service, so both chips show.
    for (const TpvTable &mesa : await(TpvSpacesService().getTables())) {
        if (mesa.name == QLatin1String("3"))
            await(TpvSpacesService().updateTableStatus(mesa.id, TpvTableStatus::occupied));
    }

    bool bien = true;
    {
        Ventana ventana;
        ventana.ventana().resize(kTamano);
        auto *espacios = ventana.abrir(new TpvSpacesScreen);
        bien = esperar(espacios) && guardar(ventana.ventana(), carpeta, QStringLiteral("espacios"));
        // The second tab is picked on the screen that has already loaded, so "mesas" is grabbed
        // without waiting again.
        espacios->findChild<QTabBar *>(QStringLiteral("pestanas"))->setCurrentIndex(1);
        bien = bien && guardar(ventana.ventana(), carpeta, QStringLiteral("mesas"));
        // The editor opens on the first table that is free and has a nonzero capacity, and
        // emitting that card's pulsada signal plays the part of a tap. If no table qualifies,
        // nothing is emitted, the wait for an overlay below times out and the run fails.
        for (const TpvTable &mesa : espacios->mesas()) {
            if (!mesa.isOccupied() && mesa.capacity) {
                emit espacios->findChild<Tarjeta *>(QStringLiteral("mesa_%1").arg(mesa.id))->pulsada();
                break;
            }
        }
        // Any entry in Superposicion::abiertas() is taken to mean that the table editor is
        // showing.
        bien = bien && QTest::qWaitFor([] { return !Superposicion::abiertas().isEmpty(); }) &&
               guardar(ventana.ventana(), carpeta, QStringLiteral("editor-mesa"));
    }
    // Runs after each block, once that block's Ventana has gone out of scope and before the next
    // screen is built.
    UiSession::flushDeletes();
    {
        Ventana ventana;
        ventana.ventana().resize(kTamano);
        auto *lista = ventana.abrir(new TpvConfigScreen);
        bien = bien && esperar(lista) && guardar(ventana.ventana(), carpeta, QStringLiteral("tpv-lista"));
        // salon stays empty when no terminal is named "TPV Salón", and the editor is then opened
        // with an empty optional.
        std::optional<TpvTerminal> salon;
        for (const TpvTerminal &terminal : lista->terminales()) {
            if (terminal.name == QStringLiteral("TPV Salón"))
                salon = terminal;
        }
        auto *editor = ventana.abrir(new TpvEditorScreen(salon));
        bien = bien && esperar(editor) && guardar(ventana.ventana(), carpeta, QStringLiteral("tpv-editor"));
    }
    UiSession::flushDeletes();
    {
        Ventana ventana;
        ventana.ventana().resize(kTamano);
        auto *meseros = ventana.abrir(new WaitersScreen);
        bien = bien && esperar(meseros) && guardar(ventana.ventana(), carpeta, QStringLiteral("meseros"));
    }
    UiSession::flushDeletes();
    // Every later step is chained with &&, so the first failure skips the remaining grabs and the
    // exit code is 1.
    return bien ? 0 : 1;
}
