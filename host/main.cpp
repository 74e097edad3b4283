// vuvidere_roziv: the window host. It creates the application and its one
// window, loads the application module from data/ next to the executable, hands
// it the window and the arguments, and runs the event loop. All logic lives in
// the module.

#include "hostwindow.h"
#include "modulohost.h"

#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>

#ifdef Q_OS_WIN
#include "win32/win32host.h"
#endif

namespace {
int fail(const QString &message)
{
    std::fprintf(stderr, "vuvidere_roziv: %s\n", message.toLocal8Bit().constData());
    return 1;
}

std::vector<std::string> moduleArguments(int argc, char **argv)
{
#ifdef Q_OS_WIN
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return win32host::commandLineArguments();
#else
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
#endif
}
} // namespace

int main(int argc, char **argv)
{
#ifdef Q_OS_WIN
    win32host::attachConsole();
    win32host::ComApartment com;
#endif
    // The desktop's own scale stays Qt's; the module draws at 90 % of it.
    QApplication app(argc, argv);

    HostWindow window;
    if (!window.winId())
        return fail(QStringLiteral("no se pudo crear la ventana"));

    const QString error =
        arrancarModulo(&window, QCoreApplication::applicationDirPath(), moduleArguments(argc, argv));
    if (!error.isEmpty())
        return fail(error);

    window.mostrarTrasPrimerFotograma();
    return app.exec();
}
