#pragma once

class QWidget;

// The one exported entry of the application module (data/app.so). The host
// resolves it by name and calls it once, after creating QApplication and the
// hidden top-level window. Returns 0 when the application is running in the
// window, non-zero when it could not be started.
#define VEZOZUVI_APP_ENTRY "vezozuvi_app_main"
using VezozuviAppEntry = int (*)(QWidget *window, int argc, const char *const *argv);
