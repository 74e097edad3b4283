// ui-capturas: draws the login screen as the application shows it (the root
// object with the desktop's 90 % drawing, an empty credential store) and saves
// it at 1366 x 820 and 800 x 1280 pixels.
//
//   QT_QPA_PLATFORM=offscreen build/test/tests/ui/ui-capturas docs/screenshots
#include "escala.h"
#include "main/rootgate.h"
#include "main/rozezezodozerizu.h"
#include "screens/loginscreen.h"
#include "services/securestore.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool capture(const QString &folder, int width, int height)
{
    SecureStore::setShared(std::make_shared<MemoryStore>());
    RozezezoDozerIzu root;
    root.resize(static_cast<int>(std::lround(width / kFactorEscritorio)),
                static_cast<int>(std::lround(height / kFactorEscritorio)));
    root.show();
    for (int i = 0; i < 100 && !(root.gate() && qobject_cast<LoginScreen *>(root.gate()->actual())); ++i)
        wait(20);
    // The entrance effects end within a second.
    wait(1200);
    // Drawn at ratio 1 and scaled to the window's pixels, as the host draws on such a screen.
    const QImage shot =
        root.grab().toImage().scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QString file = QDir(folder).filePath(QStringLiteral("login-%1x%2.png").arg(width).arg(height));
    if (!shot.save(file))
        return false;
    std::printf("%s\n", qPrintable(file));
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_SCALE_FACTOR",
            QByteArray::fromStdString(factorEscalaConEscritorio(qgetenv("QT_SCALE_FACTOR").toStdString())));
    QApplication app(argc, argv);
    std::vector<double> ratios;
    for (const QScreen *screen : QGuiApplication::screens())
        ratios.push_back(screen->devicePixelRatio());
    if (necesitaDibujoReducido(ratios))
        qputenv("QT_WIDGETS_HIGHDPI_DOWNSCALE", "1");
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);
    return capture(folder, 1366, 820) && capture(folder, 800, 1280) ? 0 : 1;
}
