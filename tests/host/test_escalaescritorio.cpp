// The desktop's 90 % drawing: the application's root is laid out in a box
// 1 / 0.9 the size of the window and drawn scaled into it; a press lands on
// what is drawn under it, and the layout follows every size the window takes.

#include "main/escalaescritorio.h"
#include "theme/anchopc.h"
#include "widgets/scrolltactil.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

class TestEscalaEscritorio : public QObject
{
    Q_OBJECT

private slots:
    void cajaDelContenido_data();
    void cajaDelContenido();
    void laPulsacionCaeDondeSeDibuja_data();
    void laPulsacionCaeDondeSeDibuja();
    void elContenidoSigueCadaTamanoDeLaVentana();
    void arrastrarDesplazaLaLista();
};

namespace {
struct Formulario
{
    QWidget *raiz = new QWidget;
    QLineEdit *usuario = new QLineEdit(raiz);
    QLineEdit *contrasena = new QLineEdit(raiz);
    QPushButton *boton = new QPushButton(QStringLiteral("INICIAR SESIÓN"), raiz);

    Formulario()
    {
        usuario->setObjectName(QStringLiteral("usuario"));
        contrasena->setObjectName(QStringLiteral("contrasena"));
        boton->setObjectName(QStringLiteral("boton"));
        boton->setStyleSheet(
            QStringLiteral("background: #EA580C; color: white; border: none; padding: 20px;"));
        auto *layout = new QVBoxLayout(raiz);
        layout->setContentsMargins(300, 200, 300, 0);
        layout->addWidget(usuario);
        layout->addWidget(contrasena);
        layout->addWidget(boton);
        layout->addStretch();
    }
};

// Shows the view at `ventana` pixels and waits until its content has the box it is laid out in.
bool mostrarEn(EscalaEscritorioVista &vista, QSize ventana)
{
    vista.resize(ventana);
    vista.show();
    return QTest::qWaitForWindowExposed(&vista) && QTest::qWaitFor([&] {
               return vista.contenido()->size() == EscalaEscritorioVista::cajaPara(ventana);
           });
}

QPoint dibujado(const EscalaEscritorioVista &vista, const QWidget *w)
{
    const QPoint enContenido = w->mapTo(vista.contenido(), w->rect().center());
    return vista.enVista(QPointF(enContenido)).toPoint();
}
} // namespace

void TestEscalaEscritorio::cajaDelContenido_data()
{
    QTest::addColumn<QSize>("ventana");
    QTest::addColumn<QSize>("caja");
    QTest::addColumn<bool>("ancha");
    QTest::newRow("1366 x 820") << QSize(1366, 820) << QSize(1518, 911) << true;
    QTest::newRow("portrait tablet 800 wide is narrow") << QSize(800, 1280) << QSize(889, 1422) << false;
    QTest::newRow("810 pixels are 900: wide") << QSize(810, 600) << QSize(900, 667) << true;
    QTest::newRow("809 pixels are 899: narrow") << QSize(809, 600) << QSize(899, 667) << false;
    QTest::newRow("1800 seen as 2000") << QSize(1800, 1000) << QSize(2000, 1111) << true;
}

void TestEscalaEscritorio::cajaDelContenido()
{
    QFETCH(QSize, ventana);
    QFETCH(QSize, caja);
    QFETCH(bool, ancha);
    auto *contenido = new QWidget;
    auto *hijo = new QWidget(contenido);
    EscalaEscritorioVista vista(contenido);
    vista.resize(ventana);
    vista.show();
    QVERIFY(QTest::qWaitForWindowExposed(&vista));
    QTRY_COMPARE(contenido->size(), caja);
    QCOMPARE(esPantallaAncha(hijo), ancha);
    // The box fills the window exactly: its far corner is drawn at the window's.
    const QPointF esquina = vista.enVista(QPointF(caja.width(), caja.height()));
    QVERIFY(qAbs(esquina.x() - ventana.width()) < 0.01);
    QVERIFY(qAbs(esquina.y() - ventana.height()) < 0.01);
}

void TestEscalaEscritorio::laPulsacionCaeDondeSeDibuja_data()
{
    QTest::addColumn<QString>("objetivo");
    QTest::newRow("the user field") << QStringLiteral("usuario");
    QTest::newRow("the password field") << QStringLiteral("contrasena");
    QTest::newRow("the button") << QStringLiteral("boton");
}

void TestEscalaEscritorio::laPulsacionCaeDondeSeDibuja()
{
    QFETCH(QString, objetivo);
    Formulario f;
    EscalaEscritorioVista vista(f.raiz);
    QVERIFY(mostrarEn(vista, QSize(1366, 820)));

    auto *w = f.raiz->findChild<QWidget *>(objetivo);
    QVERIFY(w);
    const QPoint centro = dibujado(vista, w);
    // What is drawn there is the widget itself: its left edge is at 90 % of its
    // place in the content, and the button's colour is under its drawn centre.
    const double esperado = (w->mapTo(f.raiz, QPoint(0, 0)).x() + w->width() / 2) * 0.9;
    QVERIFY2(qAbs(centro.x() - esperado) <= 1.5,
             qPrintable(QStringLiteral("%1 %2").arg(centro.x()).arg(esperado)));
    QSignalSpy pulsado(f.boton, &QPushButton::clicked);
    QTest::mouseClick(vista.viewport(), Qt::LeftButton, {}, centro);
    if (w == f.boton) {
        QTRY_COMPARE(pulsado.count(), 1);
        const QImage dibujo = vista.grab().toImage();
        QCOMPARE(QColor(dibujo.pixel(centro + QPoint(0, 12))).name(), QStringLiteral("#ea580c"));
    } else {
        QTRY_VERIFY(w->hasFocus());
        QCOMPARE(pulsado.count(), 0);
    }
}

void TestEscalaEscritorio::elContenidoSigueCadaTamanoDeLaVentana()
{
    Formulario f;
    EscalaEscritorioVista vista(f.raiz);
    // Shown small first, as a window is before it is maximised.
    QVERIFY(mostrarEn(vista, QSize(720, 400)));
    QCOMPARE(f.raiz->size(), QSize(800, 444));
    for (const QSize ventana : {QSize(1366, 820), QSize(800, 1280), QSize(1366, 820)}) {
        vista.resize(ventana);
        QTRY_COMPARE(f.raiz->size(), EscalaEscritorioVista::cajaPara(ventana));
        QTRY_COMPARE(f.boton->width(), f.raiz->width() - 600);
    }
}

void TestEscalaEscritorio::arrastrarDesplazaLaLista()
{
    // A finger (or the mouse) dragging a list upwards scrolls it, through the scaled view too.
    auto *raiz = new QWidget;
    auto *lista = new QWidget;
    auto *filas = new QVBoxLayout(lista);
    for (int i = 0; i < 60; ++i)
        filas->addWidget(new QLabel(QStringLiteral("Fila %1").arg(i)));
    QScrollArea *area = ScrollTactil::crear(lista, raiz);
    auto *layout = new QVBoxLayout(raiz);
    layout->addWidget(area);
    EscalaEscritorioVista vista(raiz);
    QVERIFY(mostrarEn(vista, QSize(600, 500)));

    QPoint en = vista.enVista(QPointF(area->mapTo(raiz, area->rect().center()))).toPoint();
    QTest::mousePress(vista.viewport(), Qt::LeftButton, {}, en);
    for (int movido = 0; movido < 200; movido += 10) {
        en -= QPoint(0, 10);
        QTest::mouseMove(vista.viewport(), en);
        // Paces the drag like a finger (one move a frame); nothing is asserted here.
        QTest::qWait(16);
    }
    QTest::mouseRelease(vista.viewport(), Qt::LeftButton, {}, en);
    QTRY_VERIFY(area->verticalScrollBar()->value() > 100);
}

QTEST_MAIN(TestEscalaEscritorio)
#include "test_escalaescritorio.moc"
