/*
 * Stores the kitchen-ticket layout as one JSON string in QSettings. The coroutine methods only
 * wrap the synchronous loadNow and saveNow, and finish without suspending.
 */
#include "services/comandalayoutservice.h"

#include "core/errors.h"
#include "core/json.h"

#include <QDebug>
#include <QSettings>

ComandaLayout ComandaLayoutService::loadNow()
{
    const QSettings settings;
    const QVariant stored = settings.value(kKey);
    if (!stored.isValid())
        return ComandaLayout{};
    try {
        // Only AppError is caught here: a stored text that fails to parse or decode is logged and
        // replaced as a whole by the default layout.
        return ComandaLayout::fromJson(JsonReader::parseObject(stored.toString().toUtf8()));
    } catch (const AppError &error) {
        qDebug().noquote() << QStringLiteral(
                                  "[COMANDA_LAYOUT] Diseño guardado ilegible, se usa el de serie: ") +
                                  error.message();
        return ComandaLayout{};
    }
}

void ComandaLayoutService::saveNow(const ComandaLayout &layout)
{
    QSettings settings;
    settings.setValue(kKey, QString::fromUtf8(layout.toJsonText()));
    // sync() writes to storage before returning, and its status is not checked.
    settings.sync();
}

QCoro::Task<ComandaLayout> ComandaLayoutService::load()
{
    co_return loadNow();
}

QCoro::Task<void> ComandaLayoutService::save(ComandaLayout layout)
{
    saveNow(layout);
    co_return;
}
