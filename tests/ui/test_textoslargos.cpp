// Long texts are cut short inside their place: a 200-character note or product name
// never pushes a cart line's steppers and total out of the cart, nor makes the line taller.

#include "widgets/barratitulo.h"
#include "widgets/carritopanel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

class TestTextosLargos : public QObject
{
    Q_OBJECT

private slots:
    void lineaDelCarritoCabeEnElPanel_data();
    void lineaDelCarritoCabeEnElPanel();
    void nombreLargoDelTpvNoEmpujaLasAcciones();
};

void TestTextosLargos::lineaDelCarritoCabeEnElPanel_data()
{
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("nota");
    const QString palabras = QStringLiteral("muy poco hecho y sin sal ").repeated(8).left(200);
    const QString sinEspacios = QString(200, QLatin1Char('x'));
    QTest::newRow("short name, long note") << QStringLiteral("Caña") << palabras;
    QTest::newRow("note without spaces") << QStringLiteral("Caña") << sinEspacios;
    QTest::newRow("long name of words") << palabras << QString();
    QTest::newRow("long name without spaces") << sinEspacios << sinEspacios;
}

void TestTextosLargos::lineaDelCarritoCabeEnElPanel()
{
    QFETCH(QString, nombre);
    QFETCH(QString, nota);
    Product producto;
    producto.id = 7;
    producto.name = nombre;
    producto.pvp = 2.5;
    // A plain line beside it: the long texts do not make their line taller than this one.
    Product corto;
    corto.id = 8;
    corto.name = QStringLiteral("Agua");
    corto.pvp = 1.5;
    Carrito carrito;
    carrito.anadir(producto);
    carrito.anadir(corto);
    if (!nota.isEmpty())
        carrito.setNota(producto.id, nota);

    CarritoPanel panel;
    panel.resize(400, 700);
    panel.mostrar(carrito, std::nullopt, 1, QStringLiteral("1"), false);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    const QString id = QString::number(producto.id);
    const QRect dentro = panel.rect();
    for (const QString &nombreHijo :
         {QStringLiteral("menosLinea_"), QStringLiteral("masLinea_"), QStringLiteral("totalLinea_"),
          QStringLiteral("notaLinea_"), QStringLiteral("nombreLinea_")}) {
        auto *hijo = panel.findChild<QWidget *>(nombreHijo + id);
        QVERIFY2(hijo, qPrintable(nombreHijo));
        QTRY_VERIFY2(dentro.contains(QRect(hijo->mapTo(&panel, QPoint(0, 0)), hijo->size())),
                     qPrintable(nombreHijo + QStringLiteral(" lies outside the 400 px cart")));
    }
    // Every line of the cart has the same height.
    QCOMPARE(panel.findChild<QWidget *>(QStringLiteral("lineaCarrito_") + id)->height(),
             panel.findChild<QWidget *>(QStringLiteral("lineaCarrito_8"))->height());
    // What is cut short is still all there to read.
    QCOMPARE(panel.findChild<QLabel *>(QStringLiteral("nombreLinea_") + id)->toolTip(), nombre);
    if (!nota.isEmpty()) {
        auto *boton = panel.findChild<QAbstractButton *>(QStringLiteral("notaLinea_") + id);
        QCOMPARE(boton->toolTip(), nota.trimmed());
        QVERIFY(boton->text().size() < nota.size());
    }
}

void TestTextosLargos::nombreLargoDelTpvNoEmpujaLasAcciones()
{
    QWidget ventana;
    auto *barra = new BarraTitulo(QStringLiteral("Comandera"), &ventana);
    auto *layout = new QVBoxLayout(&ventana);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(barra);
    QToolButton *accion = barra->agregarAccion(QStringLiteral("recargar"), QStringLiteral("Actualizar"));
    const QString nombre =
        QStringLiteral("TPV de la barra del fondo junto a la cocina ").repeated(5).left(200);
    barra->setTitulo(QStringLiteral("Comandera"), nombre);
    ventana.resize(800, 80);
    ventana.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ventana));
    // The window keeps the width it was given, and the action stays inside it.
    QTRY_COMPARE(ventana.width(), 800);
    QTRY_VERIFY(QRect(0, 0, 800, 80).contains(QRect(accion->mapTo(&ventana, QPoint(0, 0)), accion->size())));
    QCOMPARE(barra->findChild<QLabel *>(QStringLiteral("titulo"))->toolTip(), nombre);
}

QTEST_MAIN(TestTextosLargos)
#include "test_textoslargos.moc"
