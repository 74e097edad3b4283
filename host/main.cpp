// vuvidere_roziv: the window host. It creates the application and its one
// window, loads the application module from data/ next to the executable, hands
// it the window and the arguments, and runs the event loop. All logic lives in
// the module.

#include "escala.h"
#include "hostwindow.h"
#include "main/modulo.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QScreen>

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
    // Everything is drawn at 90 %: Qt reads the factor once, when the application starts.
    qputenv("QT_SCALE_FACTOR",
            QByteArray::fromStdString(factorEscalaConEscritorio(qgetenv("QT_SCALE_FACTOR").toStdString())));
    QApplication app(argc, argv);
    if (!qEnvironmentVariableIsSet("QT_WIDGETS_HIGHDPI_DOWNSCALE")) {
        std::vector<double> ratios;
        for (const QScreen *screen : QGuiApplication::screens())
            ratios.push_back(screen->devicePixelRatio());
        if (necesitaDibujoReducido(ratios))
            qputenv("QT_WIDGETS_HIGHDPI_DOWNSCALE", "1");
    }

    HostWindow window;
    if (!window.winId())
        return fail(QStringLiteral("no se pudo crear la ventana"));

    const QString modulePath =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app.so"));
    QLibrary module(modulePath);
    if (!module.load())
        return fail(QStringLiteral("no se pudo cargar %1: %2").arg(modulePath, module.errorString()));
    const auto entry = reinterpret_cast<VezozuviAppEntry>(module.resolve(VEZOZUVI_APP_ENTRY));
    if (!entry)
        return fail(
            QStringLiteral("%1 no tiene la entrada %2").arg(modulePath, QLatin1String(VEZOZUVI_APP_ENTRY)));

    const std::vector<std::string> arguments = moduleArguments(argc, argv);
    std::vector<const char *> pointers;
    for (const std::string &argument : arguments)
        pointers.push_back(argument.c_str());
    if (entry(&window, static_cast<int>(pointers.size()), pointers.data()) != 0)
        return fail(QStringLiteral("la aplicación no se pudo iniciar"));

    window.mostrarTrasPrimerFotograma();
    return app.exec();
}
