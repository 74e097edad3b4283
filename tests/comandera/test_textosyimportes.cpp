// What a person types as money and what the server names, through the real order-taking and
// table order screens against duzorodo-server: a typed price goes through the one amount
// parser, and a name with markup shows its characters instead of being rendered.

#include "importestecleados.h"
#include "pantallatest.h"

#include "providers/authprovider.h"
#include "screens/comanderascreen.h"
#include "screens/tableorderscreen.h"
#include "widgets/barradestinos.h"
#include "widgets/boton.h"
#include "widgets/campotexto.h"
#include "widgets/productogrid.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

namespace {
// The name carries a bold tag and an image tag; the search further down types "img", which this
// name holds inside its tag.
const QString kNombreConMarcas = QStringLiteral("<b>x</b><img src=\"nada.png\">");
// A table name with markup and a bare ampersand, passed to the table order screen as its title.
const QString kMesaConMarcas = QStringLiteral("<i>Terraza</i> & <u>1</u>");

// Every label of `raiz` whose text holds `texto`, with the ones that would render it as markup.
QStringList etiquetasCon(const QWidget *raiz, const QString &texto, QStringList *ricas)
{
    // Object names of every QLabel under `raiz` whose raw text contains `texto`. A label that
    // escaped the markup would hold "&lt;" and not match, so any match that is not Qt::PlainText
    // (AutoText included) would render the tags; those go into `ricas` as "name: text".
    QStringList nombres;
    for (const QLabel *label : raiz->findChildren<QLabel *>()) {
        if (!label->text().contains(texto))
            continue;
        // Appended even when objectName is empty, since callers only test whether any label
        // matched.
        nombres << label->objectName();
        if (label->textFormat() != Qt::PlainText)
            *ricas << label->objectName() + QStringLiteral(": ") + label->text();
    }
    return nombres;
}
} // namespace

// Works against a server session that initTestCase starts once. Each test gets a fresh session and
// a logged-in owner from init, and cleanup tears them down.
class TestTextosYImportes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void precioManualTecleado_data();
    void precioManualTecleado();
    void nombresDelServidorComoTexto();

private:
    ComanderaScreen *abrirComandera();
    template <typename T> T *hijo(const QString &nombre) const { return _t.ventana->findChild<T *>(nombre); }

    PantallaTest _t;
    std::unique_ptr<AuthProvider> _auth;
    // Id of the product created in initTestCase; it stays 0 if creation failed.
    qint64 _productoConMarcas = 0;
};

void TestTextosYImportes::initTestCase()
{
    QString error;
    QVERIFY2(_t.iniciar(QStringLiteral("test_textosyimportes"), &error), qPrintable(error));
    // A product of the same family and VAT as the demo "Caña", named with markup.
    const qint64 cana = _t.producto(QStringLiteral("Caña"));
    const QJsonObject modelo = _t.llamar("GET", QStringLiteral("/api/products/%1").arg(cana)).object();
    QJsonObject nuevo{{QStringLiteral("name"), kNombreConMarcas},
                      {QStringLiteral("price"), 2.0},
                      {QStringLiteral("typeService"), true}};
    // Copies the demo product's category and VAT only when they are numbers, so a missing or null
    // field is left out of the POST body.
    for (const QString &clave : {QStringLiteral("categoryId"), QStringLiteral("taxTypeId")}) {
        if (modelo.value(clave).isDouble())
            nuevo.insert(clave, modelo.value(clave));
    }
    // toInteger() gives 0 when the reply has no "id", which the check below rejects.
    _productoConMarcas = _t.llamar("POST", QStringLiteral("/api/products"), QJsonDocument(nuevo))
                             .object()
                             .value(QStringLiteral("id"))
                             .toInteger();
    QVERIFY(_productoConMarcas > 0);
}

void TestTextosYImportes::init()
{
    _t.nuevaSesion();
    _auth = std::make_unique<AuthProvider>();
    // The screens reach the provider through this global instance, so it must be set before any
    // screen is pushed.
    AuthProvider::setInstance(_auth.get());
    QVERIFY(await(_auth->login(DemoUsers::ownerUser, DemoUsers::ownerPassword)));
}

void TestTextosYImportes::cleanup()
{
    // Cleared before the provider is destroyed, so no screen is left holding a dangling instance.
    AuthProvider::setInstance(nullptr);
    _auth.reset();
    _t.terminar();
}

ComanderaScreen *TestTextosYImportes::abrirComandera()
{
    auto *pantalla = new ComanderaScreen;
    QSignalSpy catalogo(pantalla, &ComanderaScreen::catalogoCargado);
    QSignalSpy mesas(pantalla, &ComanderaScreen::mesasCargadas);
    // The push result is consumed by an empty callback, so opening the screen does not block here.
    QCoro::connect(_t.navegador->push(pantalla), _t.navegador, [](const QVariant &) {});
    // Waits up to 10 s for both the catalog and the tables. On timeout it returns nullptr, so the
    // caller's QVERIFY fails instead of working on a half-loaded screen.
    if (!QTest::qWaitFor([&] { return !catalogo.isEmpty() && !mesas.isEmpty(); }, 10000))
        return nullptr;
    return pantalla;
}

void TestTextosYImportes::precioManualTecleado_data()
{
    // Rows with columns tecleado, valido and importe come from the shared table of typed amounts.
    filasImportesTecleados();
}

void TestTextosYImportes::precioManualTecleado()
{
    QFETCH(QString, tecleado);
    QFETCH(bool, valido);
    QFETCH(double, importe);
    ComanderaScreen *pantalla = abrirComandera();
    QVERIFY(pantalla);
    hijo<BarraDestinos>(QStringLiteral("destinos"))->elegido(ComanderaScreen::productos);
    // Shared because the lambda is stored and run later. It stays nullopt until the dialog has
    // been answered, which lets the wait below tell "not answered" apart from "answered false".
    auto habilitado = std::make_shared<std::optional<bool>>();
    // The handler runs on the next overlay opened, which is the one the "accionManual" click
    // opens. If a field is missing, it returns without setting `habilitado`, and the wait times
    // out.
    Superposicion::responderSiguiente([tecleado, habilitado](Superposicion *capa) {
        auto *nombre = capa->findChild<CampoTexto *>(QStringLiteral("nombreManual"));
        auto *base = capa->findChild<CampoTexto *>(QStringLiteral("baseManual"));
        auto *anadir = capa->findChild<Boton *>(QStringLiteral("anadirManual"));
        if (!nombre || !base || !anadir)
            return QVariant();
        nombre->edit()->setText(QStringLiteral("Menú del día"));
        // Typed key by key, so the field reacts to each keystroke as it would to a person's
        // typing.
        QTest::keyClicks(base->edit(), tecleado);
        *habilitado = anadir->isEnabled();
        // A disabled add button is answered with cancel, so the overlay still closes.
        if (anadir->isEnabled())
            anadir->click();
        else
            capa->findChild<Boton *>(QStringLiteral("cancelarManual"))->click();
        return QVariant();
    });
    hijo<QAbstractButton>(QStringLiteral("accionManual"))->click();
    QTRY_VERIFY(habilitado->has_value());
    QTRY_VERIFY(Superposicion::abiertas().isEmpty());
    QCOMPARE(**habilitado, valido);
    if (valido) {
        QTRY_COMPARE(pantalla->cart().lineas().size(), 1);
        // Both the line's product price and the round's unit price must equal the parsed amount.
        QCOMPARE(pantalla->cart().lineas().first().product.price, importe);
        QCOMPARE(pantalla->cart().ronda().first().unitPrice, importe);
    } else {
        QVERIFY(pantalla->cart().lineas().isEmpty());
    }
}

void TestTextosYImportes::nombresDelServidorComoTexto()
{
    // The order-taking screen: the product's card goes into the cart, whose line names it.
    ComanderaScreen *pantalla = abrirComandera();
    QVERIFY(pantalla);
    hijo<BarraDestinos>(QStringLiteral("destinos"))->elegido(ComanderaScreen::productos);
    hijo<CampoTexto>(QStringLiteral("buscar"))->edit()->setText(QStringLiteral("img"));
    ProductoGrid *grid = pantalla->grid();
    // The rect is invalid until the filtered card is laid out in the grid.
    QTRY_VERIFY(grid->rectProducto(_productoConMarcas).isValid());
    const QRect tarjeta = grid->rectProducto(_productoConMarcas);
    // Clicks horizontally centred, 20 px below the card's top edge.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(tarjeta.center().x(), tarjeta.top() + 20));
    QTRY_COMPARE(pantalla->cart().lineas().size(), 1);
    QCOMPARE(pantalla->cart().lineas().first().nombre(), kNombreConMarcas);
    QStringList ricas;
    // Repeated while waiting, so `ricas` may gather duplicates; only whether it is empty matters.
    QTRY_VERIFY(!etiquetasCon(_t.ventana.get(), kNombreConMarcas, &ricas).isEmpty());
    QVERIFY2(ricas.isEmpty(), qPrintable(ricas.join(QLatin1Char('\n'))));

    // The table order screen: the table's name in the title, the line's name in the order.
    const qint64 mesa = _t.mesa(QStringLiteral("B2"));
    QVERIFY(mesa > 0);
    // Adds the line straight through the server API, so the table order screen loads it from
    // there.
    _t.llamar(
        "POST", QStringLiteral("/api/tpv/tables/%1/order/lines").arg(mesa),
        QJsonDocument(QJsonObject{{QStringLiteral("lines"),
                                   QJsonArray{QJsonObject{{QStringLiteral("productId"), _productoConMarcas},
                                                          {QStringLiteral("description"), kNombreConMarcas},
                                                          {QStringLiteral("quantity"), 1},
                                                          {QStringLiteral("unitPrice"), 2.0},
                                                          {QStringLiteral("vatRate"), 10}}}}}));
    auto *pedido = new TableOrderScreen(mesa, kMesaConMarcas);
    QSignalSpy cargado(pedido, &TableOrderScreen::cargado);
    QCoro::connect(_t.navegador->push(pedido), _t.navegador, [](const QVariant &) {});
    QTRY_VERIFY_WITH_TIMEOUT(!cargado.isEmpty(), 10000);
    // Cleared so that only labels on the table order screen are judged.
    ricas.clear();
    QVERIFY(!etiquetasCon(pedido, kNombreConMarcas, &ricas).isEmpty());
    QVERIFY(!etiquetasCon(pedido, kMesaConMarcas, &ricas).isEmpty());
    QVERIFY2(ricas.isEmpty(), qPrintable(ricas.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestTextosYImportes)
#include "test_textosyimportes.moc"
