#pragma once

#include "flows/printerchoice.h"

class QWidget;

// The sheet that asks which printer prints a document ("Imprimir ticket en..."), for the flows
// that need a person to choose. Asks nothing once `contexto` is gone.
PrinterAsk preguntaImpresora(QWidget *contexto);
