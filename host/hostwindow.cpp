#include "hostwindow.h"

#include "win32/hostlogic.h"

#include <QLayout>
#include <QTimer>

#ifdef Q_OS_WIN
#include "win32/win32host.h"
#endif

HostWindow::HostWindow()
{
    setObjectName(QStringLiteral("vuvidere_roziv"));
    setWindowTitle(QString::fromUtf8(hostlogic::kWindowTitle));
    const hostlogic::Rect r = hostlogic::kWindowRect;
    // Logical units of the desktop are Qt's own: Qt applies the desktop's scale.
    setGeometry(r.x, r.y, r.width, r.height);
#ifdef Q_OS_WIN
    // The native window exists from here on: place it for its monitor's DPI and
    // give it the system's title-bar theme before it is ever shown.
    const auto hwnd = reinterpret_cast<HWND>(winId());
    win32host::placeWindow(hwnd);
    win32host::applyTitleBarTheme(hwnd);
#endif
}

void HostWindow::mostrarTrasPrimerFotograma()
{
    QTimer::singleShot(0, this, [this] {
        ensurePolished();
        if (layout())
            layout()->activate();
        showMaximized();
    });
}

bool HostWindow::nativeEvent(const QByteArray &eventType, void *message, qintptr *result)
{
#ifdef Q_OS_WIN
    if (eventType == "windows_generic_MSG") {
        const auto *msg = static_cast<const MSG *>(message);
        win32host::onWindowMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    }
#endif
    return QWidget::nativeEvent(eventType, message, result);
}
