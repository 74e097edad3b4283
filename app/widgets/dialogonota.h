#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// The dialog "Nota para "<nombre>"" ("dialogoNota"): the note in "campoNota", the family's quick
// notes as chips ("notaRapida_<i>") that add or take their text from the comma-separated note,
// "guardarNota" and "cancelarNota". Completes with the note trimmed (blank: no note), none when
// cancelled.
QCoro::Task<std::optional<QString>> editarNota(QWidget *contexto, QString nombre, QString nota,
                                               QStringList rapidas);
