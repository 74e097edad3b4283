// The families screen and its editor sheet driven through their real widgets against
// duzorodo-server.

#include "administracion.h"

#include "screens/familiasscreen.h"
#include "services/familiaservice.h"
#include "services/productmanagementservice.h"
#include "theme/roles.h"
#include "widgets/boton.h"
#include "widgets/campotexto.h"
#include "widgets/chip.h"
#include "widgets/productogrid.h"
#include "widgets/superposicion.h"
#include "widgets/tarjeta.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

using namespace Administracion;

// Drives the families list and its editor sheet with real clicks and key presses. `Entorno` starts
// the server once in `initTestCase`, logs the owner in and gives a new window in `init`, and tears
// it down in `cleanup`.
class TestFamiliasScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listaOrdenadaSinDistinguirMayusculas();
    void nombreDeUnaLetra_data();
    void nombreDeUnaLetra();
    void combinadoApagadoEnviaNullYRecuerdaLaEleccion();
    void notasRapidas();
    void laFamiliaEditadaNoSeMezclaConsigoMisma();
    void colorQueNoEsHexadecimal();
    void borrarUnaFamiliaConArticulos();
    void losCambiosLleganALaComandera();

private:
    FamiliasScreen *abrirLista();
    FamiliaEditor *abrirEditor(std::optional<qint64> id);
    // Searches by object name only inside the topmost open overlay, so same-named widgets on the
    // list or on a lower sheet are not found. Gives null when no overlay is open.
    template <typename T> T *enEditor(const QString &nombre) const
    {
        const auto capas = Superposicion::abiertas();
        return capas.isEmpty() ? nullptr : capas.constLast()->findChild<T *>(nombre);
    }
    std::optional<ProductCategory> familia(const QString &nombre);

    Entorno _e;
    // A QPointer, so it reads null once the screen is deleted with the window in `salir`.
    QPointer<FamiliasScreen> _lista;
};

void TestFamiliasScreen::initTestCase()
{
    QString error;
    QVERIFY2(_e.iniciar(QStringLiteral("test_familiasscreen"), &error), qPrintable(error));
}

void TestFamiliasScreen::init()
{
    _e.entrar();
}

void TestFamiliasScreen::cleanup()
{
    _e.salir();
}

FamiliasScreen *TestFamiliasScreen::abrirLista()
{
    _lista = _e.abrir(new FamiliasScreen);
    // Waits up to 15 s for the pushed list to finish loading; nullptr on timeout. The null check
    // covers the screen going away meanwhile.
    if (!QTest::qWaitFor([this] { return _lista && !_lista->cargando(); }, 15000))
        return nullptr;
    return _lista;
}

// Taps the card of family `id`, or "Nueva familia", and gives the sheet's editor.
FamiliaEditor *TestFamiliasScreen::abrirEditor(std::optional<qint64> id)
{
    if (id)
        QTest::mouseClick(UiTest::hallar<Tarjeta>(_lista, QStringLiteral("familia_%1").arg(*id)),
                          Qt::LeftButton, {}, QPoint(120, 20));
    else
        QTest::mouseClick(UiTest::hallar<Boton>(_lista, QStringLiteral("nuevaFamilia")), Qt::LeftButton);
    // Waits up to 5 s for the sheet's editor to appear in the top overlay, otherwise returns
    // nullptr.
    if (!QTest::qWaitFor([this] { return enEditor<FamiliaEditor>(QStringLiteral("familiaEditor")); }, 5000))
        return nullptr;
    return enEditor<FamiliaEditor>(QStringLiteral("familiaEditor"));
}

std::optional<ProductCategory> TestFamiliasScreen::familia(const QString &nombre)
{
    // Reads from the server, not the screen, so checks see what was actually saved. The first
    // exact name match wins.
    for (const ProductCategory &f : await(FamiliaService().list()))
        if (f.name == nombre)
            return f;
    return std::nullopt;
}

void TestFamiliasScreen::listaOrdenadaSinDistinguirMayusculas()
{
    // Makes sure a lowercase "agua" and a capitalised "Bebidas" both exist. Plain code-point order
    // would put "Bebidas" first ('B' 0x42 < 'a' 0x61), so this pair shows that case is ignored.
    FamiliaWrite agua;
    agua.name = QStringLiteral("agua");
    await(FamiliaService().save(std::nullopt, agua));
    if (!familia(QStringLiteral("Bebidas"))) {
        FamiliaWrite bebidas;
        bebidas.name = QStringLiteral("Bebidas");
        await(FamiliaService().save(std::nullopt, bebidas));
    }
    QVERIFY(abrirLista());
    QStringList nombres;
    for (auto *tarjeta : _lista->findChildren<Tarjeta *>()) {
        // Only visible cards count, so hidden cards do not take part in the order check.
        if (tarjeta->isVisible())
            nombres.append(UiTest::hallar<QLabel>(tarjeta, QStringLiteral("nombre"))->text());
    }
    QVERIFY(nombres.indexOf(QStringLiteral("agua")) >= 0);
    QVERIFY(nombres.indexOf(QStringLiteral("agua")) < nombres.indexOf(QStringLiteral("Bebidas")));
    // Compares the shown order with a copy sorted by lowercased name, so any case-sensitive order
    // fails.
    QStringList ordenados = nombres;
    std::sort(ordenados.begin(), ordenados.end(),
              [](const QString &a, const QString &b) { return a.toLower() < b.toLower(); });
    QCOMPARE(nombres, ordenados);
}

void TestFamiliasScreen::nombreDeUnaLetra_data()
{
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<bool>("aceptado");
    // "  T " trims to a single letter and is refused, while " Tu " trims to "Tu" and is saved.
    QTest::newRow("one letter after trimming") << QStringLiteral("  T ") << false;
    QTest::newRow("two letters") << QStringLiteral(" Tu ") << true;
}

void TestFamiliasScreen::nombreDeUnaLetra()
{
    QFETCH(QString, nombre);
    QFETCH(bool, aceptado);
    QVERIFY(abrirLista());
    FamiliaEditor *editor = abrirEditor(std::nullopt);
    QVERIFY(editor);
    QTest::keyClicks(enEditor<CampoTexto>(QStringLiteral("nombre"))->edit(), nombre);
    // In both rows the leading spaces do not reach the initial, which is "T".
    QCOMPARE(enEditor<CuadroInicial>(QStringLiteral("cuadro"))->inicial(), QStringLiteral("T"));
    // A slow save: the button says so and takes no second tap meanwhile.
    if (aceptado)
        _e.server().addFault({{QStringLiteral("method"), QStringLiteral("POST")},
                              {QStringLiteral("path"), QStringLiteral("/api/categories")},
                              {QStringLiteral("delayMs"), 500}});
    QTest::mouseClick(enEditor<Boton>(QStringLiteral("guardar")), Qt::LeftButton);
    if (aceptado) {
        QCOMPARE(enEditor<Boton>(QStringLiteral("guardar"))->text(), QStringLiteral("Guardando..."));
        QVERIFY(!enEditor<Boton>(QStringLiteral("guardar"))->isEnabled());
    }
    // A refused name shows the error in the editor and in its label, and sends no POST at all.
    if (!aceptado) {
        QCOMPARE(editor->error(),
                 std::optional<QString>(QStringLiteral("El nombre debe tener al menos 2 letras.")));
        QVERIFY(enEditor<QLabel>(QStringLiteral("error"))->isVisible());
        QCOMPARE(_e.server().countRequests(QStringLiteral("POST"), QStringLiteral("/api/categories")), 0);
        return;
    }
    // On success the sheet closes, the toast appears, the server holds "Tu", and the open list
    // shows it without being reopened.
    QTRY_VERIFY(Superposicion::abiertas().isEmpty());
    QTRY_COMPARE(_e.mensajero->texto(), QStringLiteral("Familia creada."));
    QTRY_VERIFY(familia(QStringLiteral("Tu")).has_value());
    QTRY_VERIFY(std::any_of(_lista->familias().begin(), _lista->familias().end(),
                            [](const ProductCategory &f) { return f.name == QStringLiteral("Tu"); }));
}

void TestFamiliasScreen::combinadoApagadoEnviaNullYRecuerdaLaEleccion()
{
    const QList<ProductCategory> todas = await(FamiliaService().list());
    // The first family is edited and the third is chosen as its mix partner, so at least three
    // families are needed.
    QVERIFY(todas.size() >= 3);
    const ProductCategory editada = todas.at(0);
    const ProductCategory elegida = todas.at(2);
    QVERIFY(abrirLista());
    FamiliaEditor *editor = abrirEditor(editada.id);
    QVERIFY(editor);
    auto *combinado = enEditor<QAbstractButton>(QStringLiteral("combinado"));
    // Turns the mix on whatever the family had stored.
    if (!combinado->isChecked())
        QTest::mouseClick(combinado, Qt::LeftButton);
    QVERIFY(enEditor<QWidget>(QStringLiteral("combinarCon"))->isVisible());
    QTest::mouseClick(enEditor<Chip>(QStringLiteral("combinar_%1").arg(elegida.id)), Qt::LeftButton);
    QCOMPARE(editor->combinarCon(), std::optional<qint64>(elegida.id));

    // Switching off hides the chooser. Switching on again shows the earlier chip still selected,
    // so the choice survives while the mix is off.
    QTest::mouseClick(combinado, Qt::LeftButton);
    QVERIFY(!enEditor<QWidget>(QStringLiteral("combinarCon"))->isVisible());
    QTest::mouseClick(combinado, Qt::LeftButton);
    QVERIFY(enEditor<Chip>(QStringLiteral("combinar_%1").arg(elegida.id))->seleccionado());

    // Saves with the mix off. Even with a chip still chosen in the editor, the server must end up
    // with no mix target.
    QTest::mouseClick(combinado, Qt::LeftButton);
    QTest::mouseClick(enEditor<Boton>(QStringLiteral("guardar")), Qt::LeftButton);
    QTRY_COMPARE(_e.mensajero->texto(), QStringLiteral("Familia guardada."));
    const auto guardada = familia(editada.name);
    QVERIFY(guardada);
    QVERIFY(!guardada->allowCombination);
    QCOMPARE(guardada->combineWithCategoryId, std::nullopt);
}

void TestFamiliasScreen::notasRapidas()
{
    QVERIFY(abrirLista());
    FamiliaEditor *editor = abrirEditor(std::nullopt);
    QVERIFY(editor);
    QLineEdit *campo = enEditor<CampoTexto>(QStringLiteral("nuevaNota"))->edit();
    // Return and the add button both add a note, and notes are trimmed. "Sin sal" after "  sin sal
    // " adds nothing, so duplicates are caught ignoring case. The field is emptied after an add,
    // and a blank entry adds nothing.
    campo->setText(QStringLiteral("  sin sal "));
    QTest::keyClick(campo, Qt::Key_Return);
    campo->setText(QStringLiteral("Poco hecha"));
    QTest::mouseClick(enEditor<QToolButton>(QStringLiteral("anadirNota")), Qt::LeftButton);
    campo->setText(QStringLiteral("Sin sal"));
    QTest::keyClick(campo, Qt::Key_Return);
    QCOMPARE(editor->notas(), (QStringList{QStringLiteral("sin sal"), QStringLiteral("Poco hecha")}));
    QCOMPARE(campo->text(), QString());
    campo->setText(QStringLiteral("   "));
    QTest::keyClick(campo, Qt::Key_Return);
    QCOMPARE(editor->notas().size(), 2);

    // The delete mark of a note takes it away.
    QTest::mouseClick(enEditor<Chip>(QStringLiteral("nota_0")), Qt::LeftButton);
    // Taking away note 0 leaves only the second one.
    QCOMPARE(editor->notas(), QStringList{QStringLiteral("Poco hecha")});
}

void TestFamiliasScreen::laFamiliaEditadaNoSeMezclaConsigoMisma()
{
    QVERIFY(abrirLista());
    // The chooser must offer every family except the one being edited: exactly one fewer chip than
    // the list, and none for its own id.
    const ProductCategory editada = _lista->familias().constFirst();
    QVERIFY(abrirEditor(editada.id));
    auto *combinado = enEditor<QAbstractButton>(QStringLiteral("combinado"));
    if (!combinado->isChecked())
        QTest::mouseClick(combinado, Qt::LeftButton);
    QStringList ofrecidas;
    for (auto *chip : enEditor<QWidget>(QStringLiteral("combinarCon"))->findChildren<Chip *>())
        ofrecidas.append(chip->objectName());
    QCOMPARE(ofrecidas.size(), _lista->familias().size() - 1);
    QVERIFY(!ofrecidas.contains(QStringLiteral("combinar_%1").arg(editada.id)));
}

void TestFamiliasScreen::colorQueNoEsHexadecimal()
{
    // The back office takes only "#" and six hexadecimal digits, so a word comes from elsewhere.
    _e.server().addFault(
        {{QStringLiteral("path"), QStringLiteral("/api/categories")},
         {QStringLiteral("status"), 200},
         {QStringLiteral("body"), QStringLiteral(R"([{"id": 9, "name": "Rojas", "color": "rojo"},
                                              {"id": 8, "name": "Verdes", "color": "#16a34a"}])")}});
    QVERIFY(abrirLista());
    auto cuadro = [this](qint64 id) {
        return UiTest::hallar<Tarjeta>(_lista, QStringLiteral("familia_%1").arg(id))
            ->findChild<CuadroInicial *>(QStringLiteral("cuadro"));
    };
    QCOMPARE(cuadro(9)->color(), QColor(AppColors::familyFallback));
    QCOMPARE(cuadro(9)->inicial(), QStringLiteral("R"));
    QCOMPARE(cuadro(8)->color(), QColor(0x16, 0xA3, 0x4A));
    // Order taking falls back to teal for the same text.
    QCOMPARE(ComanderaScreen::parseColor(QStringLiteral("rojo")), QColor(AppColors::familyFallback));
}

void TestFamiliasScreen::borrarUnaFamiliaConArticulos()
{
    // A product with a category means its family is in use.
    const auto productos = await(ProductManagementService().getAllProductsForManagement());
    const auto conFamilia = std::find_if(productos.begin(), productos.end(),
                                         [](const Product &p) { return p.category.has_value(); });
    QVERIFY(conFamilia != productos.end());
    const ProductCategory ocupada = *conFamilia->category;
    QVERIFY(abrirLista());
    // Answers the next dialog with true only when its text mentions the rule. Any other text is
    // answered false, so the tap does not lead to the delete toast and the wait below fails.
    Superposicion::responderSiguiente([](Superposicion *capa) {
        auto *texto = capa->findChild<QLabel *>(QStringLiteral("textoDialogo"));
        return QVariant(texto &&
                        texto->text().contains(QStringLiteral("Solo se puede si no tiene artículos.")));
    });
    QTest::mouseClick(UiTest::hallar<Tarjeta>(_lista, QStringLiteral("familia_%1").arg(ocupada.id))
                          ->findChild<QToolButton *>(QStringLiteral("borrar")),
                      Qt::LeftButton);
    // The refusal comes back as an error toast starting with the family's name, and the family
    // stays on the server.
    QTRY_VERIFY(
        _e.mensajero->texto().startsWith(QStringLiteral("No se puede borrar «%1»").arg(ocupada.name)));
    QVERIFY(_e.mensajero->esError());
    QVERIFY(familia(ocupada.name).has_value());

    // One without products goes, with its name in the toast.
    FamiliaWrite vacia;
    vacia.name = QStringLiteral("Temporada");
    await(FamiliaService().save(std::nullopt, vacia));
    // The family is created behind the screen's back, so the list is reloaded and the test waits
    // until its card appears.
    await(_lista->recargar());
    const auto temporada = familia(QStringLiteral("Temporada"));
    QVERIFY(temporada);
    QTRY_VERIFY(UiTest::hallar<Tarjeta>(_lista, QStringLiteral("familia_%1").arg(temporada->id)));
    // Confirms the next delete dialog without looking at it.
    Superposicion::responderSiguiente(QVariant(true));
    QTest::mouseClick(UiTest::hallar<Tarjeta>(_lista, QStringLiteral("familia_%1").arg(temporada->id))
                          ->findChild<QToolButton *>(QStringLiteral("borrar")),
                      Qt::LeftButton);
    // This toast quotes the name with straight quotes, and the family is gone from the server.
    QTRY_COMPARE(_e.mensajero->texto(), QStringLiteral("\"Temporada\" borrada."));
    QCOMPARE(familia(QStringLiteral("Temporada")), std::nullopt);
}

// What the editor saves is what order taking offers after its next load: the family's
// colour on its chip, its quick notes in a line's note dialog, and a new mix family in
// the mix sheet of its products.
void TestFamiliasScreen::losCambiosLleganALaComandera()
{
    const auto productos = await(ProductManagementService().getAllProductsForManagement());
    // Needs an active product whose own family does not mix. Tapping it below is expected to put
    // one unit in the cart.
    const auto conFamilia = std::find_if(productos.begin(), productos.end(), [](const Product &p) {
        return p.active && p.category.has_value() && !p.category->allowCombination;
    });
    QVERIFY(conFamilia != productos.end());
    const Product bebida = *conFamilia;
    const ProductCategory editada = *bebida.category;
    // Picks palette entry 0 unless the family already has it, in which case entry 1. A colour
    // outside the palette gives indexOf -1 and so entry 0. The comparison lowercases the stored
    // colour.
    const qsizetype nuevoColor = ColorChoices::families.indexOf(editada.color.toLower()) == 0 ? 1 : 0;
    const QString color = ColorChoices::families.at(nuevoColor);
    const QString nota = QStringLiteral("Muy frío");

    QVERIFY(abrirLista());
    QVERIFY(abrirEditor(editada.id));
    // The colour buttons are named by their index in the same palette.
    QTest::mouseClick(enEditor<QAbstractButton>(QStringLiteral("color_%1").arg(nuevoColor)), Qt::LeftButton);
    QLineEdit *campoNota = enEditor<CampoTexto>(QStringLiteral("nuevaNota"))->edit();
    campoNota->setText(nota);
    QTest::keyClick(campoNota, Qt::Key_Return);
    QTest::mouseClick(enEditor<Boton>(QStringLiteral("guardar")), Qt::LeftButton);
    QTRY_COMPARE(_e.mensajero->texto(), QStringLiteral("Familia guardada."));
    QTRY_VERIFY(Superposicion::abiertas().isEmpty());

    // A new family whose products are served mixed with the edited one.
    QVERIFY(abrirEditor(std::nullopt));
    QTest::keyClicks(enEditor<CampoTexto>(QStringLiteral("nombre"))->edit(), QStringLiteral("Destilados"));
    // A new editor starts with the mix off, so one click turns it on before the edited family's
    // chip is chosen.
    QTest::mouseClick(enEditor<QAbstractButton>(QStringLiteral("combinado")), Qt::LeftButton);
    QTest::mouseClick(enEditor<Chip>(QStringLiteral("combinar_%1").arg(editada.id)), Qt::LeftButton);
    QTest::mouseClick(enEditor<Boton>(QStringLiteral("guardar")), Qt::LeftButton);
    QTRY_COMPARE(_e.mensajero->texto(), QStringLiteral("Familia creada."));
    const auto destilados = familia(QStringLiteral("Destilados"));
    QVERIFY(destilados);
    // A product in "Destilados" at price 6. Tapping it later should offer the edited family's
    // drink as its mix.
    ProductWrite ron;
    ron.name = QStringLiteral("Ron añejo");
    ron.price = 6;
    ron.categoryId = destilados->id;
    const qint64 ronId = await(ProductManagementService().createProduct(ron)).id;

    // Selling needs this till's cash open.
    const QByteArray token = _e.server().tokenFor(DemoUsers::ownerUser, DemoUsers::ownerPassword);
    QCOMPARE(_e.server()
                 .call("POST", QStringLiteral("/api/tpv/cash-sessions/open"),
                       QJsonDocument(
                           QJsonObject{{QStringLiteral("openingCash"), 0}, {QStringLiteral("terminalId"), 1}})
                           .toJson(),
                       token)
                 .status,
             201);
    // Reloads the tills and makes till 1 current before order taking opens, so the screen sees the
    // open cash session.
    await(TpvTerminalService::instance().list());
    await(TpvTerminalService::instance().setCurrentTerminal(1));
    ComanderaScreen *comandera = _e.abrirComandera();
    QVERIFY(comandera);
    QTRY_COMPARE(comandera->cajaAbierta(), std::optional<bool>(true));
    // The edited family's chip in order taking must carry the colour just saved.
    QCOMPARE(UiTest::hallar<Chip>(comandera, QStringLiteral("chip_%1").arg(editada.id))->color(),
             QColor(color));
    // Searches the product by name and taps its card; false when the card never showed.
    auto tocar = [comandera](qint64 id, const QString &nombre) {
        UiTest::hallar<CampoTexto>(comandera, QStringLiteral("buscar"))->edit()->setText(nombre);
        QRect rect;
        // Polls until the grid, filtered by the search, reports a valid rectangle for the product.
        // It then taps 20 px below the card's top, at its horizontal centre.
        if (!QTest::qWaitFor([&] { return (rect = comandera->grid()->rectProducto(id)).isValid(); }))
            return false;
        QTest::mouseClick(comandera->grid()->viewport(), Qt::LeftButton, {},
                          QPoint(rect.center().x(), rect.top() + 20));
        return true;
    };

    QVERIFY(tocar(bebida.id, bebida.name));
    QTRY_COMPARE(comandera->cart().unidades(), 1);
    QStringList rapidas;
    // Reads the next overlay (the note dialog), gathering notaRapida_0, notaRapida_1 and on until
    // an index is missing, then answers with an empty QVariant.
    Superposicion::responderSiguiente([&rapidas](Superposicion *capa) {
        for (int i = 0; auto *chip = capa->findChild<Chip *>(QStringLiteral("notaRapida_%1").arg(i)); ++i)
            rapidas.append(chip->text());
        return QVariant();
    });
    // The line's note button opens the dialog read above. The new note must be among its quick
    // notes, and the dialog must close.
    UiTest::hallar<QToolButton>(comandera, QStringLiteral("notaLinea_%1").arg(bebida.id))->click();
    QTRY_VERIFY(rapidas.contains(nota));
    QTRY_VERIFY(Superposicion::abiertas().isEmpty());

    bool ofrecida = false;
    // Tapping the rum, whose family mixes with the edited one, must open a sheet that offers the
    // chosen drink as mezcla_<id>.
    Superposicion::responderSiguiente([&ofrecida, &bebida](Superposicion *capa) {
        ofrecida = capa->findChild<QWidget *>(QStringLiteral("mezcla_%1").arg(bebida.id)) != nullptr;
        return QVariant();
    });
    QVERIFY(tocar(ronId, ron.name));
    QTRY_VERIFY(ofrecida);
}

QTEST_MAIN(TestFamiliasScreen)
#include "test_familiasscreen.moc"
