#pragma once

#include <QWidget>

// The application's single top-level window: titled, placed and sized by the
// host, hidden until the module has built its content, then shown maximised.
class HostWindow : public QWidget
{
    Q_OBJECT
public:
    HostWindow();

    // Shows the window maximised once the event loop has laid out and drawn the
    // module's first screen, so the window never appears empty.
    void mostrarTrasPrimerFotograma();

protected:
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;
};
