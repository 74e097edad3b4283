// "Meseros" against duzorodo-server: names, roles, the switch of each employee and the
// read-modify-write of its permissions.

#include "gestion.h"

#include "models/employee.h"
#include "screens/waitersscreen.h"
#include "widgets/superposicion.h"
#include "widgets/tarjeta.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>

using namespace Gestion;

// Every case talks to one server started in initTestCase, so whatever one case stores on it is
// seen by the cases after it. Qt Test runs the slots in declaration order. init calls entrar and
// builds a new Ventana before each case, and cleanup destroys that Ventana afterwards.
class TestWaitersScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void displayName_data();
    void displayName();
    void cardsOfEveryKindOfEmployee();
    void toggleKeepsEveryOtherStoredKey();
    void refusedChangeShowsTheServersMessageAndTheOldValue_data();
    void refusedChangeShowsTheServersMessageAndTheOldValue();
    void oneSavingSwitchLeavesTheOthersUsable();
    void emptyListShowsTheTwoLineText();

private:
    // Returns false if the screen is still loading when qWaitFor's default timeout runs out, so
    // callers wrap it in QVERIFY.
    bool abrir();
    // Gives null when no card carries the expected object name.
    QWidget *tarjeta(const QString &usuario) const;
    // Gives 0 when the server lists no employee with that user name.
    qint64 idDe(const QString &usuario) const;

    std::unique_ptr<ServerFixture> _server;
    std::unique_ptr<Ventana> _ventana;
    // A QPointer, so a deleted screen reads as null instead of dangling.
    QPointer<WaitersScreen> _pantalla;
};

void TestWaitersScreen::initTestCase()
{
    UiSession::withoutAnimations();
    _server = servidor();
    // A failure here makes Qt Test skip every case, and startError carries the server's own
    // output.
    QVERIFY2(_server->isRunning(), qPrintable(_server->startError()));
}

void TestWaitersScreen::init()
{
    entrar(*_server);
    _ventana = std::make_unique<Ventana>();
}

void TestWaitersScreen::cleanup()
{
    // The window is reset before flushDeletes runs.
    _ventana.reset();
    UiSession::flushDeletes();
}

bool TestWaitersScreen::abrir()
{
    _pantalla = _ventana->abrir(new WaitersScreen);
    return QTest::qWaitFor([this] { return !_pantalla->cargando(); });
}

qint64 TestWaitersScreen::idDe(const QString &usuario) const
{
    // Fetches the whole list from the server on every lookup; no id is kept between calls or
    // cases.
    for (const Employee &empleado : await(EmployeeManagementService().getEmployees())) {
        if (empleado.username == usuario)
            return empleado.id;
    }
    return 0;
}

QWidget *TestWaitersScreen::tarjeta(const QString &usuario) const
{
    // Cards are named empleado_<id>. An unknown user gets id 0 and so looks for empleado_0.
    return _pantalla->findChild<Tarjeta *>(QStringLiteral("empleado_%1").arg(idDe(usuario)));
}

void TestWaitersScreen::displayName_data()
{
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<QString>("lastName");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("nombre");
    QTest::addColumn<QString>("avatar");

    QTest::newRow("both names") << "Ana"
                                << "Gómez"
                                << "ana@x.es"
                                << "Ana Gómez"
                                << "A";
    // A blank last name adds no trailing space.
    QTest::newRow("first name only") << "Ana"
                                     << "  "
                                     << "ana@x.es"
                                     << "Ana"
                                     << "A";
    // Non-blank parts are joined with one space and are not trimmed, so the avatar is the leading
    // space itself.
    QTest::newRow("untrimmed parts kept") << " ana"
                                          << "Gómez "
                                          << "x"
                                          << " ana Gómez "
                                          << " ";
    // When both names are blank, the user name stands in for the name.
    QTest::newRow("no names: the user name") << ""
                                             << " "
                                             << "barra@x.es"
                                             << "barra@x.es"
                                             << "B";
    // With nothing at all the name is empty and the avatar falls back to "?".
    QTest::newRow("nothing at all") << ""
                                    << ""
                                    << ""
                                    << ""
                                    << "?";
}

void TestWaitersScreen::displayName()
{
    QFETCH(QString, firstName);
    QFETCH(QString, lastName);
    QFETCH(QString, username);
    QFETCH(QString, nombre);
    QFETCH(QString, avatar);

    Employee empleado;
    empleado.firstName = firstName;
    empleado.lastName = lastName;
    empleado.username = username;
    QCOMPARE(empleado.displayName(), nombre);
    // inicial is static and is fed the displayName result, just as the cards use it.
    QCOMPARE(WaitersScreen::inicial(empleado.displayName()), avatar);
}

void TestWaitersScreen::cardsOfEveryKindOfEmployee()
{
    QVERIFY(abrir());
    struct Caso
    {
        QString usuario;
        QString nombre;
        QString detalle;
        // Expected checked state of the card's switch.
        bool encendido;
        // Expected enabled state: false for accounts that already have full access.
        bool usable;
    };
    // Owner and administrator cards show the full-access text with a switch that is on but
    // disabled. Other cards show the user name as detail, and a usable switch that reflects till
    // access. The last row has no names, so all three texts are its user name.
    const QList<Caso> casos{
        {DemoUsers::ownerUser, QStringLiteral("Lola Martín"),
         QStringLiteral("Propietario: ya tiene acceso completo"), true, false},
        {QStringLiteral("marta@laesquina.es"), QStringLiteral("Marta Vidal"),
         QStringLiteral("Administrador: ya tiene acceso completo"), true, false},
        {DemoUsers::waiterUser, QStringLiteral("Pablo Ruiz"), DemoUsers::waiterUser, true, true},
        {DemoUsers::noTillUser, QStringLiteral("Ana Gómez"), DemoUsers::noTillUser, false, true},
        {QStringLiteral("barra@laesquina.es"), QStringLiteral("barra@laesquina.es"),
         QStringLiteral("barra@laesquina.es"), true, true},
    };
    for (const Caso &caso : casos) {
        QWidget *t = tarjeta(caso.usuario);
        QVERIFY2(t, qPrintable(caso.usuario));
        QCOMPARE(t->findChild<QLabel *>(QStringLiteral("nombre"))->text(), caso.nombre);
        QCOMPARE(t->findChild<QLabel *>(QStringLiteral("detalle"))->text(), caso.detalle);
        auto *acceso = t->findChild<QAbstractButton *>(QStringLiteral("acceso"));
        QCOMPARE(acceso->isChecked(), caso.encendido);
        QCOMPARE(acceso->isEnabled(), caso.usable);
        // The avatar letter must be the upper-cased first letter of the displayed name.
        QCOMPARE(t->findChild<QWidget *>(QStringLiteral("avatar"))->property("letra").toString(),
                 caso.nombre.left(1).toUpper());
    }
}

void TestWaitersScreen::toggleKeepsEveryOtherStoredKey()
{
    const qint64 pablo = idDe(DemoUsers::waiterUser);
    const QString ruta = QStringLiteral("/api/user/employee/%1/permissions").arg(pablo);
    // Reads the stored permissions straight from the server with the owner's own token,
    // independent of the screen's session.
    const QByteArray owner = _server->tokenFor(DemoUsers::ownerUser, DemoUsers::ownerPassword);
    const auto guardados = [&] {
        return QJsonDocument::fromJson(_server->call("GET", ruta, {}, owner).body).object();
    };
    QJsonObject antes = guardados();
    // Precondition: the stored object holds a key the switch does not control, so the test can
    // tell whether the screen writes it back.
    QVERIFY(antes.contains(QStringLiteral("tpv_anular_lineas")));
    QVERIFY(abrir());
    QSignalSpy hechos(_pantalla.data(), &WaitersScreen::accesoGuardado);
    tarjeta(DemoUsers::waiterUser)->findChild<QAbstractButton *>(QStringLiteral("acceso"))->click();
    QTRY_COMPARE(hechos.count(), 1);
    QJsonObject esperado = antes;
    // Only tpv_usar may change. A PUT that sent just the switch's value would drop the other key
    // and fail this comparison.
    esperado.insert(QStringLiteral("tpv_usar"), false);
    QCOMPARE(guardados(), esperado);
    // The card is looked up again after the save instead of reusing the earlier pointer.
    auto *acceso = tarjeta(DemoUsers::waiterUser)->findChild<QAbstractButton *>(QStringLiteral("acceso"));
    QVERIFY(!acceso->isChecked());
    QVERIFY(acceso->isEnabled());

    // And back on, the unknown key still untouched.
    acceso->click();
    QTRY_COMPARE(hechos.count(), 2);
    // Switching back must restore the exact original object, which also leaves the waiter as the
    // later cases expect.
    QCOMPARE(guardados(), antes);
}

void TestWaitersScreen::refusedChangeShowsTheServersMessageAndTheOldValue_data()
{
    QTest::addColumn<QByteArray>("cuerpo");
    QTest::addColumn<QString>("mensaje");

    QTest::newRow("the server's message") << QByteArray(R"({"message":"Ese empleado está bloqueado."})")
                                          << QStringLiteral("Ese empleado está bloqueado.");
    // An empty JSON object has no message, so the screen's own generic text is expected.
    QTest::newRow("no message") << QByteArray("{}")
                                << QStringLiteral("No se pudo actualizar el acceso del empleado.");
}

void TestWaitersScreen::refusedChangeShowsTheServersMessageAndTheOldValue()
{
    QFETCH(QByteArray, cuerpo);
    QFETCH(QString, mensaje);

    // This employee's switch starts off.
    const qint64 ana = idDe(DemoUsers::noTillUser);
    // The PUT to this employee's permissions path is given cuerpo and status 409.
    responder(*_server, QStringLiteral("PUT"), QStringLiteral("/api/user/employee/%1/permissions").arg(ana),
              cuerpo, 409);
    QVERIFY(abrir());
    QSignalSpy toasts(_ventana->mensajero(), &Mensajero::mostrado);
    QSignalSpy hechos(_pantalla.data(), &WaitersScreen::accesoGuardado);
    tarjeta(DemoUsers::noTillUser)->findChild<QAbstractButton *>(QStringLiteral("acceso"))->click();
    QTRY_COMPARE(hechos.count(), 1);
    // Exactly one toast is expected, with the text as its first argument and true as its second.
    QCOMPARE(toasts.count(), 1);
    QCOMPARE(toasts.at(0).at(0).toString(), mensaje);
    QVERIFY(toasts.at(0).at(1).toBool());
    // After the refusal the switch shows its old value, off, again.
    QVERIFY(
        !tarjeta(DemoUsers::noTillUser)->findChild<QAbstractButton *>(QStringLiteral("acceso"))->isChecked());
}

void TestWaitersScreen::oneSavingSwitchLeavesTheOthersUsable()
{
    const qint64 ana = idDe(DemoUsers::noTillUser);
    // Delays this employee's PUT by 1500 ms, which keeps the first save pending while the second
    // switch is used.
    _server->addFault(
        QJsonObject{{QStringLiteral("method"), QStringLiteral("PUT")},
                    {QStringLiteral("path"), QStringLiteral("/api/user/employee/%1/permissions").arg(ana)},
                    {QStringLiteral("delayMs"), 1500}});
    QVERIFY(abrir());
    QSignalSpy hechos(_pantalla.data(), &WaitersScreen::accesoGuardado);
    tarjeta(DemoUsers::noTillUser)->findChild<QAbstractButton *>(QStringLiteral("acceso"))->click();
    // QTRY_VERIFY polls until the screen reports the save as pending for this id.
    QTRY_VERIFY(_pantalla->guardando(ana));
    QWidget *cardAna = tarjeta(DemoUsers::noTillUser);
    // While saving, the card shows a "guardando" widget in place of the switch.
    QVERIFY(cardAna->findChild<QWidget *>(QStringLiteral("guardando")));
    QVERIFY(!cardAna->findChild<QWidget *>(QStringLiteral("acceso")));
    // Pablo's switch works while Ana's change is still on its way.
    auto *pablo = tarjeta(DemoUsers::waiterUser)->findChild<QAbstractButton *>(QStringLiteral("acceso"));
    QVERIFY(pablo->isEnabled());
    pablo->click();
    // Both saves must report, whichever finishes first.
    QTRY_COMPARE(hechos.count(), 2);
    QVERIFY(
        tarjeta(DemoUsers::noTillUser)->findChild<QAbstractButton *>(QStringLiteral("acceso"))->isChecked());
    QVERIFY(
        !tarjeta(DemoUsers::waiterUser)->findChild<QAbstractButton *>(QStringLiteral("acceso"))->isChecked());
    // Put the bar back as the other cases expect it.
    await(EmployeeManagementService().updateTpvPermissions(ana, false));
    await(EmployeeManagementService().updateTpvPermissions(idDe(DemoUsers::waiterUser), true));
}

void TestWaitersScreen::emptyListShowsTheTwoLineText()
{
    // The employee list request is given an empty JSON array as its body.
    responder(*_server, QStringLiteral("GET"), QStringLiteral("/api/user/employee"), "[]");
    QVERIFY(abrir());
    auto *vacio = _pantalla->findChild<QLabel *>(QStringLiteral("sinEmpleados"));
    QVERIFY(vacio->isVisible());
    QCOMPARE(vacio->text(),
             QStringLiteral("No tienes ningún empleado creado todavía.\nCréalos desde Duzorodo web."));
}

QTEST_MAIN(TestWaitersScreen)
#include "test_waitersscreen.moc"
