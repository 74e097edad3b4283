// capturas-informes: draws the three tabs of the reports screen over the demo bar's
// weeks of sales and its date-range dialog, in a wide and a narrow window, and saves them
// in the folder given.
//
//   xvfb-run -a build/test/tools/screenshots/capturas-informes docs/screenshots
#include "../../tests/data/datatest.h"

#include "screens/reportsscreen.h"
#include "theme/apptheme.h"
#include "widgets/chip.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <cstdio>

namespace {

bool guardar(QWidget &pantalla, const QString &carpeta, const QString &nombre)
{
    // Whatever was still being laid out is settled first.
    QTest::qWait(300);
    const QString archivo = QDir(carpeta).filePath(
        QStringLiteral("%1-%2x%3.png").arg(nombre).arg(pantalla.width()).arg(pantalla.height()));
    if (!pantalla.grab().toImage().save(archivo))
        return false;
    std::printf("%s\n", qPrintable(archivo));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    applyAppTheme(app);
    const QString carpeta = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(carpeta);

    DataTestSession sesion;
    QString error;
    if (!sesion.start(QStringLiteral("capturas-informes"), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    sesion.freshRun();

    bool bien = true;
    const QStringList pestanas{QStringLiteral("ventas"), QStringLiteral("productos"),
                               QStringLiteral("familias")};
    for (const QSize &tamano : {QSize(1366, 820), QSize(800, 1280)}) {
        ReportsScreen pantalla;
        pantalla.resize(tamano);
        pantalla.show();
        bien = bien && QTest::qWaitFor([&pantalla] { return !pantalla.cargando(); }, 30000);
        // The demo's weeks end yesterday: the last thirty days show them.
        QTest::mouseClick(pantalla.findChild<Chip *>(QStringLiteral("periodo_mes30")), Qt::LeftButton);
        bien = bien && QTest::qWaitFor([&pantalla] { return !pantalla.cargando(); }, 30000);
        for (int i = 0; i < pestanas.size(); ++i) {
            pantalla.findChild<QTabBar *>(QStringLiteral("pestanas"))->setCurrentIndex(i);
            bien = bien && guardar(pantalla, carpeta, QStringLiteral("informes-") + pestanas.at(i));
        }
        // The date-range dialog over the dimmed screen.
        QTest::mouseClick(pantalla.findChild<Chip *>(QStringLiteral("fechas")), Qt::LeftButton);
        bien = bien && QTest::qWaitFor(
                           [&pantalla] {
                               const auto *dialogo =
                                   pantalla.findChild<QWidget *>(QStringLiteral("dialogoFechas"));
                               return dialogo && dialogo->isVisible();
                           },
                           5000);
        bien = bien && guardar(pantalla, carpeta, QStringLiteral("informes-fechas"));
        if (auto *cancelar = pantalla.findChild<QPushButton *>(QStringLiteral("cancelar")))
            cancelar->click();
    }
    return bien ? 0 : 1;
}
