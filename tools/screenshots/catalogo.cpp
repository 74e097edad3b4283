// capturas-catalogo: draws the products list (with its families and a product switched
// off), the product editor with a picture and with its file picker open (a window of its
// own, in Spanish: the program fails when it is not), the families list and the family editor with
// combinado and quick notes against a duzorodo-server with the demo bar, and saves them
// in the folder given.
//
//   QT_QPA_PLATFORM=offscreen build/test/tools/screenshots/capturas-catalogo docs/screenshots
#include "../../tests/catalogueadmin/administracion.h"

#include "screens/familiasscreen.h"
#include "screens/producteditorscreen.h"
#include "screens/productsmanagementscreen.h"
#include "services/familiaservice.h"
#include "services/productmanagementservice.h"
#include "theme/apptheme.h"
#include "widgets/superposicion.h"
#include "widgets/tarjeta.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdio>

using namespace Administracion;

namespace {

const QSize kTamano(1280, 800);

bool guardar(QWidget *ventana, const QString &carpeta, const QString &nombre)
{
    // Whatever was still being laid out or faded in is settled first.
    QTest::qWait(400);
    const QString archivo = QDir(carpeta).filePath(
        QStringLiteral("%1-%2x%3.png").arg(nombre).arg(kTamano.width()).arg(kTamano.height()));
    if (!ventana->grab().toImage().save(archivo))
        return false;
    std::printf("%s\n", qPrintable(archivo));
    return true;
}

// The product editor's own picker, opened on `fotos`: a top-level window, in Spanish,
// drawn over the window where it lies.
bool selector(QWidget *ventana, QWidget *editor, const QString &fotos, const QString &carpeta)
{
    QTest::mouseClick(editor->findChild<QToolButton *>(QStringLiteral("foto")), Qt::LeftButton);
    QFileDialog *dialogo = nullptr;
    const bool abierto = QTest::qWaitFor([&dialogo] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                dialogo = d;
        return dialogo != nullptr;
    });
    if (!abierto) {
        std::fprintf(stderr, "capturas-catalogo: the picture picker did not open as a window\n");
        return false;
    }
    dialogo->setDirectory(fotos);
    QStringList botones;
    for (const QPushButton *boton : dialogo->findChildren<QPushButton *>())
        botones << boton->text().remove(QLatin1Char('&'));
    const bool espanol = botones.contains(QStringLiteral("Cancelar"));
    if (!espanol)
        std::fprintf(stderr, "capturas-catalogo: the picker is not in Spanish (%s)\n",
                     qPrintable(botones.join(", ")));
    QTest::qWait(400);
    QImage imagen = ventana->grab().toImage();
    {
        QPainter pintor(&imagen);
        pintor.fillRect(imagen.rect(), QColor(0, 0, 0, 60));
        pintor.drawPixmap(ventana->mapFromGlobal(dialogo->frameGeometry().topLeft()), dialogo->grab());
    }
    dialogo->reject();
    // The editor hears of it on the next turn of the event loop.
    QTest::qWait(200);
    const QString archivo = QDir(carpeta).filePath(
        QStringLiteral("articulo-editor-selector-%1x%2.png").arg(kTamano.width()).arg(kTamano.height()));
    if (!imagen.save(archivo))
        return false;
    std::printf("%s\n", qPrintable(archivo));
    return espanol;
}

template <typename T> bool esperar(T *pantalla)
{
    return QTest::qWaitFor([pantalla] { return !pantalla->cargando(); }, 15000);
}

// A picture for the editor: a warm plate on a wooden table.
QString foto(const QTemporaryDir &carpeta)
{
    QImage imagen(480, 480, QImage::Format_RGB32);
    QPainter p(&imagen);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient madera(0, 0, 480, 480);
    madera.setColorAt(0, QColor(0x8D, 0x5B, 0x3A));
    madera.setColorAt(1, QColor(0x5E, 0x3A, 0x22));
    p.fillRect(imagen.rect(), madera);
    p.setBrush(QColor(0xFA, 0xFA, 0xF5));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(240, 240), 190, 190);
    p.setBrush(QColor(0xF4, 0xD0, 0x7A));
    p.drawPie(QRectF(110, 110, 260, 260), 30 * 16, 300 * 16);
    p.setBrush(QColor(0xC2, 0x41, 0x0C));
    p.drawPie(QRectF(110, 110, 260, 260), 30 * 16, 300 * 16 - 4600);
    p.end();
    const QString ruta = carpeta.filePath(QStringLiteral("tarta.png"));
    imagen.save(ruta, "PNG");
    return ruta;
}

QWidget *ventanaDe(Entorno &entorno)
{
    return entorno.navegador->window();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    applyAppTheme(app);
    const QString carpeta = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(carpeta);
    QTemporaryDir archivos;

    Entorno entorno;
    QString error;
    if (!entorno.iniciar(QStringLiteral("capturas-catalogo"), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    bool bien = true;

    entorno.entrar();
    ventanaDe(entorno)->resize(kTamano);
    ProductManagementService servicio;
    const QList<Product> productos = await(servicio.getAllProductsForManagement());
    // One product switched off, so the list shows an inactive row.
    if (productos.size() > 2 && productos.at(2).active)
        await(servicio.toggleActive(productos.at(2).id));
    auto *lista = entorno.abrir(new ProductsManagementScreen);
    bien = esperar(lista) && guardar(ventanaDe(entorno), carpeta, QStringLiteral("articulos"));

    const QString ruta = foto(archivos);
    ProductEditorScreen::setSelectorImagen(
        [ruta](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return ruta; });
    std::optional<Product> conFamilia;
    for (const Product &producto : lista->productos()) {
        if (producto.category && producto.description) {
            conFamilia = producto;
            break;
        }
    }
    if (!conFamilia)
        conFamilia = lista->productos().constFirst();
    auto *editor = entorno.abrir(new ProductEditorScreen(conFamilia, lista->tiposIva(), lista->familias()));
    QTest::qWait(200);
    QTest::mouseClick(editor->findChild<QToolButton *>(QStringLiteral("foto")), Qt::LeftButton);
    bien = bien && QTest::qWaitFor([editor] { return editor->imagen().has_value(); }) &&
           guardar(ventanaDe(entorno), carpeta, QStringLiteral("articulo-editor"));
    ProductEditorScreen::setSelectorImagen({});
    bien = selector(ventanaDe(entorno), editor, archivos.path(), carpeta) && bien;
    entorno.salir();

    entorno.entrar();
    ventanaDe(entorno)->resize(kTamano);
    auto *familias = entorno.abrir(new FamiliasScreen);
    bien = bien && esperar(familias) && guardar(ventanaDe(entorno), carpeta, QStringLiteral("familias"));
    // The family that mixes with another, with a few quick notes to show.
    std::optional<ProductCategory> combinada;
    for (const ProductCategory &familia : familias->familias()) {
        if (familia.allowCombination)
            combinada = familia;
    }
    if (!combinada)
        combinada = familias->familias().constFirst();
    if (combinada->quickNotes.isEmpty()) {
        FamiliaWrite escrito;
        escrito.name = combinada->name;
        escrito.description = combinada->description;
        escrito.color = combinada->color;
        escrito.allowCombination = combinada->allowCombination;
        escrito.combineWithCategoryId = combinada->combineWithCategoryId;
        escrito.quickNotes = {QStringLiteral("Con hielo"), QStringLiteral("Sin hielo"),
                              QStringLiteral("Con limón")};
        await(FamiliaService().save(combinada->id, escrito));
        await(familias->recargar());
    }
    emit familias->findChild<Tarjeta *>(QStringLiteral("familia_%1").arg(combinada->id))->pulsada();
    bien = bien && QTest::qWaitFor([] { return !Superposicion::abiertas().isEmpty(); }) &&
           guardar(ventanaDe(entorno), carpeta, QStringLiteral("familia-editor"));
    entorno.salir();
    return bien ? 0 : 1;
}
