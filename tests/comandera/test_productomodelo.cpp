// The product grid's model and its decoded pictures: decoded at card size off the UI thread,
// held in a bounded cache, and a picture dropped from it asked for again when shown.

#include "widgets/productogrid.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

namespace {
Product conFoto(qint64 id)
{
    Product p;
    p.id = id;
    p.name = QStringLiteral("Foto %1").arg(id);
    p.hasImage = true;
    p.active = true;
    return p;
}

QByteArray jpeg(int ancho, int alto)
{
    QImage imagen(ancho, alto, QImage::Format_RGB32);
    imagen.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    imagen.save(&buffer, "JPG", 85);
    return bytes;
}
} // namespace

class TestProductoModelo : public QObject
{
    Q_OBJECT

private slots:
    void imagenesAcotadasSePidenOtraVez();
};

void TestProductoModelo::imagenesAcotadasSePidenOtraVez()
{
    ProductoModel modelo;
    modelo.setProductos({conFoto(1), conFoto(2), conFoto(3)});
    // Cards of 100 × 50 device pixels: ~13 KiB a picture; room for one of them.
    modelo.setTamanoImagen(QSize(100, 50));
    modelo.setLimiteImagenes(20);
    QSignalSpy pedidas(&modelo, &ProductoModel::imagenPedida);
    const QByteArray foto = jpeg(1024, 768);

    // Asked for once while it is on its way.
    QCOMPARE(modelo.imagen(1), ProductoModel::Imagen::pendiente);
    QCOMPARE(modelo.imagen(1), ProductoModel::Imagen::pendiente);
    QCOMPARE(pedidas.count(), 1);
    modelo.setImagen(1, foto);
    QTRY_COMPARE(modelo.imagen(1), ProductoModel::Imagen::cargada);
    QPixmap pixmap;
    modelo.imagen(1, &pixmap);
    // Decoded at the card's size, not the photo's 1024 × 768.
    QCOMPARE(pixmap.height(), 50);
    QVERIFY(pixmap.width() <= 100);

    // The second picture takes the room of the first, which is asked for again when shown.
    QCOMPARE(modelo.imagen(2), ProductoModel::Imagen::pendiente);
    modelo.setImagen(2, foto);
    QTRY_COMPARE(modelo.imagen(2), ProductoModel::Imagen::cargada);
    QCOMPARE(pedidas.count(), 2);
    QCOMPARE(modelo.imagen(1), ProductoModel::Imagen::pendiente);
    QCOMPARE(pedidas.count(), 3);
    QCOMPARE(pedidas.last().at(0).toLongLong(), 1);

    // A product whose picture could not be had shows none and is not asked for again.
    QCOMPARE(modelo.imagen(3), ProductoModel::Imagen::pendiente);
    modelo.setImagen(3, std::nullopt);
    QCOMPARE(modelo.imagen(3), ProductoModel::Imagen::sinImagen);
    QCOMPARE(modelo.imagen(3), ProductoModel::Imagen::sinImagen);
    QCOMPARE(pedidas.count(), 4);
}

QTEST_MAIN(TestProductoModelo)
#include "test_productomodelo.moc"
