/*
 * Wraps a widget as a PrinterAsk callback that shows elegirOpcion over that widget, and returns no
 * choice without asking once the widget has been destroyed.
 */
#include "widgets/preguntaimpresora.h"

#include "widgets/superposicion.h"

#include <QPointer>
#include <QWidget>

PrinterAsk preguntaImpresora(QWidget *contexto)
{
    return [self = QPointer<QWidget>(contexto)](QString titulo,
                                                QStringList nombres) -> QCoro::Task<std::optional<int>> {
        if (!self)
            return []() -> QCoro::Task<std::optional<int>> { co_return std::nullopt; }();
        return elegirOpcion(self, std::move(titulo), std::move(nombres));
    };
}
