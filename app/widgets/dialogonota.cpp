/*
 * Builds the note editor, shows it through mostrarDialogo and returns the edited note. Quick-note
 * chips, when there are any, stay in step with the text in both directions. Any change to the text
 * runs `sincronizar`, which marks each chip whose text matches one comma part of the note,
 * ignoring case. A chip click rewrites the note to add or remove that part, and the rewrite fires
 * textChanged, which remarks the chips. Saving closes the dialog with the trimmed text as its
 * value.
 */
#include "widgets/dialogonota.h"

#include "theme/apptheme.h"
#include "widgets/boton.h"
#include "widgets/chip.h"
#include "widgets/piezashoja.h"
#include "widgets/superposicion.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The parts of a note: split at every comma, trimmed, blanks dropped.
QStringList partesNota(const QString &texto)
{
    // Example: " sin sal, ,Poco hecho " gives ["sin sal", "Poco hecho"]; the blank middle part is
    // dropped.
    QStringList partes;
    for (const QString &parte : texto.split(QLatin1Char(','))) {
        const QString limpia = parte.trimmed();
        if (!limpia.isEmpty())
            partes.append(limpia);
    }
    return partes;
}
} // namespace

QCoro::Task<std::optional<QString>> editarNota(QWidget *contexto, QString nombre, QString nota,
                                               QStringList rapidas)
{
    const QColor acento = QColor::fromRgba(AppColors::accent);
    auto *contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("dialogoNota"));
    auto *col = new QVBoxLayout(contenido);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(AppSpacing::rows);
    auto *campo = PiezasHoja::campoMultilinea(QStringLiteral("campoNota"),
                                              QStringLiteral("Ej. sin cebolla, para llevar, punto de sal..."),
                                              3, contenido);
    // Stays empty when there are no quick notes, so `sincronizar` then has nothing to mark.
    QList<Chip *> chips;
    if (!rapidas.isEmpty()) {
        auto *fila = new QHBoxLayout;
        fila->setSpacing(AppSpacing::small);
        for (int i = 0; i < rapidas.size(); ++i) {
            auto *chip = new Chip(rapidas.at(i), acento, contenido);
            chip->setObjectName(QStringLiteral("notaRapida_%1").arg(i));
            chip->setAlternable(false);
            fila->addWidget(chip);
            chips.append(chip);
        }
        fila->addStretch();
        col->addLayout(fila);
    }
    col->addWidget(campo);
    auto sincronizar = [campo, chips] {
        const QStringList partes = partesNota(campo->toPlainText());
        for (Chip *chip : chips)
            chip->setSeleccionado(partes.contains(chip->text(), Qt::CaseInsensitive));
    };
    QObject::connect(campo, &QPlainTextEdit::textChanged, contenido, sincronizar);
    for (Chip *chip : std::as_const(chips)) {
        QObject::connect(chip, &Chip::clicked, contenido, [campo, chip] {
            // The chip's state is read before the text is rewritten, because the rewrite calls
            // `sincronizar` and changes that state.
            const bool activar = !chip->seleccionado();
            QStringList partes = partesNota(campo->toPlainText());
            // Every part that matches the chip, ignoring case, is removed, so repeats collapse
            // into one. When the chip is switched on, its text is appended in the chip's own
            // spelling at the end.
            partes.removeIf([chip](const QString &parte) {
                return parte.compare(chip->text(), Qt::CaseInsensitive) == 0;
            });
            if (activar)
                partes.append(chip->text());
            // Rejoining rewrites the whole note in a normal form, for example "Sin sal,poco hecho"
            // becomes "Sin sal" when the "Poco hecho" chip is switched off. The rewrite fires
            // textChanged, which remarks the chips.
            campo->setPlainText(partes.join(QStringLiteral(", ")));
            campo->moveCursor(QTextCursor::End);
        });
    }
    // The starting note is set only after the handlers are connected, and `sincronizar` runs again
    // so the chips match it from the start.
    campo->setPlainText(nota);
    sincronizar();
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    auto *cancelar = new Boton(QStringLiteral("Cancelar"), Boton::Variante::texto, contenido);
    cancelar->setObjectName(QStringLiteral("cancelarNota"));
    auto *guardar = new Boton(QStringLiteral("Guardar"), Boton::Variante::accion, contenido);
    guardar->setObjectName(QStringLiteral("guardarNota"));
    botones->addWidget(cancelar);
    botones->addWidget(guardar);
    col->addLayout(botones);
    QObject::connect(cancelar, &QPushButton::clicked, contenido,
                     [contenido] { Superposicion::cerrarCon(contenido); });
    // A blank note is still a valid QVariant, so it comes back as an empty string and not as a
    // cancel.
    QObject::connect(guardar, &QPushButton::clicked, contenido, [contenido, campo] {
        Superposicion::cerrarCon(contenido, campo->toPlainText().trimmed());
    });
    // The field gets focus only when there are no chips, and the call is deferred until the dialog
    // is shown.
    if (rapidas.isEmpty())
        QTimer::singleShot(0, campo, [campo] { campo->setFocus(); });

    OpcionesDialogo opciones;
    opciones.titulo = QStringLiteral("Nota para \"") + nombre + QStringLiteral("\"");
    const QVariant valor = co_await mostrarDialogo(contexto, contenido, opciones);
    // An invalid value means the dialog was cancelled or dismissed.
    if (!valor.isValid())
        co_return std::nullopt;
    co_return valor.toString();
}
