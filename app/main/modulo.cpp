#include "main/modulo.h"

#include "main/entrada.h"

#include <QStringList>
#include <QtGlobal>

#include <cstdio>
#include <exception>

extern "C" Q_DECL_EXPORT int vezozuvi_app_main(QWidget *window, int argc, const char *const *argv)
{
    // Fails the build if this signature stops matching VezozuviAppEntry, the type the host uses to
    // call it.
    static_assert(std::is_same_v<decltype(&vezozuvi_app_main), VezozuviAppEntry>);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromUtf8(argv[i]));
    // Both a false start and a std::exception end as 1. The exception's message goes to stderr.
    try {
        return Entrada::iniciar(window, arguments) ? 0 : 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "vezozuvi: no se pudo iniciar la aplicación: %s\n", error.what());
        return 1;
    }
}
