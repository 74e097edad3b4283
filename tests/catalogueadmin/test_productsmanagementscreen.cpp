// The products list and the product editor driven through their real widgets against
// duzorodo-server; what they change is then looked for on the order-taking screen.

#include "administracion.h"
#include "core/formats.h"

#include "screens/producteditorscreen.h"
#include "screens/productsmanagementscreen.h"
#include "services/familiaservice.h"
#include "services/productmanagementservice.h"
#include "widgets/boton.h"
#include "widgets/campotexto.h"
#include "widgets/chip.h"
#include "widgets/superposicion.h"

#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>

using namespace Administracion;

// Drives the products list and the product editor through widgets found by object name. _e
// provides the navigator, the message bar and the server. Each test runs between entrar in init
// and salir in cleanup.
class TestProductsManagementScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void precioDelNuevoArticulo_data();
    void precioDelNuevoArticulo();
    void stockQueNoSeLeeNoSeEnvia_data();
    void stockQueNoSeLeeNoSeEnvia();
    void buscarYFamilias();
    void apagarLoAtenuaYLoQuitaDeLaComandera();
    void sinTiposDeIvaNoSeAbreElEditor();
    void laFotoElegidaSeSubeYSaleEnLaComandera();
    void fotoFallidaTrasCrearYAtrasRecargaLaLista();
    void anadirEsperaALosDatosYGuardarSeApagaMientrasGuarda();
    void precioConPuntoDeMilesPregunta_data();
    void precioConPuntoDeMilesPregunta();

private:
    // Waits up to 15 s for the list to finish loading. It returns nullptr on timeout, so
    // QVERIFY(abrirLista()) fails.
    ProductsManagementScreen *abrirLista();
    // Returns null while the top screen is not an editor, which lets QTRY_VERIFY(editor()) poll
    // for the editor to open.
    ProductEditorScreen *editor() const;
    // zona maps the row rectangle to the area to click. Without it, the click lands 120 px in from
    // the row's left edge, at mid height.
    void pulsarFila(qint64 id, QRect (*zona)(const QRect &) = nullptr);
    void guardar(ProductEditorScreen *pantalla);

    Entorno _e;
    // The QPointer turns null if the screen is destroyed, and the wait lambda checks for that
    // before reading it.
    QPointer<ProductsManagementScreen> _lista;
    QTemporaryDir _archivos;
};

void TestProductsManagementScreen::initTestCase()
{
    QString error;
    QVERIFY2(_e.iniciar(QStringLiteral("test_productsmanagementscreen"), &error), qPrintable(error));
    QVERIFY(_archivos.isValid());
}

void TestProductsManagementScreen::init()
{
    _e.entrar();
}

void TestProductsManagementScreen::cleanup()
{
    // Resets the image picker hook so a picker set by one test does not carry into the next.
    ProductEditorScreen::setSelectorImagen({});
    _e.salir();
}

ProductsManagementScreen *TestProductsManagementScreen::abrirLista()
{
    _lista = _e.abrir(new ProductsManagementScreen);
    if (!QTest::qWaitFor([this] { return _lista && !_lista->cargando(); }, 15000))
        return nullptr;
    return _lista;
}

ProductEditorScreen *TestProductsManagementScreen::editor() const
{
    return qobject_cast<ProductEditorScreen *>(_e.navegador->top());
}

// Clicks a product's row: its middle, or the zone the delegate gives (switch, bin).
void TestProductsManagementScreen::pulsarFila(qint64 id, QRect (*zona)(const QRect &))
{
    QListView *lista = _lista->lista();
    // This assumes the order of visibles() matches the view's row order.
    const int fila = static_cast<int>(_lista->visibles().indexOf(id));
    QVERIFY(fila >= 0);
    const QModelIndex index = lista->model()->index(fila, 0);
    // Scrolling first makes sure visualRect points at a part of the viewport that is actually
    // shown.
    lista->scrollTo(index);
    const QRect rect = lista->visualRect(index);
    const QPoint punto = zona ? zona(rect).center() : QPoint(rect.left() + 120, rect.center().y());
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, punto);
}

void TestProductsManagementScreen::guardar(ProductEditorScreen *pantalla)
{
    QTest::mouseClick(UiTest::hallar<Boton>(pantalla, QStringLiteral("guardar")), Qt::LeftButton);
}

void TestProductsManagementScreen::precioDelNuevoArticulo_data()
{
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("precio");
    QTest::addColumn<double>("guardado");
    // 0 in "guardado": refused before anything is sent.
    QTest::newRow("decimal comma") << QStringLiteral("Vermú de grifo") << QStringLiteral("12,5") << 12.5;
    QTest::newRow("decimal point") << QStringLiteral("Vermú rojo") << QStringLiteral("3.20") << 3.2;
    QTest::newRow("zero") << QStringLiteral("Gratis") << QStringLiteral("0") << 0.0;
    QTest::newRow("negative") << QStringLiteral("Devolución") << QStringLiteral("-3") << 0.0;
    QTest::newRow("blank name") << QStringLiteral("   ") << QStringLiteral("2") << 0.0;
}

void TestProductsManagementScreen::precioDelNuevoArticulo()
{
    QFETCH(QString, nombre);
    QFETCH(QString, precio);
    QFETCH(double, guardado);
    QVERIFY(abrirLista());
    // The size before saving lets the test check that exactly one product was added.
    const qsizetype antes = _lista->productos().size();
    QTest::mouseClick(UiTest::hallar<Boton>(_lista, QStringLiteral("anadirArticulo")), Qt::LeftButton);
    QTRY_VERIFY(editor());
    ProductEditorScreen *pantalla = editor();
    UiTest::hallar<CampoTexto>(pantalla, QStringLiteral("nombre"))->setTexto(nombre);
    UiTest::hallar<CampoTexto>(pantalla, QStringLiteral("precio"))->setTexto(precio);
    // The spy is attached before saving so it catches the reload that follows.
    QSignalSpy recargada(_lista.data(), &ProductsManagementScreen::cargada);
    guardar(pantalla);

    // In a refused row the editor stays open, a message is shown and no POST reaches the server.
    if (guardado == 0.0) {
        QTRY_COMPARE(_e.mensajero->texto(), QStringLiteral("Revisa el nombre y el precio."));
        QCOMPARE(editor(), pantalla);
        QCOMPARE(_e.server().countRequests(QStringLiteral("POST"), QStringLiteral("/api/products")), 0);
        return;
    }
    QTRY_COMPARE(_e.navegador->top(), _lista.data());
    QTRY_VERIFY(recargada.count() >= 1);
    QCOMPARE(_lista->productos().size(), antes + 1);
    // The new product is taken to be the last one listed.
    const Product nuevo = _lista->productos().constLast();
    QCOMPARE(nuevo.name, nombre);
    QCOMPARE(nuevo.price, guardado);
    // The first tax type, no family, not a service, as a new product starts.
    QCOMPARE(nuevo.taxTypeId, std::optional<qint64>(_lista->tiposIva().constFirst().id));
    QCOMPARE(nuevo.category, std::nullopt);
    QVERIFY(!nuevo.typeService);
}

void TestProductsManagementScreen::stockQueNoSeLeeNoSeEnvia_data()
{
    QTest::addColumn<QString>("stock");
    QTest::addColumn<qint64>("queda");
    // An empty stock and "3.5" cannot be read as whole numbers, so stock is not sent and stays 7.
    // " 12 " is trimmed and saved as 12.
    QTest::newRow("empty") << QString() << qint64(7);
    QTest::newRow("not a whole number") << QStringLiteral("3.5") << qint64(7);
    QTest::newRow("a whole number") << QStringLiteral(" 12 ") << qint64(12);
}

void TestProductsManagementScreen::stockQueNoSeLeeNoSeEnvia()
{
    QFETCH(QString, stock);
    QFETCH(qint64, queda);
    // A product with 7 in stock; what the editor does not send stays 7 on the back office.
    ProductManagementService servicio;
    ProductWrite escrito;
    escrito.name = QStringLiteral("Patatas de bolsa");
    escrito.price = 1.2;
    escrito.taxTypeId = await(servicio.getTaxTypes()).constFirst().id;
    escrito.stock = 7;
    escrito.barcode = QStringLiteral("8410");
    // The product is created with stock and a barcode so the editor has values it could lose.
    const qint64 id = await(servicio.createProduct(escrito)).id;
    QVERIFY(abrirLista());
    pulsarFila(id);
    QTRY_VERIFY(editor());
    ProductEditorScreen *pantalla = editor();
    // A price of 1.2 is shown in the editor as "1.20".
    QCOMPARE(UiTest::hallar<CampoTexto>(pantalla, QStringLiteral("precio"))->texto(), QStringLiteral("1.20"));
    QCOMPARE(UiTest::hallar<CampoTexto>(pantalla, QStringLiteral("stock"))->texto(), QStringLiteral("7"));
    UiTest::hallar<CampoTexto>(pantalla, QStringLiteral("stock"))->setTexto(stock);
    // A barcode of blanks is trimmed away and left out as well.
    UiTest::hallar<CampoTexto>(pantalla, QStringLiteral("codigoBarras"))->setTexto(QStringLiteral("   "));
    guardar(pantalla);
    QTRY_COMPARE(_e.navegador->top(), _lista.data());
    const auto guardados = await(servicio.getAllProductsForManagement());
    const auto producto =
        std::find_if(guardados.begin(), guardados.end(), [id](const Product &p) { return p.id == id; });
    QVERIFY(producto != guardados.end());
    // The value expected here depends on whether the edited stock text could be read.
    QCOMPARE(producto->stock, queda);
    QCOMPARE(producto->barcode, std::nullopt);
}

void TestProductsManagementScreen::buscarYFamilias()
{
    FamiliaWrite bebidas;
    bebidas.name = QStringLiteral("Bebidas");
    const auto existentes = await(FamiliaService().list());
    // The family is created only when it is missing, so a session that already has it does not get
    // a duplicate.
    if (std::none_of(existentes.begin(), existentes.end(),
                     [](const ProductCategory &f) { return f.name == "Bebidas"; }))
        await(FamiliaService().save(std::nullopt, bebidas));
    qint64 familia = 0;
    // familia stays 0 if no family is named Bebidas.
    for (const ProductCategory &f : await(FamiliaService().list()))
        if (f.name == QStringLiteral("Bebidas"))
            familia = f.id;
    ProductManagementService servicio;
    ProductWrite agua;
    agua.name = QStringLiteral("Agua mineral");
    agua.price = 1;
    agua.categoryId = familia;
    const qint64 idAgua = await(servicio.createProduct(agua)).id;
    ProductWrite energetica;
    energetica.name = QStringLiteral("BEBIDA energética");
    energetica.price = 2;
    const qint64 idEnergetica = await(servicio.createProduct(energetica)).id;

    QVERIFY(abrirLista());
    const QList<qint64> todos = _lista->visibles();
    // "  beB " finds Agua mineral through its family's name and BEBIDA energética through its own
    // name, so the search trims spaces and ignores case.
    UiTest::hallar<CampoTexto>(_lista, QStringLiteral("buscar"))->edit()->setText(QStringLiteral("  beB "));
    const QList<qint64> encontrados = _lista->visibles();
    QVERIFY(encontrados.contains(idAgua));
    QVERIFY(encontrados.contains(idEnergetica));
    // A product must be visible exactly when its name or its family's name contains "beb".
    for (const Product &p : _lista->productos()) {
        const bool pasa = p.name.toLower().contains(QStringLiteral("beb")) ||
                          (p.category && p.category->name.toLower().contains(QStringLiteral("beb")));
        QVERIFY2(encontrados.contains(p.id) == pasa, qPrintable(p.name));
    }

    // The family chip narrows the search to it; tapped again, every family is back.
    auto *chip = UiTest::hallar<Chip>(_lista, QStringLiteral("familia_%1").arg(familia));
    QVERIFY(chip);
    QTest::mouseClick(chip, Qt::LeftButton);
    // The chip narrows the list to Agua only, since the energy drink has no family.
    QCOMPARE(_lista->visibles(), QList<qint64>{idAgua});
    QVERIFY(chip->seleccionado());
    QTest::mouseClick(chip, Qt::LeftButton);
    QVERIFY(UiTest::hallar<Chip>(_lista, QStringLiteral("familia_todas"))->seleccionado());
    QCOMPARE(_lista->visibles(), encontrados);

    // A search with no matches empties the list and shows the sinResultados widget.
    UiTest::hallar<CampoTexto>(_lista, QStringLiteral("buscar"))->edit()->setText(QStringLiteral("zzz-nada"));
    QVERIFY(_lista->visibles().isEmpty());
    QVERIFY(UiTest::hallar<QWidget>(_lista, QStringLiteral("sinResultados"))->isVisible());
    UiTest::hallar<CampoTexto>(_lista, QStringLiteral("buscar"))->edit()->clear();
    // Clearing the search brings back the full list in its original order.
    QCOMPARE(_lista->visibles(), todos);
}

void TestProductsManagementScreen::apagarLoAtenuaYLoQuitaDeLaComandera()
{
    QVERIFY(abrirLista());
    // This relies on the first product being active and being offered on the order-taking screen.
    const Product cana = _lista->productos().constFirst();
    QVERIFY(cana.active);
    QVERIFY(enLaComandera(*_e.abrirComandera(), cana.id));
    _e.navegador->pop();
    QTRY_COMPARE(_e.navegador->top(), _lista.data());

    QSignalSpy recargada(_lista.data(), &ProductsManagementScreen::cargada);
    // The click lands in the switch area that rectInterruptor gives. It toggles the product and
    // opens no editor.
    pulsarFila(cana.id, &ArticuloDelegate::rectInterruptor);
    QTRY_VERIFY(recargada.count() >= 1);
    // Still listed, now inactive (its row draws the name dimmed), and no editor opened.
    QVERIFY(_lista->visibles().contains(cana.id));
    const auto apagado = std::find_if(_lista->productos().begin(), _lista->productos().end(),
                                      [&](const Product &p) { return p.id == cana.id; });
    QVERIFY(!apagado->active);
    QCOMPARE(_e.navegador->top(), _lista.data());

    ComanderaScreen *comandera = _e.abrirComandera();
    QVERIFY(comandera);
    // A freshly opened order-taking screen no longer offers the product.
    QVERIFY(!enLaComandera(*comandera, cana.id));
}

void TestProductsManagementScreen::sinTiposDeIvaNoSeAbreElEditor()
{
    // The fault makes tax types come back as an empty list.
    _e.server().addFault({{QStringLiteral("path"), QStringLiteral("/api/tax-types")},
                          {QStringLiteral("status"), 200},
                          {QStringLiteral("body"), QStringLiteral("[]")}});
    QVERIFY(abrirLista());
    QVERIFY(_lista->tiposIva().isEmpty());
    const QString aviso = QStringLiteral("No hay tipos de IVA configurados en Duzorodo.");

    QTest::mouseClick(UiTest::hallar<Boton>(_lista, QStringLiteral("anadirArticulo")), Qt::LeftButton);
    QTRY_COMPARE(_e.mensajero->texto(), aviso);
    QCOMPARE(_e.navegador->top(), _lista.data());

    // The message is hidden between the two attempts so that the second check follows the row
    // click.
    _e.mensajero->ocultar();
    // Clicking an existing row is refused the same way as adding a new product.
    pulsarFila(_lista->visibles().constFirst());
    QTRY_COMPARE(_e.mensajero->texto(), aviso);
    QCOMPARE(_e.navegador->top(), _lista.data());
}

void TestProductsManagementScreen::laFotoElegidaSeSubeYSaleEnLaComandera()
{
    ProductWrite escrito;
    escrito.name = QStringLiteral("Tarta de queso");
    escrito.price = 4.5;
    const qint64 id = await(ProductManagementService().createProduct(escrito)).id;
    QImage imagen(40, 30, QImage::Format_RGB32);
    imagen.fill(QColor(250, 220, 120));
    const QString ruta = _archivos.filePath(QStringLiteral("tarta.png"));
    QVERIFY(imagen.save(ruta, "PNG"));
    // The hook returns the path straight away, so no file dialog opens.
    ProductEditorScreen::setSelectorImagen(
        [ruta](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return ruta; });

    QVERIFY(abrirLista());
    pulsarFila(id);
    QTRY_VERIFY(editor());
    ProductEditorScreen *pantalla = editor();
    QTest::mouseClick(UiTest::hallar<QToolButton>(pantalla, QStringLiteral("foto")), Qt::LeftButton);
    // The editor keeps the chosen path until the product is saved.
    QTRY_COMPARE(pantalla->imagen(), std::optional<QString>(ruta));
    guardar(pantalla);
    QTRY_COMPARE(_e.navegador->top(), _lista.data());

    // The back office keeps a copy of its own (re-encoded, without the file's metadata): the
    // same picture, not the same bytes.
    const std::optional<QByteArray> guardada = await(ComanderaService().getProductImage(id));
    QVERIFY(guardada);
    const QImage copia = QImage::fromData(*guardada);
    QCOMPARE(copia.size(), imagen.size());
    const QColor centro = copia.pixelColor(copia.rect().center());
    // Each channel of the centre pixel may differ by less than 8 from the colour that was filled
    // in.
    QVERIFY2(std::abs(centro.red() - 250) < 8 && std::abs(centro.green() - 220) < 8 &&
                 std::abs(centro.blue() - 120) < 8,
             qPrintable(centro.name()));
    ComanderaScreen *comandera = _e.abrirComandera();
    QVERIFY(comandera);
    // The grid's model is a proxy over ProductoModel. The check fails if the model is arranged any
    // other way.
    auto *filtro = qobject_cast<QSortFilterProxyModel *>(comandera->grid()->model());
    auto *modelo = filtro ? qobject_cast<ProductoModel *>(filtro->sourceModel()) : nullptr;
    QVERIFY(modelo);
    // Searching by name brings the product into the grid so its image gets loaded.
    UiTest::hallar<CampoTexto>(comandera, QStringLiteral("buscar"))->edit()->setText(escrito.name);
    QTRY_VERIFY(comandera->grid()->rectProducto(id).isValid());
    QTRY_COMPARE(modelo->imagen(id), ProductoModel::Imagen::cargada);
}

void TestProductsManagementScreen::fotoFallidaTrasCrearYAtrasRecargaLaLista()
{
    // Not a picture: the back office refuses it after the product was created.
    const QString ruta = _archivos.filePath(QStringLiteral("no-es-foto.png"));
    QFile falsa(ruta);
    QVERIFY(falsa.open(QIODevice::WriteOnly));
    // Plain text saved with a .png name.
    falsa.write("solo texto");
    falsa.close();
    ProductEditorScreen::setSelectorImagen(
        [ruta](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return ruta; });
    QVERIFY(abrirLista());
    QTest::mouseClick(UiTest::hallar<Boton>(_lista, QStringLiteral("anadirArticulo")), Qt::LeftButton);
    QTRY_VERIFY(editor());
    ProductEditorScreen *pantalla = editor();
    const QString nombre = QStringLiteral("Croqueta de boletus");
    UiTest::hallar<CampoTexto>(pantalla, QStringLiteral("nombre"))->setTexto(nombre);
    UiTest::hallar<CampoTexto>(pantalla, QStringLiteral("precio"))->setTexto(QStringLiteral("2,5"));
    QTest::mouseClick(UiTest::hallar<QToolButton>(pantalla, QStringLiteral("foto")), Qt::LeftButton);
    QTRY_COMPARE(pantalla->imagen(), std::optional<QString>(ruta));
    // Saving creates the product, the upload then fails, an error is shown and the editor stays
    // open.
    guardar(pantalla);
    QTRY_VERIFY(_e.mensajero->esError() && !_e.mensajero->texto().isEmpty());
    QCOMPARE(editor(), pantalla);

    // Leaving with back: the list shows the product the back office holds.
    QSignalSpy recargada(_lista.data(), &ProductsManagementScreen::cargada);
    // Going back reloads the list, which the spy waits for.
    _e.navegador->back();
    QTRY_COMPARE(_e.navegador->top(), _lista.data());
    QTRY_VERIFY(recargada.count() >= 1);
    const QList<Product> productos = _lista->productos();
    // Exactly one product has this name: the failed upload neither removed it nor created it
    // twice.
    QCOMPARE(std::count_if(productos.begin(), productos.end(),
                           [&nombre](const Product &p) { return p.name == nombre; }),
             1);
}

void TestProductsManagementScreen::anadirEsperaALosDatosYGuardarSeApagaMientrasGuarda()
{
    // Tax types are delayed by 800 ms, so right after opening the list is still loading and Add is
    // disabled.
    _e.server().addFault(
        {{QStringLiteral("path"), QStringLiteral("/api/tax-types")}, {QStringLiteral("delayMs"), 800}});
    // The list is opened directly, not through abrirLista, so its loading state can be seen.
    _lista = _e.abrir(new ProductsManagementScreen);
    auto *anadir = UiTest::hallar<Boton>(_lista, QStringLiteral("anadirArticulo"));
    QVERIFY(_lista->cargando());
    QVERIFY(!anadir->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!_lista->cargando(), 15000);
    QVERIFY(anadir->isEnabled());

    QTest::mouseClick(anadir, Qt::LeftButton);
    QTRY_VERIFY(editor());
    ProductEditorScreen *pantalla = editor();
    UiTest::hallar<CampoTexto>(pantalla, QStringLiteral("nombre"))
        ->setTexto(QStringLiteral("Pincho de tortilla"));
    UiTest::hallar<CampoTexto>(pantalla, QStringLiteral("precio"))->setTexto(QStringLiteral("2,8"));
    // The POST delay is added after the editor opens, so only the save is slowed.
    _e.server().addFault({{QStringLiteral("method"), QStringLiteral("POST")},
                          {QStringLiteral("path"), QStringLiteral("/api/products")},
                          {QStringLiteral("delayMs"), 800}});
    auto *boton = UiTest::hallar<Boton>(pantalla, QStringLiteral("guardar"));
    guardar(pantalla);
    // Checked at once, inside the 800 ms delay, while the save is still running and the button is
    // disabled.
    QVERIFY(pantalla->guardando());
    QVERIFY(!boton->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(_e.navegador->top() == _lista.data(), 15000);
}

void TestProductsManagementScreen::precioConPuntoDeMilesPregunta_data()
{
    QTest::addColumn<int>("respuesta");
    QTest::addColumn<double>("guardado");
    // "1.500": the amount reader's thousands point (1.500,00 €) or a keypad's decimal point.
    QTest::newRow("mil quinientos") << 0 << 1500.0;
    QTest::newRow("uno cincuenta") << 1 << 1.5;
}

void TestProductsManagementScreen::precioConPuntoDeMilesPregunta()
{
    QFETCH(int, respuesta);
    QFETCH(double, guardado);
    QVERIFY(abrirLista());
    QTest::mouseClick(UiTest::hallar<Boton>(_lista, QStringLiteral("anadirArticulo")), Qt::LeftButton);
    QTRY_VERIFY(editor());
    ProductEditorScreen *pantalla = editor();
    const QString nombre = QStringLiteral("Ración %1").arg(respuesta);
    UiTest::hallar<CampoTexto>(pantalla, QStringLiteral("nombre"))->setTexto(nombre);
    UiTest::hallar<CampoTexto>(pantalla, QStringLiteral("precio"))->setTexto(QStringLiteral("1.500"));
    QStringList opciones;
    // Answers the next overlay, and collects the text of its buttons whose names start with
    // opcion_.
    Superposicion::responderSiguiente([&opciones, respuesta](Superposicion *capa) {
        for (const Boton *opcion : capa->findChildren<Boton *>())
            if (opcion->objectName().startsWith(QLatin1String("opcion_")))
                opciones << opcion->text();
        return QVariant(respuesta);
    });
    QSignalSpy recargada(_lista.data(), &ProductsManagementScreen::cargada);
    guardar(pantalla);
    QTRY_COMPARE(_e.navegador->top(), _lista.data());
    // The offers are listed with 1500 first and 1.5 second, both formatted by Formats::money.
    QCOMPARE(opciones, (QStringList{Formats::money(1500), Formats::money(1.5)}));
    QTRY_VERIFY(recargada.count() >= 1);
    const Product nuevo = _lista->productos().constLast();
    QCOMPARE(nuevo.name, nombre);
    QCOMPARE(nuevo.price, guardado);
}

// A widget application main, since real screens are shown.
QTEST_MAIN(TestProductsManagementScreen)
#include "test_productsmanagementscreen.moc"
