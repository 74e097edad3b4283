/*
 * Loads data/app.so from the program's folder, resolves its entry point and calls it with the
 * window and the arguments as C strings; on failure it returns a message.
 */
#include "modulohost.h"

#include "main/modulo.h"

#include <QDir>
#include <QLibrary>

QString arrancarModulo(QWidget *ventana, const QString &carpetaPrograma,
                       const std::vector<std::string> &argumentos)
{
    const QString modulePath = QDir(carpetaPrograma).filePath(QStringLiteral("data/app.so"));
    QLibrary module(modulePath);
    if (!module.load())
        return QStringLiteral("no se pudo cargar %1: %2").arg(modulePath, module.errorString());
    const auto entry = reinterpret_cast<VezozuviAppEntry>(module.resolve(VEZOZUVI_APP_ENTRY));
    if (!entry)
        return QStringLiteral("%1 no tiene la entrada %2").arg(modulePath, QLatin1String(VEZOZUVI_APP_ENTRY));

    // The pointers borrow `argumentos`' storage, so they remain valid only for the call below.
    std::vector<const char *> pointers;
    for (const std::string &argument : argumentos)
        pointers.push_back(argument.c_str());
    // Any nonzero return from the entry counts as a failed start.
    if (entry(ventana, static_cast<int>(pointers.size()), pointers.data()) != 0)
        return QStringLiteral("la aplicación no se pudo iniciar");
    return {};
}
