// capturas-caja: draws the table order screen (normal and editing), the two split-bill
// sheets and the cash register screen against a demo duzorodo-server and saves them.
//
//   QT_QPA_PLATFORM=offscreen build/test/tools/screenshots/capturas-caja docs/screenshots

#include "pantallatest.h"

#include "screens/cashregisterscreen.h"
#include "screens/tableorderscreen.h"
#include "widgets/boton.h"
#include "widgets/divisioncuenta.h"
#include "widgets/tarjeta.h"

#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

namespace {
// Runs a local event loop for ms, so server replies, timers and repaints keep being processed
// while this code waits.
void esperar(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Polls every 20 ms, ms/20 times (500 with the default 10000), then checks once more. It returns
// whether the condition held in time.
template <typename F> bool hasta(F condicion, int ms = 10000)
{
    for (int i = 0; i < ms / 20; ++i) {
        if (condicion())
            return true;
        esperar(20);
    }
    return condicion();
}

bool guardar(QWidget *ventana, const QString &carpeta, const QString &nombre)
{
    // The 400 ms wait lets layout and fades settle before the grab. The saved path is printed only
    // on success.
    esperar(400);
    const QString archivo = QDir(carpeta).filePath(nombre + QStringLiteral(".png"));
    if (!ventana->grab().save(archivo))
        return false;
    std::printf("%s\n", qPrintable(archivo));
    return true;
}

// Adds a batch of lines to the table's open order through the server API. The reply is not
// inspected.
void ronda(PantallaTest &t, qint64 mesa, const QJsonArray &lineas)
{
    t.llamar("POST", QStringLiteral("/api/tpv/tables/%1/order/lines").arg(mesa),
             QJsonDocument(QJsonObject{{QStringLiteral("lines"), lineas}}));
}

// Looks up productId by product name through t.producto and fixes VAT at 10. "note" is included
// only when non-empty.
QJsonObject linea(PantallaTest &t, const QString &nombre, int cantidad, double precio,
                  const QString &nota = {})
{
    QJsonObject json{{QStringLiteral("description"), nombre},
                     {QStringLiteral("productId"), t.producto(nombre)},
                     {QStringLiteral("quantity"), cantidad},
                     {QStringLiteral("unitPrice"), precio},
                     {QStringLiteral("vatRate"), 10}};
    if (!nota.isEmpty())
        json.insert(QStringLiteral("note"), nota);
    return json;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Pictures go to the first argument, or the current folder when none is given. mkpath creates
    // the folder if it is missing.
    const QString carpeta = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(carpeta);
    PantallaTest t;
    QString error;
    if (!t.iniciar(QStringLiteral("caja-capturas"), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    t.nuevaSesion();
    t.ventana->resize(1366, 820);

    // Both rounds are posted before the screen is pushed, so it loads the five lines in one go.
    // Line indices 0, 1 and 3 are used below.
    const qint64 mesa = t.mesa(QStringLiteral("4"));
    ronda(t, mesa,
          {linea(t, QStringLiteral("Caña"), 3, 2.0), linea(t, QStringLiteral("Patatas bravas"), 1, 5.0),
           linea(t, QStringLiteral("Croquetas caseras (6 uds.)"), 2, 6.82, QStringLiteral("sin gluten"))});
    ronda(t, mesa,
          {linea(t, QStringLiteral("Café con leche"), 2, 1.45),
           linea(t, QStringLiteral("Tarta de queso"), 1, 5.0)});

    auto *pantalla = new TableOrderScreen(mesa, QStringLiteral("4"));
    t.navegador->push(pantalla);
    // ok && ... means that after the first failure, later pictures are not saved, while the UI
    // steps still run.
    bool ok = hasta([pantalla] { return !pantalla->cargando(); }) &&
              guardar(t.ventana.get(), carpeta, QStringLiteral("table-order"));

    // Enters edit mode, adds to the first line and removes the second through buttons named by
    // line id. After the capture it leaves edit mode through cancelarEdicion, before charging.
    pantalla->findChild<QToolButton *>(QStringLiteral("modificar"))->click();
    const auto &lineas = pantalla->pedido()->lines;
    pantalla->findChild<QToolButton *>(QStringLiteral("masLinea_%1").arg(lineas.at(0).id))->click();
    pantalla->findChild<QToolButton *>(QStringLiteral("quitarLinea_%1").arg(lineas.at(1).id))->click();
    ok = ok && guardar(t.ventana.get(), carpeta, QStringLiteral("table-order-editing"));
    pantalla->findChild<Boton *>(QStringLiteral("cancelarEdicion"))->click();

    pantalla->findChild<Boton *>(QStringLiteral("cobrar"))->click();
    ok = ok && hasta([] { return !Superposicion::abiertas().isEmpty(); }) &&
         guardar(t.ventana.get(), carpeta, QStringLiteral("split-whole-or-part"));
    // pulsada is emitted directly on the card. If the card is missing, nothing opens and the wait
    // for SeleccionLineas below fails.
    if (auto *parte = t.ventana->findChild<Tarjeta *>(QStringLiteral("elegirArticulos")))
        emit parte->pulsada();
    SeleccionLineas *seleccion = nullptr;
    // The widget is assigned inside the condition so that it can be used once the wait succeeds.
    ok = ok && hasta([&] { return (seleccion = t.ventana->findChild<SeleccionLineas *>()) != nullptr; });
    if (seleccion) {
        // Passes 2 for the lines at index 0 and index 3, so the sheet shows a partial selection.
        seleccion->poner(lineas.at(0).id, 2);
        seleccion->poner(lineas.at(3).id, 2);
    }
    ok = ok && guardar(t.ventana.get(), carpeta, QStringLiteral("split-lines"));
    // All overlays are closed, with time left for them to go, before the cash screen is pushed.
    for (Superposicion *capa : Superposicion::abiertas())
        capa->cerrar();
    esperar(400);

    // The cash of "TPV Barra": an earlier close with a difference, and the day's session open.
    const qint64 tpv = TpvTerminalService::instance().currentTerminalId().value_or(0);
    // Adds terminalId to every body, so each cash-session call applies to that terminal.
    const auto caja = [&](const char *ruta, const QJsonObject &cuerpo) {
        QJsonObject conTpv = cuerpo;
        conTpv.insert(QStringLiteral("terminalId"), tpv);
        t.llamar("POST", QStringLiteral("/api/tpv/cash-sessions/") + QLatin1String(ruta),
                 QJsonDocument(conTpv));
    };
    // Opening with 150 and counting 146.5 at close leaves an earlier close with a difference of
    // 3.5. The reopen with 146.5 gives the open session that the screen waits for.
    caja("open", {{QStringLiteral("openingCash"), 150}, {QStringLiteral("openingNotes"), QString()}});
    caja("close", {{QStringLiteral("countedCash"), 146.5}, {QStringLiteral("closingNotes"), QString()}});
    caja("open", {{QStringLiteral("openingCash"), 146.5}, {QStringLiteral("openingNotes"), QString()}});
    auto *cajaPantalla = new CashRegisterScreen;
    t.navegador->push(cajaPantalla);
    // Both loading and sesionAbierta must hold, so the picture shows the open session and not a
    // loading state.
    ok = ok && hasta([cajaPantalla] { return !cajaPantalla->cargando() && cajaPantalla->sesionAbierta(); }) &&
         guardar(t.ventana.get(), carpeta, QStringLiteral("cash-register"));
    t.terminar();
    return ok ? 0 : 1;
}
