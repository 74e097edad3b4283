// A stand-in for the application module, for testing the host alone: it
// reports what the host handed it, then closes the window once the host has
// shown it. With the argument "--fallar" it refuses to start.

#include <QCoreApplication>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWidget>
#include <QtGlobal>

#include <cstdio>

namespace {
// Writes one compact JSON object per line to standard output. It flushes at once, so whoever reads
// the output sees each line as it is written.
void report(const QJsonObject &object)
{
    std::printf("%s\n", QJsonDocument(object).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

class CloseWhenShown : public QObject
{
public:
    using QObject::QObject;

protected:
    // Reacts only to the first Show. The report and close are deferred by a zero timer so that
    // visibility and maximised state are read after the show has been handled. Returning false
    // lets every event reach the window unchanged.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // This cast relies on the filter being installed only on the window widget, as done in the
        // entry below.
        auto *window = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::Show && !_done) {
            _done = true;
            QTimer::singleShot(0, window, [window] {
                report({{QStringLiteral("shown"), window->isVisible()},
                        {QStringLiteral("maximized"), window->isMaximized()}});
                window->close();
            });
        }
        return false;
    }

private:
    bool _done = false;
};
} // namespace

// Reports the title, visibility, geometry, QT_SCALE_FACTOR and every argument before anything
// else, so even a refused start leaves a report. It returns 1 when "--fallar" is among the
// arguments. Otherwise it returns 0 after installing a filter, parented to the window, that closes
// the window once shown.
extern "C" Q_DECL_EXPORT int vezozuvi_app_main(QWidget *window, int argc, const char *const *argv)
{
    QJsonArray arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromUtf8(argv[i]));
    const QRect geometry = window->geometry();
    report({{QStringLiteral("title"), window->windowTitle()},
            {QStringLiteral("visible"), window->isVisible()},
            {QStringLiteral("x"), geometry.x()},
            {QStringLiteral("y"), geometry.y()},
            {QStringLiteral("width"), geometry.width()},
            {QStringLiteral("height"), geometry.height()},
            {QStringLiteral("scale"), QString::fromLatin1(qgetenv("QT_SCALE_FACTOR"))},
            {QStringLiteral("arguments"), arguments}});
    if (arguments.contains(QStringLiteral("--fallar")))
        return 1;
    window->installEventFilter(new CloseWhenShown(window));
    return 0;
}
