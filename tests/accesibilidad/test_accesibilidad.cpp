// The screens as assistive technology reads them (Qt's QAccessible interfaces, which
// AT-SPI and UI Automation expose): everything a person can press says what it is
// and can be pressed through the interface; an order can be taken without a pointer.

#include "pantallatest.h"

#include "main/escalaescritorio.h"
#include "providers/authprovider.h"
#include "screens/cashregisterscreen.h"
#include "screens/comanderascreen.h"
#include "screens/homescreen.h"
#include "screens/loginscreen.h"
#include "widgets/barradestinos.h"
#include "widgets/boton.h"
#include "widgets/campotexto.h"
#include "widgets/chip.h"
#include "widgets/mensajero.h"
#include "widgets/productogrid.h"
#include "widgets/selectortpv.h"
#include "widgets/tarjeta.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QSignalSpy>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

// Roles of controls a person presses or picks.
bool esPulsable(QAccessible::Role rol)
{
    // Only these roles count as something a person presses or picks; any other role, such as a
    // dialog, a label or a list container, returns false and is left out of the counts and checks
    // below.
    switch (rol) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ListItem:
    case QAccessible::Cell:
    case QAccessible::PageTab:
        return true;
    default:
        return false;
    }
}

// Treats a missing action interface like one with no actions, so callers can test emptiness alone.
QStringList acciones(QAccessibleInterface *iface)
{
    QAccessibleActionInterface *a = iface->actionInterface();
    return a ? a->actionNames() : QStringList();
}

// Builds the label used in failure messages: role, name, the object name of the nearest ancestor
// that has one (itself included), and the reported rectangle; for example "Button «Mesas» en
// destinos (10,700 120x48)". The "en" part is empty when no ancestor has an object name.
QString describir(QAccessibleInterface *iface)
{
    QString donde;
    // Climbs until the first non-empty object name, so an item without a QObject of its own
    // borrows its list's name.
    for (QAccessibleInterface *i = iface; i && donde.isEmpty(); i = i->parent()) {
        if (i->object() && !i->object()->objectName().isEmpty())
            donde = i->object()->objectName();
    }
    return QStringLiteral("%1 «%2» en %3 (%4)")
        .arg(qAccessibleRoleString(iface->role()), iface->text(QAccessible::Name), donde)
        .arg(QStringLiteral("%1,%2 %3x%4")
                 .arg(iface->rect().x())
                 .arg(iface->rect().y())
                 .arg(iface->rect().width())
                 .arg(iface->rect().height()));
}

// What a walk of the shown tree found.
struct Recorrido
{
    // Filled with describir() labels, so a failure lists every offending control at once.
    QStringList mudos;    // pressable without a name or without an action
    QStringList dialogos; // names of the dialogs shown
    // Counts every pressable control met, named or not, inside a dialog or not.
    int pulsables = 0;
    QStringList fueraDeCapa; // pressable controls outside the open dialog or sheet
    // Every visible interface in depth-first order; tapados() and porNombre() search this list.
    QList<QAccessibleInterface *> todos;
};

// Depth-first walk that fills `r`. `enCapa` is passed down by value, so it covers only the
// descendants of a Dialog and never its siblings.
void recorrer(QAccessibleInterface *iface, Recorrido &r, QSet<QAccessibleInterface *> &vistos,
              bool enCapa = false)
{
    // `vistos` keeps an interface reached twice in the reported tree from being counted twice or
    // looping forever.
    if (!iface || !iface->isValid() || vistos.contains(iface))
        return;
    vistos.insert(iface);
    const QAccessible::State estado = iface->state();
    // An invisible node ends the walk of its whole subtree, so its children are neither counted
    // nor checked.
    if (estado.invisible)
        return;
    r.todos.append(iface);
    const QAccessible::Role rol = iface->role();
    // A dialog's name is recorded, and everything under it is taken as inside the open layer.
    if (rol == QAccessible::Dialog) {
        r.dialogos.append(iface->text(QAccessible::Name));
        enCapa = true;
    }
    const QStringList a = acciones(iface);
    // A pressable role counts only with at least one action or with keyboard focus; a button role
    // with neither is ignored, not reported as mute.
    if (esPulsable(rol) && (!a.isEmpty() || estado.focusable)) {
        ++r.pulsables;
        // Collected on every walk, but read only when the test expects a dialog or sheet.
        if (!enCapa)
            r.fueraDeCapa.append(describir(iface));
        // A whitespace-only name counts as no name; a focusable control without actions is mute
        // too, since assistive technology could reach it but not press it.
        if (iface->text(QAccessible::Name).trimmed().isEmpty() || a.isEmpty())
            r.mudos.append(describir(iface));
    }
    for (int i = 0; i < iface->childCount(); ++i)
        recorrer(iface->child(i), r, vistos, enCapa);
}

// Starts at the window's interface, outside any dialog.
Recorrido recorrer(QWidget *raiz)
{
    Recorrido r;
    QSet<QAccessibleInterface *> vistos;
    recorrer(QAccessible::queryAccessibleInterface(raiz), r, vistos);
    return r;
}

// The pressable control that answers at the reported centre of `iface`: the deepest
// interface there, up to the nearest one a press would go to.
QAccessibleInterface *enSuCentro(QAccessibleInterface *raiz, QAccessibleInterface *iface)
{
    // Uses the reported centre, so a wrong reported rectangle makes the lookup land elsewhere and
    // is caught too.
    const QPoint centro = iface->rect().center();
    // childAt() gives only a direct child, so the loop below keeps descending from there.
    QAccessibleInterface *aqui = raiz->childAt(centro.x(), centro.y());
    while (aqui) {
        QAccessibleInterface *dentro = aqui->childAt(centro.x(), centro.y());
        // Stops at a leaf or when an interface answers with itself, which would otherwise loop
        // forever.
        if (!dentro || dentro == aqui)
            break;
        aqui = dentro;
    }
    // Climbs from the deepest hit to the nearest ancestor that recorrer() would count as
    // pressable, so a label inside a card resolves to the card; null when there is none.
    while (aqui && !(esPulsable(aqui->role()) && (!acciones(aqui).isEmpty() || aqui->state().focusable)))
        aqui = aqui->parent();
    return aqui;
}

// Pressable controls of the walk that another control hides: looked up at their centre,
// the tree answers something else (a control under a cover reads as shown).
QStringList tapados(QWidget *raiz, const Recorrido &r)
{
    // The lookups start from the root's interface, the same place where the walk began.
    QAccessibleInterface *raizIface = QAccessible::queryAccessibleInterface(raiz);
    QStringList fallos;
    for (QAccessibleInterface *iface : r.todos) {
        // Same pressable test as recorrer(), so both functions judge the same controls.
        if (!esPulsable(iface->role()) || (acciones(iface).isEmpty() && !iface->state().focusable))
            continue;
        // Scrolled out of its list or row: nothing to look up.
        QWidget *widget = nullptr;
        // Interfaces without a widget of their own, such as grid items, take the widget of their
        // nearest ancestor.
        for (QAccessibleInterface *i = iface; i && !widget; i = i->parent())
            widget = qobject_cast<QWidget *>(i->object());
        QRect visible;
        // Intersects the global rectangles of that widget and each ancestor up to `raiz`, then
        // stops. For example, an item centred at global y 900 in a list whose viewport spans y 100
        // to 800 falls outside and is skipped. With no widget at all, `visible` stays null and
        // nothing is looked up.
        for (const QWidget *w = widget; w; w = w == raiz ? nullptr : w->parentWidget()) {
            // The first rectangle seeds the intersection; a null QRect cannot be intersected into.
            const QRect propio(w->mapToGlobal(QPoint(0, 0)), w->size());
            visible = visible.isNull() ? propio : visible & propio;
        }
        if (!visible.contains(iface->rect().center()))
            continue;
        QAccessibleInterface *aqui = enSuCentro(raizIface, iface);
        // The failure reads "control → what answered", or "nada" when nothing pressable answers at
        // that point.
        if (aqui != iface)
            fallos.append(describir(iface) + QStringLiteral(" → ") +
                          (aqui ? describir(aqui) : QStringLiteral("nada")));
    }
    return fallos;
}

// The shown control named `nombre` (whole name, or its start when `prefijo`).
QAccessibleInterface *porNombre(QWidget *raiz, const QString &nombre, bool prefijo = false)
{
    // Walks the tree afresh on each call, so it sees the current screen. It returns the first
    // match in depth-first order.
    for (QAccessibleInterface *iface : recorrer(raiz).todos) {
        const QString n = iface->text(QAccessible::Name);
        if (prefijo ? n.startsWith(nombre) : n == nombre)
            return iface;
    }
    return nullptr;
}

bool pulsar(QAccessibleInterface *iface)
{
    // A null interface, or one without the press action, gives false instead of crashing, so
    // QVERIFY(pulsar(...)) reports the missing control.
    if (!iface || !acciones(iface).contains(QAccessibleActionInterface::pressAction()))
        return false;
    // Goes through the accessibility action, not a mouse event, as assistive technology would.
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

// One row of the data-driven walk per screen state; arbolSinControlesMudos() builds each one.
enum class Pantalla {
    login,
    inicio,
    comanderaMesas,
    comanderaProductos,
    hojaElegirMesa,
    selectorTpv,
    caja,
    dialogo,
    comanderaCajaCerrada
};

} // namespace

// Every slot runs between init() and cleanup(): a fresh session logged in as the owner, torn down
// afterwards.
class TestAccesibilidad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void arbolSinControlesMudos_data();
    void arbolSinControlesMudos();
    void nombresDeMesasTarjetasYPestanas();
    void pedidoPulsandoPorElInterfazAccesible();
    void pedidoConElTeclado();
    void avisoSeAnunciaComoAlerta();
    void vistaEscaladaDaLaGeometriaDibujada();
    void abrirCajaTecleandoElImporteYEnter();
    void tabuladorRecorreLaComandera();
    void controlTapadoNoQuedaEnElArbol();

private:
    ComanderaScreen *abrirComandera();

    PantallaTest _t;
    // A QPointer, so it turns null when the screen is destroyed, for instance when the window is
    // reset.
    QPointer<ComanderaScreen> _comandera;
    // Owns the provider registered as the global instance. cleanup() unregisters it before
    // destroying it, so the instance never points to a freed object.
    std::unique_ptr<AuthProvider> _auth;
};

// Runs once for the whole suite, so the cash it opens stays open for every test.
void TestAccesibilidad::initTestCase()
{
    QString error;
    QVERIFY2(_t.iniciar(QStringLiteral("test_accesibilidad"), &error), qPrintable(error));
    // "TPV Barra" sells with its cash open; "TPV Salón" stays closed.
    _t.llamar("POST", QStringLiteral("/api/tpv/cash-sessions/open"),
              QJsonDocument(QJsonObject{{QStringLiteral("openingCash"), 0},
                                        {QStringLiteral("openingNotes"), QString()},
                                        {QStringLiteral("terminalId"), 1}}));
}

void TestAccesibilidad::init()
{
    _t.nuevaSesion();
    _auth = std::make_unique<AuthProvider>();
    AuthProvider::setInstance(_auth.get());
    // The login must finish before each test body runs; a failed login fails the test in its
    // setup.
    QVERIFY(await(_auth->login(DemoUsers::ownerUser, DemoUsers::ownerPassword)));
}

void TestAccesibilidad::cleanup()
{
    // Unregisters before reset() so nothing reaches the provider while it is being destroyed.
    AuthProvider::setInstance(nullptr);
    _auth.reset();
    _t.terminar();
}

// Pushes a new comandera and waits for its catalogue, its tables and its cash check. Returns null
// if any of these takes more than 10 s, so callers wrap it in QVERIFY.
ComanderaScreen *TestAccesibilidad::abrirComandera()
{
    auto *pantalla = new ComanderaScreen;
    _comandera = pantalla;
    // The spies are created before the push, so signals emitted during the push itself are caught.
    QSignalSpy catalogo(pantalla, &ComanderaScreen::catalogoCargado);
    QSignalSpy mesas(pantalla, &ComanderaScreen::mesasCargadas);
    QSignalSpy caja(pantalla, &ComanderaScreen::cajaComprobada);
    // The result of the push is not needed; the empty handler only lets the returned task run
    // without blocking the test.
    QCoro::connect(_t.navegador->push(pantalla), _t.navegador, [](const QVariant &) {});
    // A count already above zero means the signal came synchronously; wait() would then miss it
    // and time out.
    if ((!catalogo.count() && !catalogo.wait(10000)) || (!mesas.count() && !mesas.wait(10000)) ||
        (!caja.count() && !caja.wait(10000)))
        return nullptr;
    return pantalla;
}

void TestAccesibilidad::arbolSinControlesMudos_data()
{
    // Each row names the screen state that the walk below checks.
    QTest::addColumn<Pantalla>("pantalla");
    QTest::newRow("login") << Pantalla::login;
    QTest::newRow("inicio") << Pantalla::inicio;
    QTest::newRow("comandera, mesas") << Pantalla::comanderaMesas;
    QTest::newRow("comandera, productos con mesa y dos líneas") << Pantalla::comanderaProductos;
    QTest::newRow("hoja Elegir mesa") << Pantalla::hojaElegirMesa;
    QTest::newRow("selector de TPV") << Pantalla::selectorTpv;
    QTest::newRow("caja") << Pantalla::caja;
    QTest::newRow("diálogo de confirmación") << Pantalla::dialogo;
    QTest::newRow("comandera con la caja cerrada") << Pantalla::comanderaCajaCerrada;
}

void TestAccesibilidad::arbolSinControlesMudos()
{
    QFETCH(Pantalla, pantalla);
    // Stays empty for plain screens, which turns off the dialog checks at the end.
    QString dialogo; // the name the open dialog or sheet must have
    switch (pantalla) {
    case Pantalla::login:
        _t.navegador->push(new LoginScreen);
        break;
    case Pantalla::inicio: {
        auto *inicio = new HomeScreen;
        QSignalSpy cargado(inicio, &HomeScreen::servicioCargado);
        _t.navegador->push(inicio);
        QVERIFY(cargado.count() || cargado.wait(10000));
        break;
    }
    case Pantalla::comanderaMesas:
        QVERIFY(abrirComandera());
        // The comandera does not necessarily open on the tables tab, so the tab is chosen
        // explicitly.
        _t.ventana->findChild<BarraDestinos *>(QStringLiteral("destinos"))->elegir(ComanderaScreen::mesas);
        break;
    case Pantalla::comanderaProductos: {
        QVERIFY(abrirComandera());
        // The click at (30, 20) lands inside table 5's tile and picks that table, which leads to
        // the products.
        QTest::mouseClick(_t.ventana->findChild<QWidget *>(QStringLiteral("mesa_%1").arg(_t.mesa("5"))),
                          Qt::LeftButton, {}, QPoint(30, 20));
        ProductoGrid *grid = _comandera->grid();
        grid->pulsarProducto(0);
        grid->pulsarProducto(1);
        // Two lines give the cart panel rows, with their controls, to walk.
        QTRY_COMPARE(_comandera->cart().lineas().size(), 2);
        break;
    }
    case Pantalla::hojaElegirMesa:
        QVERIFY(abrirComandera());
        // This button opens the "Elegir mesa" sheet as an overlay.
        _t.ventana->findChild<QAbstractButton *>(QStringLiteral("accionMesa"))->click();
        dialogo = QStringLiteral("Elegir mesa");
        break;
    case Pantalla::selectorTpv:
        QVERIFY(abrirComandera());
        // The selector's result is ignored; only the open sheet is walked.
        QCoro::connect(mostrarSelectorTpv(_comandera.data()), _comandera.data(),
                       [](const std::optional<TpvTerminal> &) {});
        dialogo = QStringLiteral("¿En qué TPV estás?");
        break;
    case Pantalla::caja: {
        auto *caja = new CashRegisterScreen;
        QSignalSpy cargado(caja, &CashRegisterScreen::cargado);
        _t.navegador->push(caja);
        QVERIFY(cargado.count() || cargado.wait(10000));
        break;
    }
    case Pantalla::dialogo:
        // The confirmation stays open, since nothing answers it, while the tree is walked.
        QCoro::connect(confirmar(_t.navegador, QStringLiteral("¿Borrar la nota?"),
                                 QStringLiteral("No se puede deshacer."), QStringLiteral("Borrar")),
                       _t.navegador, [](bool) {});
        dialogo = QStringLiteral("¿Borrar la nota?");
        break;
    case Pantalla::comanderaCajaCerrada:
        // "TPV Salón" has its cash closed: a cover stands over the products and the tables.
        _t.ventana.reset();
        _t.nuevaSesion(QStringLiteral("TPV Salón"));
        QVERIFY(abrirComandera());
        // The walk would prove nothing before the cover is actually shown.
        QTRY_VERIFY(_t.ventana->findChild<QWidget *>(QStringLiteral("cajaCerrada")) &&
                    _t.ventana->findChild<QWidget *>(QStringLiteral("cajaCerrada"))->isVisible());
        break;
    }
    // Overlays can open after an event-loop turn, so the walk waits for one.
    if (!dialogo.isEmpty())
        QTRY_VERIFY(!Superposicion::abiertas().isEmpty());
    // Processes pending events so that layouts and visibility settle before the tree is read.
    QTest::qWait(0);
    const Recorrido r = recorrer(_t.ventana.get());
    // Guards against a nearly empty tree, which would pass the checks below trivially.
    QVERIFY2(r.pulsables >= 2,
             qPrintable(QStringLiteral("only %1 pressable controls found").arg(r.pulsables)));
    // The message reads, for example, "3 of 14 pressable controls lack a name or action:" followed
    // by one describir() label per line.
    QVERIFY2(r.mudos.isEmpty(),
             qPrintable(QStringLiteral("%1 of %2 pressable controls lack a name or action:\n")
                            .arg(r.mudos.size())
                            .arg(r.pulsables) +
                        r.mudos.join(QLatin1Char('\n'))));
    // Every control in the tree answers at its own reported centre: none is reported as
    // shown while something else covers it.
    const QStringList ocultos = tapados(_t.ventana.get(), r);
    QVERIFY2(
        ocultos.isEmpty(),
        qPrintable(QStringLiteral("%1 controls hidden by another yet in the tree:\n").arg(ocultos.size()) +
                   ocultos.join(QLatin1Char('\n'))));
    // With a dialog expected, its name must appear among the dialogs found, and no pressable
    // control may sit outside it.
    if (!dialogo.isEmpty()) {
        QVERIFY2(r.dialogos.contains(dialogo), qPrintable(r.dialogos.join(QStringLiteral(" | "))));
        QVERIFY2(r.fueraDeCapa.isEmpty(), qPrintable(QStringLiteral("covered but still in the tree:\n") +
                                                     r.fueraDeCapa.join(QLatin1Char('\n'))));
    }
}

void TestAccesibilidad::nombresDeMesasTarjetasYPestanas()
{
    const qint64 mesa = _t.mesa(QStringLiteral("5"));
    // One Caña at 20.9 with 10% VAT is put on table 5 through the API before the screen opens, so
    // the tile shows the table as occupied, with an amount.
    _t.llamar("POST", QStringLiteral("/api/tpv/tables/%1/order/lines").arg(mesa),
              QJsonDocument(
                  QJsonObject{{QStringLiteral("lines"),
                               QJsonArray{QJsonObject{{QStringLiteral("description"), QStringLiteral("Caña")},
                                                      {QStringLiteral("quantity"), 1},
                                                      {QStringLiteral("unitPrice"), 20.9},
                                                      {QStringLiteral("vatRate"), 10}}}}}));
    QVERIFY(abrirComandera());
    QWidget *raiz = _t.ventana.get();
    QVERIFY(porNombre(raiz, QStringLiteral("Mesas")));
    // Pressing "Mesas" through the interface must switch the tab just as a tap would.
    pulsar(porNombre(raiz, QStringLiteral("Mesas")));
    QTRY_COMPARE(_comandera->tab(), int(ComanderaScreen::mesas));
    // The tables load again when the tab opens; the tile says the amount it shows.
    QTRY_VERIFY(_t.ventana->findChild<QLabel *>(QStringLiteral("importeMesa_%1").arg(mesa)));
    const QString importe =
        _t.ventana->findChild<QLabel *>(QStringLiteral("importeMesa_%1").arg(mesa))->text();
    QVERIFY(importe.contains(QStringLiteral("€")));
    // The name is built from the same label text, so the name and the drawn amount cannot drift
    // apart, whatever the currency format.
    QTRY_VERIFY(porNombre(raiz, QStringLiteral("Mesa 5, ocupada, ") + importe));
    QAccessibleInterface *tile = porNombre(raiz, QStringLiteral("Mesa 5, ocupada, ") + importe);
    QCOMPARE(tile->role(), QAccessible::Button);
    QVERIFY(tile->state().focusable);
    // Its pencil and "Mover" are named children of the tile.
    QStringList hijos;
    // Only pressable children are kept, and in their order, so the comparison checks both the
    // names and the order.
    for (int i = 0; i < tile->childCount(); ++i) {
        if (esPulsable(tile->child(i)->role()))
            hijos.append(tile->child(i)->text(QAccessible::Name));
    }
    QCOMPARE(hijos, (QStringList{QStringLiteral("Modificar"), QStringLiteral("Mover de mesa")}));
    // Pressing the tile through its interface must pick the table.
    QVERIFY(pulsar(tile));
    QTRY_COMPARE(_comandera->selectedTableName(), std::optional<QString>(QStringLiteral("5")));

    // A card says its price and, once it has them, its units in the cart; the "−" shows up with them.
    _t.ventana->findChild<CampoTexto *>(QStringLiteral("buscar"))->edit()->setText(QStringLiteral("caña"));
    // Prefix match, because the rest of the name carries the price and the units.
    QAccessibleInterface *tarjeta = porNombre(raiz, QStringLiteral("Caña, "), true);
    QVERIFY(tarjeta);
    QCOMPARE(tarjeta->role(), QAccessible::ListItem);
    QVERIFY(!tarjeta->text(QAccessible::Name).contains(QStringLiteral("en el carrito")));
    // Before any units are added, the card has one child, the add button.
    QCOMPARE(tarjeta->childCount(), 1);
    QCOMPARE(tarjeta->child(0)->text(QAccessible::Name), QStringLiteral("Añadir una Caña"));
    // Pressing the child and then the card gives two units, one from each.
    QVERIFY(pulsar(tarjeta->child(0)));
    QVERIFY(pulsar(tarjeta));
    QTRY_VERIFY(tarjeta->text(QAccessible::Name).endsWith(QStringLiteral(", 2 en el carrito")));
    // The "−" comes first once units exist, so child(0) now removes one.
    QCOMPARE(tarjeta->childCount(), 2);
    QCOMPARE(tarjeta->child(0)->text(QAccessible::Name), QStringLiteral("Quitar una Caña"));
    QVERIFY(pulsar(tarjeta->child(0)));
    QTRY_VERIFY(tarjeta->text(QAccessible::Name).endsWith(QStringLiteral(", 1 en el carrito")));
    // The bottom bar's destinations are page tabs, the current one selected.
    QAccessibleInterface *productos = porNombre(raiz, QStringLiteral("Productos"));
    QVERIFY(productos);
    QCOMPARE(productos->role(), QAccessible::PageTab);
    QVERIFY(productos->state().selected);
}

// The whole order is taken through pulsar() alone, with no mouse or keyboard events.
void TestAccesibilidad::pedidoPulsandoPorElInterfazAccesible()
{
    QVERIFY(abrirComandera());
    QWidget *raiz = _t.ventana.get();
    QVERIFY(pulsar(porNombre(raiz, QStringLiteral("Mesas"))));
    QTRY_VERIFY(porNombre(raiz, QStringLiteral("Mesa 7, libre")));
    QVERIFY(pulsar(porNombre(raiz, QStringLiteral("Mesa 7, libre"))));
    // Qt presses a button through its interface as an animated click.
    QTRY_COMPARE(_comandera->selectedTableName(), std::optional<QString>(QStringLiteral("7")));
    // Picking a table moves to the products tab on its own.
    QTRY_COMPARE(_comandera->tab(), int(ComanderaScreen::productos));
    QVERIFY(pulsar(porNombre(raiz, QStringLiteral("Caña, "), true)));
    QVERIFY(pulsar(porNombre(raiz, QStringLiteral("Añadir una Caña"))));
    // Looked up again after the presses, since the card's name changes with its units.
    QTRY_VERIFY(porNombre(raiz, QStringLiteral("Caña, "), true));
    QVERIFY(porNombre(raiz, QStringLiteral("Caña, "), true)
                ->text(QAccessible::Name)
                .endsWith(QStringLiteral(", 2 en el carrito")));
    // Both presses are one line with quantity 2, not two lines.
    QCOMPARE(_comandera->cart().lineas().size(), 1);
    QCOMPARE(_comandera->cart().lineas().constFirst().quantity, 2);
}

void TestAccesibilidad::pedidoConElTeclado()
{
    QVERIFY(abrirComandera());
    auto *destinos = _t.ventana->findChild<BarraDestinos *>(QStringLiteral("destinos"));
    destinos->setFocus(Qt::TabFocusReason);
    // The bar: arrows move between destinations, Enter opens the one marked.
    QTest::keyClick(destinos, Qt::Key_Right);
    // From the focused bar, Right alone is enough to reach the tables tab.
    QTRY_COMPARE(_comandera->tab(), int(ComanderaScreen::mesas));
    auto *tile = _t.ventana->findChild<QAbstractButton *>(QStringLiteral("mesa_%1").arg(_t.mesa("7")));
    QVERIFY(tile);
    // Exactly TabFocus: tiles take focus from the keyboard, not from clicks.
    QCOMPARE(tile->focusPolicy(), Qt::TabFocus);
    tile->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tile, Qt::Key_Return);
    // A plain QCOMPARE, so Return must pick the table at once; only the tab change may take time.
    QCOMPARE(_comandera->selectedTableName(), std::optional<QString>(QStringLiteral("7")));
    QTRY_COMPARE(_comandera->tab(), int(ComanderaScreen::productos));
    // Typing a table's name in the tables tab picks it.
    destinos->elegir(ComanderaScreen::mesas);
    QTRY_VERIFY(_t.ventana->findChild<QAbstractButton *>(QStringLiteral("mesa_%1").arg(_t.mesa("3"))));
    auto *otra = _t.ventana->findChild<QAbstractButton *>(QStringLiteral("mesa_%1").arg(_t.mesa("7")));
    otra->setFocus(Qt::TabFocusReason);
    // Typing "3" on tile 7 picks table 3, so a table is picked by the digit typed, not by the
    // focused tile.
    QTest::keyClick(otra, Qt::Key_3);
    QTRY_COMPARE(_comandera->selectedTableName(), std::optional<QString>(QStringLiteral("3")));
    QTRY_COMPARE(_comandera->tab(), int(ComanderaScreen::productos));
    destinos->elegir(ComanderaScreen::mesas);
    QTRY_VERIFY(_t.ventana->findChild<QAbstractButton *>(QStringLiteral("mesa_%1").arg(_t.mesa("7"))));
    otra = _t.ventana->findChild<QAbstractButton *>(QStringLiteral("mesa_%1").arg(_t.mesa("7")));
    otra->setFocus(Qt::TabFocusReason);
    QTest::keyClick(otra, Qt::Key_7);
    QTRY_COMPARE(_comandera->selectedTableName(), std::optional<QString>(QStringLiteral("7")));

    // The search: Enter adds the one product that matches, and nothing while several do.
    QLineEdit *busqueda = _t.ventana->findChild<CampoTexto *>(QStringLiteral("buscar"))->edit();
    busqueda->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(busqueda, QStringLiteral("ca"));
    QTest::keyClick(busqueda, Qt::Key_Return);
    // Checked at once after Enter, so an add made later would slip past; the "bravas" case below
    // then shows that Enter does add.
    QCOMPARE(_comandera->cart().lineas().size(), 0);
    busqueda->clear();
    QTest::keyClicks(busqueda, QStringLiteral("bravas"));
    QTest::keyClick(busqueda, Qt::Key_Return);
    QTRY_COMPARE(_comandera->cart().lineas().size(), 1);

    // The grid: Tab reaches it, Enter and Space add the focused card, "−" takes one away.
    ProductoGrid *grid = _comandera->grid();
    // A bit test, so a policy that includes TabFocus, such as StrongFocus, also passes.
    QCOMPARE(grid->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
    grid->setFocus(Qt::TabFocusReason);
    // Space and Enter act on the current card, so there must be one.
    QVERIFY(grid->currentIndex().isValid());
    QTest::keyClick(grid, Qt::Key_Space);
    QTest::keyClick(grid, Qt::Key_Enter);
    // The search added 1 and Space and Enter add 1 each, giving 3, which also shows that the
    // focused card is the product already in the cart.
    QTRY_COMPARE(_comandera->cart().lineas().constFirst().quantity, 3);
    QTest::keyClick(grid, Qt::Key_Minus);
    QTRY_COMPARE(_comandera->cart().lineas().constFirst().quantity, 2);

    // A kit button: Enter presses the focused one.
    auto *enviar = _t.ventana->findChild<Boton *>(QStringLiteral("enviar"));
    // Without this button the check is skipped.
    if (enviar) {
        QSignalSpy pulsado(enviar, &QAbstractButton::clicked);
        enviar->setFocus(Qt::TabFocusReason);
        QTest::keyClick(enviar, Qt::Key_Return);
        // Exactly one click: Return must not press twice.
        QCOMPARE(pulsado.count(), 1);
    }
}

void TestAccesibilidad::avisoSeAnunciaComoAlerta()
{
    _t.mensajero->mostrar(QStringLiteral("Enviado a cocina"));
    auto *toast = _t.ventana->findChild<QWidget *>(QStringLiteral("toast"));
    QVERIFY(toast);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(toast);
    // The alert role is what lets screen readers announce the toast without it taking focus.
    QCOMPARE(iface->role(), QAccessible::AlertMessage);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Enviado a cocina"));
}

// Builds the content inside the scaled desktop view and checks that the reported rectangles, and
// the lookups at their centres, match what is drawn after scaling.
void TestAccesibilidad::vistaEscaladaDaLaGeometriaDibujada()
{
    auto *contenido = new QWidget;
    auto *col = new QVBoxLayout(contenido);
    auto *boton = new Boton(QStringLiteral("INICIAR SESIÓN"));
    auto *tarjeta = new Tarjeta;
    tarjeta->setPulsable(true);
    tarjeta->setMinimumHeight(80);
    auto *texto = new QLabel(QStringLiteral("TPV Barra"), tarjeta);
    Q_UNUSED(texto);
    auto *barra = new BarraDestinos;
    barra->agregar(QStringLiteral("productos"), QStringLiteral("Productos"));
    barra->agregar(QStringLiteral("mesas"), QStringLiteral("Mesas"));
    col->addWidget(boton);
    col->addWidget(tarjeta);
    col->addStretch();
    col->addWidget(barra);
    EscalaEscritorioVista vista(contenido);
    // A fixed size makes the scaling and the geometry repeatable.
    vista.resize(1366, 820);
    vista.show();
    QVERIFY(QTest::qWaitForWindowExposed(&vista));
    // The bar has no destination rectangles until it is laid out.
    QTRY_VERIFY(barra->width() > 0);
    const QPoint origen = vista.viewport()->mapToGlobal(QPoint(0, 0));
    // Maps a rectangle of `w` to content coordinates, through enVista() to view coordinates,
    // rounds it outward to whole pixels and moves it to global coordinates, where accessibility
    // rectangles live.
    const auto dibujado = [&](QWidget *w, QRect r) {
        const QPointF a = vista.enVista(QPointF(w->mapTo(contenido, r.topLeft())));
        const QPointF b =
            vista.enVista(QPointF(w->mapTo(contenido, r.topLeft()) + QPoint(r.width(), r.height())));
        return QRectF(a, b).toAlignedRect().translated(origen);
    };
    // Allows 1 px of rounding on each edge: a reported rectangle 1 px off passes, 2 px off fails.
    const auto cerca = [](QRect a, QRect b) {
        return std::abs(a.left() - b.left()) <= 1 && std::abs(a.top() - b.top()) <= 1 &&
               std::abs(a.right() - b.right()) <= 1 && std::abs(a.bottom() - b.bottom()) <= 1;
    };
    QAccessibleInterface *tarjetaIface = QAccessible::queryAccessibleInterface(tarjeta);
    QVERIFY2(cerca(tarjetaIface->rect(), dibujado(tarjeta, tarjeta->rect())),
             qPrintable(describir(tarjetaIface)));
    QAccessibleInterface *barraIface = QAccessible::queryAccessibleInterface(barra);
    QCOMPARE(barraIface->childCount(), 2);
    QAccessibleInterface *mesas = barraIface->child(1);
    // Destination 1 is "Mesas", the second one added.
    QVERIFY2(cerca(mesas->rect(), dibujado(barra, barra->rectDestino(1))), qPrintable(describir(mesas)));
    // Looked up at its drawn centre, a destination answers as itself.
    const QPoint centro = dibujado(barra, barra->rectDestino(1)).center();
    // Must be that exact interface, not the bar itself or the other destination.
    QCOMPARE(barraIface->childAt(centro.x(), centro.y()), mesas);
    // Qt's own widgets too: a button is reported where it is drawn, and the content
    // looked up at its drawn centre answers with it.
    QAccessibleInterface *botonIface = QAccessible::queryAccessibleInterface(boton);
    QVERIFY2(cerca(botonIface->rect(), dibujado(boton, boton->rect())), qPrintable(describir(botonIface)));
    const QPoint centroBoton = dibujado(boton, boton->rect()).center();
    // Looked up from the content root, so the scaled lookup of a plain Qt widget is checked as
    // well.
    QCOMPARE(QAccessible::queryAccessibleInterface(contenido)->childAt(centroBoton.x(), centroBoton.y()),
             botonIface);
}

void TestAccesibilidad::abrirCajaTecleandoElImporteYEnter()
{
    // "TPV Salón" has its cash closed: typing an amount replaces the suggested one and
    // Enter opens the cash with it.
    _t.ventana.reset();
    _t.nuevaSesion(QStringLiteral("TPV Salón"));
    auto *caja = new CashRegisterScreen;
    QSignalSpy cargado(caja, &CashRegisterScreen::cargado);
    _t.navegador->push(caja);
    QVERIFY(cargado.count() || cargado.wait(10000));
    // From here on, only the open request made by this test is counted.
    _t.server->clearRequestLog();
    // Cleared so that the wait below needs a reload after the cash opens, not the first load.
    cargado.clear();
    caja->findChild<Boton *>(QStringLiteral("abrirCaja"))->click();
    QTRY_VERIFY(
        !Superposicion::abiertas().isEmpty() &&
        Superposicion::abiertas().constLast()->findChild<CampoTexto *>(QStringLiteral("efectivoInicial")));
    // The last open overlay is the topmost one, the dialog just opened.
    Superposicion *dialogo = Superposicion::abiertas().constLast();
    QLineEdit *importe = dialogo->findChild<CampoTexto *>(QStringLiteral("efectivoInicial"))->edit();
    QTest::keyClicks(importe, QStringLiteral("100"));
    // Exactly "100": the typing replaced the suggested amount instead of adding to it.
    QCOMPARE(importe->text(), QStringLiteral("100"));
    QTest::keyClick(importe, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(cargado.count() >= 1, 10000);
    // Exactly one request, so Enter neither opened twice nor failed to open.
    QCOMPARE(_t.server->countRequests(QStringLiteral("POST"), QStringLiteral("/api/tpv/cash-sessions/open")),
             1);
    QVERIFY(caja->sesionAbierta());
    QCOMPARE(caja->sesionAbierta()->openingCash, 100.0);
}

void TestAccesibilidad::tabuladorRecorreLaComandera()
{
    // A table and two cart lines, each with its note button: Tab from the search goes
    // through the families, the grid and the cart to "Enviar", never sticking on one control.
    QVERIFY(abrirComandera());
    QTest::mouseClick(_t.ventana->findChild<QWidget *>(QStringLiteral("mesa_%1").arg(_t.mesa("5"))),
                      Qt::LeftButton, {}, QPoint(30, 20));
    ProductoGrid *grid = _comandera->grid();
    // Two products are needed for the two cart lines.
    QTRY_VERIFY(grid->isVisible() && grid->model()->rowCount() >= 2);
    grid->pulsarProducto(0);
    grid->pulsarProducto(1);
    QTRY_COMPARE(_comandera->cart().lineas().size(), 2);
    QLineEdit *busqueda = _t.ventana->findChild<CampoTexto *>(QStringLiteral("buscar"))->edit();
    // Tab only moves focus within the active window, so the test waits for it.
    _t.ventana->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_t.ventana.get()));
    busqueda->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(busqueda->hasFocus());

    enum Parada { busquedaP, familias, productos, carrito, enviar };
    // Sorts the focused widget into a stop. The checks run in order, and the cart is recognised
    // through any ancestor named "carritoPanel". Widgets that match none may appear between stops
    // without failing the test.
    const auto parada = [&](QWidget *w) -> std::optional<Parada> {
        if (w == busqueda)
            return busquedaP;
        if (qobject_cast<Chip *>(w))
            return familias;
        if (w == grid)
            return productos;
        if (w->objectName() == QLatin1String("enviar"))
            return enviar;
        for (QWidget *p = w; p; p = p->parentWidget())
            if (p->objectName() == QLatin1String("carritoPanel"))
                return carrito;
        return std::nullopt;
    };
    // Each stop is added on its first visit, so the final comparison checks the order in which
    // stops were first reached.
    QList<Parada> vistas{busquedaP};
    QStringList camino;
    QWidget *antes = busqueda;
    bool atascado = false;
    // At most 60 presses; the walk ends as soon as "Enviar" is reached.
    for (int i = 0; i < 60 && !vistas.contains(enviar); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *ahora = QApplication::focusWidget();
        QAccessibleInterface *iface = ahora ? QAccessible::queryAccessibleInterface(ahora) : nullptr;
        // Records the accessible name, else the object name, else "?", to show the path when the
        // test fails.
        camino << (iface && !iface->text(QAccessible::Name).isEmpty() ? iface->text(QAccessible::Name)
                   : ahora                                            ? ahora->objectName()
                                                                      : QStringLiteral("?"));
        // Losing focus, or keeping it on the same widget after Tab, counts as stuck.
        if (!ahora || ahora == antes) {
            atascado = true;
            break;
        }
        antes = ahora;
        if (const auto p = parada(ahora); p && !vistas.contains(*p))
            vistas << *p;
    }
    const QString recorrido = camino.join(QStringLiteral(" → "));
    QVERIFY2(!atascado, qPrintable(QStringLiteral("Tab sticks: ") + recorrido));
    // All five stops, first reached in this order, and no other.
    QVERIFY2((vistas == QList<Parada>{busquedaP, familias, productos, carrito, enviar}),
             qPrintable(recorrido));
}

void TestAccesibilidad::controlTapadoNoQuedaEnElArbol()
{
    // A cover laid over a button, as the closed cash covers the products: the button still
    // reads as shown, and the walk must tell.
    QWidget ventana;
    ventana.resize(400, 300);
    // StackAll shows both layers at once; raising the cover puts it on top.
    auto *capas = new QStackedLayout(&ventana);
    capas->setStackingMode(QStackedLayout::StackAll);
    auto *debajo = new QWidget;
    auto *col = new QVBoxLayout(debajo);
    col->addWidget(new Boton(QStringLiteral("Cobrar")));
    auto *tapa = new QWidget;
    // Fills its background so that the cover actually hides what lies below it.
    tapa->setAutoFillBackground(true);
    auto *colTapa = new QVBoxLayout(tapa);
    colTapa->addWidget(new Boton(QStringLiteral("Abrir caja")));
    capas->addWidget(debajo);
    capas->addWidget(tapa);
    tapa->raise();
    ventana.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ventana));
    // Only "Cobrar" must be reported: "Abrir caja" sits on the cover and answers at its own
    // centre.
    const QStringList ocultos = tapados(&ventana, recorrer(&ventana));
    QCOMPARE(ocultos.size(), 1);
    QVERIFY2(ocultos.constFirst().contains(QStringLiteral("«Cobrar»")), qPrintable(ocultos.constFirst()));
}

QTEST_MAIN(TestAccesibilidad)
#include "test_accesibilidad.moc"
