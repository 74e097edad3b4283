#pragma once

#include <QString>

#include <string>
#include <vector>

class QWidget;

// Loads the application module (data/app.so in `carpetaPrograma`) and starts it
// inside `ventana` with `argumentos`. Empty when it started; otherwise why not.
// The module stays loaded for the rest of the process.
QString arrancarModulo(QWidget *ventana, const QString &carpetaPrograma,
                       const std::vector<std::string> &argumentos);
