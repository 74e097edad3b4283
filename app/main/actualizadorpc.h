#pragma once

class Navigator;

// Start of the desktop updater. It checks for nothing yet: the start-up calls it
// in its place so that the updater only has to fill it in.
class ActualizadorPc
{
public:
    static void iniciar(Navigator *navigatorKey);
};
