// capturas-comandera: draws the order-taking screen as a waiter sees it, logged in to a
// duzorodo-server with the demo bar (the products tab with the cart on a wide window,
// the tables tab, the mix sheet, the menu of further options, the narrow tabs), and saves
// the pictures in the folder given, at the desktop's 90 % drawing. It checks what it
// draws too, and fails when a picture does not show what it should: in the narrow window
// the product grid spans the window's width and the cart has no column of its own; the
// menu lies whole inside the window. ctest runs it as capturas_comandera.
//
//   QT_QPA_PLATFORM=offscreen build/test/tools/screenshots/capturas-comandera docs/screenshots
#include "pantallatest.h"

#include "screens/comanderascreen.h"
#include "widgets/barradestinos.h"
#include "widgets/campotexto.h"
#include "widgets/productogrid.h"
#include "widgets/tarjeta.h"

#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QToolButton>

#include <cmath>
#include <cstdio>

namespace {
// Windows are sized at output size / 0.9 and the grab is scaled to the output size, so 1366x820
// pixels uses a 1518x911 window.
constexpr double kFactor = 0.9;

// Says what a picture got wrong; false when it did.
bool comprobar(bool bien, const QString &que)
{
    // Returns its input unchanged, so checks can be chained with &&. The reason is printed only
    // when the check fails.
    if (!bien)
        std::fprintf(stderr, "capturas-comandera: %s\n", qPrintable(que));
    return bien;
}

// `menu`, when given, is a window of its own over `ventana`: it is drawn in where it lies.
bool guardar(QWidget *ventana, const QString &carpeta, const QString &nombre, QSize pixeles,
             QWidget *menu = nullptr)
{
    QTest::qWait(400);
    QImage entera = ventana->grab().toImage();
    // The menu is a top-level window that ventana->grab() does not include, so it is painted at
    // its global position mapped into window coordinates.
    if (menu && menu->isVisible()) {
        QPainter pintor(&entera);
        pintor.drawPixmap(ventana->mapFromGlobal(menu->pos()), menu->grab());
    }
    // The aspect ratio is ignored because logico rounds each side separately, and the ratios
    // differ only by that rounding.
    const QImage imagen = entera.scaled(pixeles, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QString archivo = QDir(carpeta).filePath(
        QStringLiteral("comandera-%1-%2x%3.png").arg(nombre).arg(pixeles.width()).arg(pixeles.height()));
    if (!imagen.save(archivo))
        return false;
    std::printf("%s\n", qPrintable(archivo));
    return true;
}

QSize logico(QSize pixeles)
{
    // Rounds each side to the nearest integer: 800x1280 gives 889x1422.
    return {static_cast<int>(std::lround(pixeles.width() / kFactor)),
            static_cast<int>(std::lround(pixeles.height() / kFactor))};
}

ComanderaScreen *abrir(PantallaTest &t)
{
    // The spies are made before the push, so signals emitted while the screen loads are still
    // recorded.
    auto *pantalla = new ComanderaScreen;
    QSignalSpy catalogo(pantalla, &ComanderaScreen::catalogoCargado);
    QSignalSpy caja(pantalla, &ComanderaScreen::cajaComprobada);
    // Runs the task returned by push without waiting on its result.
    QCoro::connect(t.navegador->push(pantalla), t.navegador, [](const QVariant &) {});
    // Each wait gives up after 10 s and the screen is returned anyway. Any missing data only shows
    // in the pictures and checks that follow.
    catalogo.wait(10000);
    if (caja.isEmpty())
        caja.wait(10000);
    return pantalla;
}

void tocar(ComanderaScreen *pantalla, qint64 id, const QString &nombre)
{
    // The search text filters the grid so the product's tile is present. The click lands at its
    // horizontal centre, 20 px below its top, and the search is then cleared so the next tap
    // starts from the full grid.
    auto *buscar = pantalla->findChild<CampoTexto *>(QStringLiteral("buscar"));
    buscar->edit()->setText(nombre);
    const QRect rect = pantalla->grid()->rectProducto(id);
    QTest::mouseClick(pantalla->grid()->viewport(), Qt::LeftButton, {},
                      QPoint(rect.center().x(), rect.top() + 20));
    QTest::qWait(50);
    buscar->edit()->clear();
}

// A cart with a mix and a note on table 1, the tables tab showing table 2 occupied.
void llenar(PantallaTest &t, ComanderaScreen *pantalla)
{
    // Four Caña on table 2 through the API make it show as occupied on the tables tab.
    t.llamar("POST", QStringLiteral("/api/tpv/tables/%1/order/lines").arg(t.mesa(QStringLiteral("2"))),
             QJsonDocument(
                 QJsonObject{{QStringLiteral("lines"),
                              QJsonArray{QJsonObject{{QStringLiteral("description"), QStringLiteral("Caña")},
                                                     {QStringLiteral("productId"), 1},
                                                     {QStringLiteral("quantity"), 4},
                                                     {QStringLiteral("unitPrice"), 2.0},
                                                     {QStringLiteral("vatRate"), 10}}}}}));
    // Table 1's tile is clicked on the tables tab to pick it for the cart. If the tile is not
    // found, the click is skipped.
    pantalla->findChild<BarraDestinos *>(QStringLiteral("destinos"))->elegido(ComanderaScreen::mesas);
    QTest::qWait(500);
    if (auto *tile =
            pantalla->findChild<QWidget *>(QStringLiteral("mesa_%1").arg(t.mesa(QStringLiteral("1")))))
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(30, 20));
    tocar(pantalla, 1, QStringLiteral("Caña"));
    tocar(pantalla, 1, QStringLiteral("Caña"));
    tocar(pantalla, 34, QStringLiteral("Patatas bravas"));
    // Registered before tapping Ginebra, so the overlay that the tap opens is answered by pressing
    // the card "mezcla_18".
    Superposicion::responderSiguiente([](Superposicion *capa) {
        capa->findChild<Tarjeta *>(QStringLiteral("mezcla_18"))->pulsada();
        return QVariant();
    });
    tocar(pantalla, 62, QStringLiteral("Ginebra"));
    QTest::qWait(300);
    Superposicion::responderSiguiente(QStringLiteral("sin picante, para compartir"));
    if (auto *nota = pantalla->findChild<QAbstractButton *>(QStringLiteral("notaLinea_34")))
        nota->click();
    QTest::qWait(500);
}
// Opens "Más opciones", checks that the menu lies whole inside the window, and saves it.
bool abrirMenu(PantallaTest &t, ComanderaScreen *pantalla, const QString &carpeta, QSize pixeles,
               const QString &nombre = QStringLiteral("menu"))
{
    auto *boton = pantalla->findChild<QToolButton *>(QStringLiteral("masOpciones"));
    auto *menu = pantalla->findChild<QMenu *>(QStringLiteral("menuComandera"));
    boton->click();
    QTest::qWait(300);
    // The window's rectangle in global coordinates is compared with the menu's geometry. The
    // message reports the menu's position relative to the window.
    const QRect ventana(t.ventana->mapToGlobal(QPoint(0, 0)), t.ventana->size());
    bool bien = comprobar(menu->isVisible() && ventana.contains(menu->geometry()),
                          QStringLiteral("the menu (%1,%2 %3x%4) is not whole inside the %5x%6 window")
                              .arg(menu->x() - ventana.x())
                              .arg(menu->y() - ventana.y())
                              .arg(menu->width())
                              .arg(menu->height())
                              .arg(ventana.width())
                              .arg(ventana.height()));
    // guardar runs before && bien, so the picture is saved even when the check failed.
    bien = guardar(t.ventana.get(), carpeta, nombre, pixeles, menu) && bien;
    menu->hide();
    return bien;
}
} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is chosen only when none is set, and before QApplication is created,
    // which is the point where it is read.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString carpeta = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(carpeta);
    PantallaTest t;
    QString error;
    if (!t.iniciar(QStringLiteral("comandera-capturas"), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // A cash session is opened on terminal 1 before any screen, so the screen's cash check has a
    // session to find.
    t.llamar("POST", QStringLiteral("/api/tpv/cash-sessions/open"),
             QJsonDocument(QJsonObject{{QStringLiteral("openingCash"), 100},
                                       {QStringLiteral("openingNotes"), QString()},
                                       {QStringLiteral("terminalId"), 1}}));
    bool bien = true;
    {
        // Wide layout at 1366x820 output pixels: the products tab with the cart, the tables tab,
        // the mix sheet and the menu.
        const QSize pixeles(1366, 820);
        t.nuevaSesion();
        t.ventana->resize(logico(pixeles));
        ComanderaScreen *pantalla = abrir(t);
        llenar(t, pantalla);
        bien = guardar(t.ventana.get(), carpeta, QStringLiteral("productos"), pixeles) && bien;
        pantalla->findChild<BarraDestinos *>(QStringLiteral("destinos"))->elegido(ComanderaScreen::mesas);
        QTest::qWait(800);
        bien = guardar(t.ventana.get(), carpeta, QStringLiteral("mesas"), pixeles) && bien;
        // Ginebra is tapped with no answer registered this time, so the mix sheet stays open for
        // its picture.
        pantalla->findChild<BarraDestinos *>(QStringLiteral("destinos"))->elegido(ComanderaScreen::productos);
        auto *buscar = pantalla->findChild<CampoTexto *>(QStringLiteral("buscar"));
        buscar->edit()->setText(QStringLiteral("Ginebra"));
        const QRect rect = pantalla->grid()->rectProducto(62);
        QTest::mouseClick(pantalla->grid()->viewport(), Qt::LeftButton, {},
                          QPoint(rect.center().x(), rect.top() + 20));
        QTest::qWait(800);
        bien = guardar(t.ventana.get(), carpeta, QStringLiteral("mezcla"), pixeles) && bien;
        // The sheet is closed and given time to go, so the menu picture shows no overlay.
        for (Superposicion *capa : Superposicion::abiertas())
            capa->cerrar();
        QTest::qWait(400);
        bien = abrirMenu(t, pantalla, carpeta, pixeles) && bien;
        // Ends this session so the narrow block starts a fresh one with its own window size.
        t.terminar();
    }
    {
        // Narrow layout: 800x1280 pixels, so the window is 889x1422 logical.
        const QSize pixeles(800, 1280);
        t.nuevaSesion();
        t.ventana->resize(logico(pixeles));
        ComanderaScreen *pantalla = abrir(t);
        llenar(t, pantalla);
        auto *destinos = pantalla->findChild<BarraDestinos *>(QStringLiteral("destinos"));
        destinos->elegido(ComanderaScreen::productos);
        QTest::qWait(200);
        const QWidget *grid = pantalla->findChild<QWidget *>(QStringLiteral("gridProductos"));
        const QWidget *lado = pantalla->findChild<QWidget *>(QStringLiteral("ladoCarrito"));
        // The grid counts as full width when it is within 40 px of the screen's width, which
        // leaves room for margins.
        bien = comprobar(grid->isVisible() && grid->width() >= pantalla->width() - 40,
                         QStringLiteral("the narrow product grid is %1 wide in a %2 window")
                             .arg(grid->width())
                             .arg(pantalla->width())) &&
               bien;
        bien = comprobar(!lado->isVisible(), QStringLiteral("the narrow window shows a cart column")) && bien;
        bien = guardar(t.ventana.get(), carpeta, QStringLiteral("estrecha-productos"), pixeles) && bien;
        // No extra wait is needed here because guardar waits 400 ms itself.
        destinos->elegido(ComanderaScreen::carrito);
        bien = guardar(t.ventana.get(), carpeta, QStringLiteral("estrecha-carrito"), pixeles) && bien;
        destinos->elegido(ComanderaScreen::mesas);
        QTest::qWait(800);
        bien = guardar(t.ventana.get(), carpeta, QStringLiteral("estrecha-mesas"), pixeles) && bien;
        bien = abrirMenu(t, pantalla, carpeta, pixeles, QStringLiteral("menu-estrecha")) && bien;
        t.terminar();
    }
    // Every picture and check has run by now, and any single failure gives exit status 1.
    return bien ? 0 : 1;
}
