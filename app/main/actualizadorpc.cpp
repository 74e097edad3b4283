#include "main/actualizadorpc.h"

void ActualizadorPc::iniciar(Navigator *) {}
