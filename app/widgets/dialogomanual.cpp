/*
 * Builds the "Producto manual" form, shows it through mostrarDialogo and completes with the
 * product the user entered. The chosen VAT rate is one shared integer that every chip handler
 * writes and that `leer` reads. `leer` snapshots all four fields into a ManualProductInput, and
 * `validar` and the add handler both judge that snapshot with OrderTaking::manualProblem. The add
 * handler keeps the snapshot in the shared `resultado` before closing the dialog, and the
 * coroutine returns it only when the dialog closed with a valid value.
 */
#include "widgets/dialogomanual.h"

#include "theme/apptheme.h"
#include "widgets/boton.h"
#include "widgets/campotexto.h"
#include "widgets/chip.h"
#include "widgets/etiqueta.h"
#include "widgets/piezashoja.h"
#include "widgets/superposicion.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

QCoro::Task<std::optional<ManualProductInput>> pedirProductoManual(QWidget *contexto)
{
    const QColor acento = QColor::fromRgba(AppColors::accent);
    auto *contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("dialogoManual"));
    auto *col = new QVBoxLayout(contenido);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(AppSpacing::rows);
    auto *nombre = new CampoTexto(QStringLiteral("Nombre del producto"), QString(), contenido);
    nombre->setObjectName(QStringLiteral("nombreManual"));
    col->addWidget(nombre);
    auto *filaBase = new QHBoxLayout;
    filaBase->addWidget(etiqueta(QStringLiteral("€ "), AppFonts::font(16, 700), appTheme().text, contenido));
    auto *base = new CampoTexto(QStringLiteral("Base imponible (sin IVA)"), QString(), contenido);
    base->setObjectName(QStringLiteral("baseManual"));
    base->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    filaBase->addWidget(base, 1);
    col->addLayout(filaBase);
    col->addWidget(etiqueta(QStringLiteral("IVA"), AppFonts::font(14, 700), appTheme().text, contenido));
    // The rate is held behind a shared pointer so the chip handlers, which run long after this
    // statement, and `leer` all read and write the same value.
    auto iva = std::make_shared<int>(OrderTaking::kManualVatDefault);
    auto *filaIva = new QHBoxLayout;
    filaIva->setSpacing(AppSpacing::small);
    QList<Chip *> chipsIva;
    for (const int n : OrderTaking::kManualVatRates) {
        auto *chip = new Chip(QStringLiteral("%1 %").arg(n), acento, contenido);
        chip->setObjectName(QStringLiteral("iva_%1").arg(n));
        chip->setAlternable(false);
        chip->setSeleccionado(n == *iva);
        chip->setProperty("iva", n);
        filaIva->addWidget(chip);
        chipsIva.append(chip);
    }
    for (Chip *chip : std::as_const(chipsIva)) {
        // Each handler keeps its own copy of the chip list, so the chips act like radio buttons:
        // clicking one selects it and deselects every other.
        QObject::connect(chip, &Chip::clicked, contenido, [chip, chipsIva, iva] {
            *iva = chip->property("iva").toInt();
            for (Chip *otro : chipsIva)
                otro->setSeleccionado(otro == chip);
        });
    }
    filaIva->addStretch();
    col->addLayout(filaIva);
    auto *nota = PiezasHoja::campoMultilinea(QStringLiteral("notaManual"), QStringLiteral("Nota (opcional)"),
                                             2, contenido);
    col->addWidget(nota);
    auto *botones = new QHBoxLayout;
    botones->addStretch();
    auto *cancelar = new Boton(QStringLiteral("Cancelar"), Boton::Variante::texto, contenido);
    cancelar->setObjectName(QStringLiteral("cancelarManual"));
    auto *anadir = new Boton(QStringLiteral("Añadir al ticket"), Boton::Variante::accion, contenido);
    anadir->setObjectName(QStringLiteral("anadirManual"));
    // The button stays disabled until `validar` runs on an edit of the name or the base; picking a
    // different rate does not call it.
    anadir->setEnabled(false);
    botones->addWidget(cancelar);
    botones->addWidget(anadir);
    col->addLayout(botones);
    auto leer = [nombre, base, nota, iva] {
        return ManualProductInput{nombre->texto(), base->texto(), *iva, nota->toPlainText()};
    };
    // manualProblem yields something that tests true when the input cannot make a line, so the
    // button is enabled only while it tests false.
    auto validar = [anadir, leer] { anadir->setEnabled(!OrderTaking::manualProblem(leer())); };
    QObject::connect(nombre->edit(), &QLineEdit::textChanged, contenido, validar);
    QObject::connect(base->edit(), &QLineEdit::textChanged, contenido, validar);
    QObject::connect(cancelar, &QPushButton::clicked, contenido,
                     [contenido] { Superposicion::cerrarCon(contenido); });
    // What the fields hold is read before the dialog and its fields go.
    auto resultado = std::make_shared<std::optional<ManualProductInput>>();
    // The input is checked again on click and the dialog stays open when it is not valid.
    QObject::connect(anadir, &QPushButton::clicked, contenido, [contenido, leer, resultado] {
        if (OrderTaking::manualProblem(leer()))
            return;
        *resultado = leer();
        // The `true` only makes the close value valid; the entered data reaches the caller through
        // `resultado`, not through this value.
        Superposicion::cerrarCon(contenido, true);
    });
    // Focus is deferred to the event loop so it lands after the dialog is shown; using the edit as
    // context drops the call if the edit is gone.
    QTimer::singleShot(0, nombre->edit(), [edit = nombre->edit()] { edit->setFocus(); });

    OpcionesDialogo opciones;
    opciones.titulo = QStringLiteral("Producto manual");
    const QVariant valor = co_await mostrarDialogo(contexto, contenido, opciones);
    // Cancel closes with no value, which arrives here as an invalid QVariant and becomes nullopt.
    if (!valor.isValid())
        co_return std::nullopt;
    co_return *resultado;
}
