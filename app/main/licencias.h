#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Licences of the software shipped with the application, for the "about" view.
// Texts are read only when the list is first asked for.
class Licencias
{
public:
    struct Entrada
    {
        QStringList paquetes;
        QString texto;
    };

    static void registrar(QStringList paquetes, std::function<QString()> leerTexto);
    static QList<Entrada> todas();
    // Forgets every registration (tests).
    static void olvidar();
};
