#pragma once

#include <QString>
#include <QVariant>

class QPlainTextEdit;
class QWidget;
class Tarjeta;

// Pieces the order-taking sheets share.
namespace PiezasHoja {
// A row of a sheet's list named `nombre`: the whole row is one tap target closing the sheet
// with `valor`.
Tarjeta *fila(const QString &nombre, QWidget *parent, const QVariant &valor);
// A text box of `lineas` lines named `nombre` that keeps at most 200 characters, as the back
// office does for notes; Tab leaves it.
QPlainTextEdit *campoMultilinea(const QString &nombre, const QString &hint, int lineas, QWidget *parent);
} // namespace PiezasHoja
