// capturas-login: draws the login screen as the application shows it (the root
// object inside the desktop's 90 % view, an empty credential store) and saves
// it at 1366 x 820 and 800 x 1280 pixels.
//
//   QT_QPA_PLATFORM=offscreen build/test/tools/screenshots/capturas-login docs/screenshots
#include "main/escalaescritorio.h"
#include "main/rootgate.h"
#include "main/rozezezodozerizu.h"
#include "screens/loginscreen.h"
#include "services/securestore.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <memory>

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
    auto *root = new RozezezoDozerIzu;
    EscalaEscritorioVista window(root);
    window.resize(width, height);
    window.show();
    for (int i = 0; i < 100 && !(root->gate() && qobject_cast<LoginScreen *>(root->gate()->actual())); ++i)
        wait(20);
    // The entrance effects end within a second.
    wait(1200);
    const QImage shot = window.grab().toImage();
    const QString file = QDir(folder).filePath(QStringLiteral("login-%1x%2.png").arg(width).arg(height));
    if (!shot.save(file))
        return false;
    std::printf("%s\n", qPrintable(file));
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);
    return capture(folder, 1366, 820) && capture(folder, 800, 1280) ? 0 : 1;
}
