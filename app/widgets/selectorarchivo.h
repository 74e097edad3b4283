#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QFileDialog;
class QWidget;

// Picking a file from the desktop. The application's screens are drawn inside the
// desktop's scaled view; a file dialog there would be drawn, and take its input, at
// that scale as a part of the scene. The dialog is a real window of its own instead,
// over the application's window.
namespace SelectorArchivo {
// Loads Qt's own Spanish texts for its dialogs (buttons, columns, the file picker)
// once; without them those dialogs speak English.
void instalarTraduccionesQt();
// The real top-level window that shows `contexto`: outside any scaled view.
QWidget *ventanaReal(const QWidget *contexto);
// A picture the back office accepts (PNG, JPEG, WebP), starting in the user's
// Pictures folder; none when the user closes the dialog. The dialog is found as
// "selectorImagen" among the top-level widgets while it is open.
QCoro::Task<std::optional<QString>> elegirImagen(QWidget *contexto);
} // namespace SelectorArchivo
