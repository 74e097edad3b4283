/*
 * Keeps one process-wide list of licence registrations. todas() calls every reader again on each
 * request, so texts are read only when asked for and never cached.
 */
#include "main/licencias.h"

namespace {
struct Registro
{
    QStringList paquetes;
    std::function<QString()> leer;
};

QList<Registro> &registros()
{
    static QList<Registro> list;
    return list;
}
} // namespace

void Licencias::registrar(QStringList paquetes, std::function<QString()> leerTexto)
{
    registros().append({std::move(paquetes), std::move(leerTexto)});
}

QList<Licencias::Entrada> Licencias::todas()
{
    QList<Entrada> list;
    for (const Registro &registro : registros())
        list.append({registro.paquetes, registro.leer()});
    return list;
}

void Licencias::olvidar()
{
    registros().clear();
}
