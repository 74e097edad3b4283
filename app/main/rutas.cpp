#include "main/rutas.h"

#include "screens/homeplaceholderscreen.h"
#include "screens/loginscreen.h"

QWidget *Rutas::crearLogin()
{
    return new LoginScreen;
}

QWidget *Rutas::crearInicio()
{
    return new HomePlaceholderScreen;
}
