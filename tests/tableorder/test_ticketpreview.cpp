// The on-screen sale ticket: heading block, lines and the VAT breakdown by rate.

#include "screens/ticketpreviewscreen.h"
#include "theme/apptheme.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

class TestTicketPreview : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before any test, so every screen below is built with the application's theme
    // already applied to qApp.
    void initTestCase() { applyAppTheme(*qApp); }
    void ivaPorTipoEnOrdenAscendente();
    void cabecera_data();
    void cabecera();
    void sinNumero();
};

// Two lines, traced through the positional fields: Vino is 1 × 10.00 at 21 %, giving a quota of
// 2.10 and an amount of 12.10. Caña is 2 × 1.50 = 3.00 at 10 %, giving a quota of 0.30 and an
// amount of 3.30. Their sum, 15.40, is the total passed to the screen.
void TestTicketPreview::ivaPorTipoEnOrdenAscendente()
{
    // 21 % first in the lines; the 10 % rows still come first.
    const QList<TicketPreviewLine> lineas{
        {QStringLiteral("Vino"), 1, 10.0, 12.1, std::nullopt, 21.0},
        {QStringLiteral("Caña"), 2, 1.5, 3.3, QStringLiteral("  sin espuma "), 10.0}};
    // The constructor takes the user for the heading, the lines, the ticket total and an optional
    // ticket number.
    TicketPreviewScreen pantalla(AppUser{}, lineas, 15.4, QStringLiteral("T2600042"));
    // The screen is sized, shown and exposed so that its layout has run and the label positions
    // compared below are real.
    pantalla.resize(600, 1400);
    pantalla.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pantalla));

    // desgloseIva is static and groups by rate, so its order depends on the rate and not on the
    // order of the lines.
    const QList<TicketPreviewIva> desglose = TicketPreviewScreen::desgloseIva(lineas);
    QCOMPARE(desglose.size(), 2);
    QCOMPARE(desglose.at(0).tipo, 10.0);
    QCOMPARE(desglose.at(1).tipo, 21.0);

    // A missing label gives a placeholder naming it, so the comparison fails with a readable value
    // instead of dereferencing null.
    const auto texto = [&pantalla](const QString &nombre) {
        const auto *label = pantalla.findChild<QLabel *>(nombre);
        return label ? label->text() : QStringLiteral("<falta %1>").arg(nombre);
    };
    // Gives the label's vertical position in the screen's own coordinates, used to check the order
    // of the rows.
    const auto alto = [&pantalla](const QString &nombre) {
        return pantalla.findChild<QLabel *>(nombre)->mapTo(&pantalla, QPoint()).y();
    };
    // The suffix is the line's position, so _1 is the second line, Caña, whose 3.30 is printed
    // with a decimal comma and " EUR".
    QCOMPARE(texto(QStringLiteral("importeLineaTicket_1")), QStringLiteral("3,30 EUR"));
    // Breakdown labels are named by the rate without decimals, for example baseIva_10 for the 10 %
    // row.
    QCOMPARE(texto(QStringLiteral("baseIva_10")), QStringLiteral("3,00 EUR"));
    QCOMPARE(texto(QStringLiteral("cuotaIva_10")), QStringLiteral("0,30 EUR"));
    QCOMPARE(texto(QStringLiteral("baseIva_21")), QStringLiteral("10,00 EUR"));
    QCOMPARE(texto(QStringLiteral("cuotaIva_21")), QStringLiteral("2,10 EUR"));
    // Within a rate the base sits above the quota, and the whole 10 % block sits above the 21 %
    // one.
    QVERIFY(alto(QStringLiteral("baseIva_10")) < alto(QStringLiteral("cuotaIva_10")));
    QVERIFY(alto(QStringLiteral("cuotaIva_10")) < alto(QStringLiteral("baseIva_21")));
    QCOMPARE(texto(QStringLiteral("totalTicket")), QStringLiteral("15,40 EUR"));
    QCOMPARE(texto(QStringLiteral("numeroTicket")), QStringLiteral("Número: T2600042"));

    // The quantity-by-price text and the note are found among the text of every label, since no
    // object name is checked for them.
    QStringList todos;
    for (const QLabel *label : pantalla.findChildren<QLabel *>())
        todos.append(label->text());
    QVERIFY(todos.contains(QStringLiteral("2 x 1,50 EUR")));
    // The note "  sin espuma " is shown trimmed and prefixed with "Nota: ".
    QVERIFY(todos.contains(QStringLiteral("Nota: sin espuma")));
}

void TestTicketPreview::cabecera_data()
{
    QTest::addColumn<AppUser>("usuario");
    QTest::addColumn<QString>("titulo");
    QTest::addColumn<QStringList>("datos");

    AppUser completo;
    completo.username = QStringLiteral("lola@laesquina.es");
    completo.name = QStringLiteral("Lola");
    completo.email = QStringLiteral("lola@laesquina.es");
    completo.companyName = QStringLiteral("Taberna La Esquina");
    completo.companyNifCif = QStringLiteral("B12345678");
    completo.companyAddress = QStringLiteral("Calle Mayor 12");
    completo.companyPostalCode = QStringLiteral("28013");
    completo.companyCity = QStringLiteral("Madrid");
    completo.companyPhone = QStringLiteral("915324107");
    completo.companyContactEmail = QStringLiteral("hola@laesquina.es");
    // With a company name set, that name becomes the title. The details follow in this order:
    // NIF/CIF with its prefix, the address, the postal code and city joined by a space, the phone
    // after "Tel: ", and the contact e-mail.
    QTest::newRow("every company detail")
        << completo << QStringLiteral("Taberna La Esquina")
        << QStringList{"NIF/CIF: B12345678", "Calle Mayor 12", "28013 Madrid", "Tel: 915324107",
                       "hola@laesquina.es"};

    AppUser sinEmpresa;
    sinEmpresa.username = QStringLiteral("pablo@laesquina.es");
    sinEmpresa.name = QStringLiteral("Pablo");
    sinEmpresa.email = QStringLiteral("pablo@laesquina.es");
    sinEmpresa.companyCity = QStringLiteral("Madrid");
    // Without any company fields except the city, the title falls back to the user's name, and the
    // e-mail shown is the user's own.
    QTest::newRow("no company: the user's name, the login e-mail")
        << sinEmpresa << QStringLiteral("Pablo") << QStringList{"Madrid", "pablo@laesquina.es"};

    // Copies the previous user but makes the name whitespace-only. The title then falls back to
    // the e-mail address, which is no longer repeated among the details.
    AppUser correoVacio = sinEmpresa;
    correoVacio.name = QStringLiteral("  ");
    correoVacio.companyContactEmail = QString();
    QTest::newRow("blank name, empty contact e-mail")
        << correoVacio << QStringLiteral("pablo@laesquina.es") << QStringList{"Madrid"};
}

void TestTicketPreview::cabecera()
{
    QFETCH(AppUser, usuario);
    QFETCH(QString, titulo);
    QFETCH(QStringList, datos);
    // The heading is checked on an unshown screen with no lines, a zero total and no number.
    TicketPreviewScreen pantalla(usuario, {}, 0, std::nullopt);
    QCOMPARE(pantalla.findChild<QLabel *>(QStringLiteral("cabeceraTicket"))->text(), titulo);
    QStringList mostrados;
    // findChildren keeps creation order, and QCOMPARE on the lists checks that order as well as
    // the values.
    for (const QLabel *label : pantalla.findChildren<QLabel *>(QStringLiteral("datoEmpresa")))
        mostrados.append(label->text());
    QCOMPARE(mostrados, datos);
}

void TestTicketPreview::sinNumero()
{
    // With no ticket number the label reads "(sin asignar)" instead of an empty value.
    TicketPreviewScreen pantalla(AppUser{}, {}, 0, std::nullopt);
    QCOMPARE(pantalla.findChild<QLabel *>(QStringLiteral("numeroTicket"))->text(),
             QStringLiteral("Número: (sin asignar)"));
}

QTEST_MAIN(TestTicketPreview)
#include "test_ticketpreview.moc"
