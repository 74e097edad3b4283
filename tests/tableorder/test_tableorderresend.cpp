// Units a failed send left without reaching the kitchen, sent again from the table order
// screen: the band that counts them, a second failure that keeps them, and the send that prints
// them once on their family's printer. Against duzorodo-server and two virtual printers.

#include "pantallatest.h"

#include "screens/tableorderscreen.h"
#include "widgets/avisosinmarchar.h"
#include "widgets/boton.h"

#include <QLabel>
#include <QSignalSpy>

namespace {

// How many printed lines of every document of `impresora` name `texto`.
int vecesImpreso(const escpos::VirtualPrinter &impresora, const QString &texto)
{
    int veces = 0;
    for (int i = 0; i < impresora.documentCount(); ++i) {
        for (const escpos::Line &linea : impresora.decoded(i).lines())
            veces += linea.plain().contains(texto, Qt::CaseInsensitive) ? 1 : 0;
    }
    return veces;
}

} // namespace

class TestTableOrderResend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sinMarcharSeEnviaDesdeLaMesa();

private:
    QJsonObject lineaDe(const QString &nombre, int cantidad);
    template <typename T> T *hijo(const QString &nombre) const { return _t.ventana->findChild<T *>(nombre); }

    PantallaTest _t;
};

void TestTableOrderResend::initTestCase()
{
    QString error;
    QVERIFY2(_t.iniciar(QStringLiteral("test_tableorderresend"), &error), qPrintable(error));
}

void TestTableOrderResend::init()
{
    _t.nuevaSesion();
}

void TestTableOrderResend::cleanup()
{
    QVERIFY(_t.cocina->setFault(escpos::FaultMode::normal()));
    _t.terminar();
}

QJsonObject TestTableOrderResend::lineaDe(const QString &nombre, int cantidad)
{
    const QJsonObject pagina = _t.llamar("GET", QStringLiteral("/api/products?page=0&size=100")).object();
    for (const QJsonValue &valor : pagina.value(QStringLiteral("content")).toArray()) {
        const QJsonObject producto = valor.toObject();
        if (producto.value(QStringLiteral("name")).toString() == nombre)
            return {{QStringLiteral("productId"), producto.value(QStringLiteral("id"))},
                    {QStringLiteral("quantity"), cantidad},
                    {QStringLiteral("unitPrice"), producto.value(QStringLiteral("price"))},
                    {QStringLiteral("vatRate"), 10}};
    }
    return {};
}

void TestTableOrderResend::sinMarcharSeEnviaDesdeLaMesa()
{
    // A round saved whose send never happened: two cañas for the bar, one bravas for the kitchen.
    const qint64 mesa = _t.mesa(QStringLiteral("5"));
    const QString pedido = QStringLiteral("/api/tpv/tables/%1/order").arg(mesa);
    _t.llamar("POST", pedido + QStringLiteral("/lines"),
              QJsonDocument(QJsonObject{
                  {QStringLiteral("lines"), QJsonArray{lineaDe(QStringLiteral("Caña"), 2),
                                                       lineaDe(QStringLiteral("Patatas bravas"), 1)}}}));

    auto *pantalla = new TableOrderScreen(mesa, QStringLiteral("5"));
    QSignalSpy cargado(pantalla, &TableOrderScreen::cargado);
    QCoro::connect(_t.navegador->push(pantalla), _t.navegador, [](const QVariant &) {});
    QTRY_COMPARE_WITH_TIMEOUT(cargado.count(), 1, 10000);
    auto *banda = hijo<AvisoSinMarchar>(QStringLiteral("sinMarchar"));
    auto *enviar = hijo<Boton>(QStringLiteral("enviarSinMarchar"));
    QVERIFY(banda && enviar);
    QVERIFY(banda->isVisible());
    QCOMPARE(hijo<QLabel>(QStringLiteral("textoSinMarchar"))->text(),
             QStringLiteral("3 unidades sin marchar: no han llegado a cocina"));

    // The kitchen printer is down: the bar's part goes, the bravas stay unsent and counted.
    QVERIFY(_t.cocina->setFault(escpos::FaultMode::refuse()));
    QSignalSpy avisos(_t.mensajero, &Mensajero::mostrado);
    enviar->click();
    QTRY_COMPARE_WITH_TIMEOUT(cargado.count(), 2, 30000);
    QVERIFY(!avisos.isEmpty());
    QVERIFY2(avisos.last().first().toString().startsWith(
                 QStringLiteral("No se pudo imprimir la comanda: Cocina: ")),
             qPrintable(avisos.last().first().toString()));
    QVERIFY(avisos.last().at(1).toBool());
    QVERIFY(banda->isVisible());
    QCOMPARE(hijo<QLabel>(QStringLiteral("textoSinMarchar"))->text(),
             QStringLiteral("1 unidad sin marchar: no ha llegado a cocina"));
    QTRY_COMPARE(vecesImpreso(*_t.barra, QStringLiteral("Caña")), 1);
    QCOMPARE(_t.cocina->documentCount(), 0);

    // Back up: the bravas print once on the kitchen, the cañas are not printed again.
    QVERIFY(_t.cocina->setFault(escpos::FaultMode::normal()));
    enviar->click();
    QTRY_COMPARE_WITH_TIMEOUT(cargado.count(), 3, 30000);
    QCOMPARE(avisos.last().first().toString(), QStringLiteral("Enviado a cocina."));
    QVERIFY(!banda->isVisible());
    QTRY_COMPARE(vecesImpreso(*_t.cocina, QStringLiteral("Patatas bravas")), 1);
    QCOMPARE(vecesImpreso(*_t.cocina, QStringLiteral("Caña")), 0);
    QCOMPARE(vecesImpreso(*_t.barra, QStringLiteral("Caña")), 1);
    for (const QJsonValue &linea : _t.llamar("GET", pedido).object().value(QStringLiteral("lines")).toArray())
        QVERIFY(linea.toObject().value(QStringLiteral("sentToKitchen")).toBool());
}

QTEST_MAIN(TestTableOrderResend)
#include "test_tableorderresend.moc"
