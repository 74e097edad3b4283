// The desktop's 90 % drawing as the host sets it up: this program multiplies
// QT_SCALE_FACTOR the way the host does before its QApplication exists, so Qt
// itself decides what the widgets see.

#include "escala.h"
#include "theme/anchopc.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <cmath>

class TestEscalaEscritorio : public QObject
{
    Q_OBJECT

private slots:
    void pantallaDe800PixelesSeVeDe889();
    void ventanaDe1800PixelesSeVeDe2000();
};

void TestEscalaEscritorio::pantallaDe800PixelesSeVeDe889()
{
    QCOMPARE(qgetenv("QT_SCALE_FACTOR"), QByteArray("0.9"));
    // The offscreen platform's screen is 800 x 600 pixels.
    const QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(std::abs(screen->devicePixelRatio() - 0.9) < 1e-9);
    QCOMPARE(screen->geometry().width(), EscalaEscritorio::tamanoVisto({800, 600}).width());

    // A maximised window on a portrait tablet 800 pixels wide is narrow.
    QWidget window;
    window.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(window.isMaximized());
    QVERIFY(window.width() <= screen->geometry().width());
    QVERIFY(!esPantallaAncha(&window));
}

void TestEscalaEscritorio::ventanaDe1800PixelesSeVeDe2000()
{
    QWidget window;
    auto *content = new QWidget(&window);
    window.resize(EscalaEscritorio::tamanoVisto({1800, 1000}));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // 1800 pixels of the screen, 2000 for every widget and every threshold.
    QCOMPARE(static_cast<int>(std::lround(window.width() * window.windowHandle()->devicePixelRatio())), 1800);
    QCOMPARE(window.width(), 2000);
    QVERIFY(esPantallaAncha(content));
}

int main(int argc, char **argv)
{
    qputenv("QT_SCALE_FACTOR",
            QByteArray::fromStdString(factorEscalaConEscritorio(qgetenv("QT_SCALE_FACTOR").toStdString())));
    QApplication app(argc, argv);
    TestEscalaEscritorio test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_escalaescritorio.moc"
