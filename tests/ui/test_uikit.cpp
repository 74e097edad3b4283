// The building blocks every screen uses: navigation stack, sheets, dialogs and
// their test seam, toasts, chips, bottom bar, touch scrolling with pull to
// refresh, and the colour scheme of the theme.

#include "theme/apptheme.h"
#include "theme/colorscheme.h"
#include "widgets/barradestinos.h"
#include "widgets/boton.h"
#include "widgets/botonflotante.h"
#include "widgets/chip.h"
#include "widgets/etiqueta.h"
#include "widgets/mensajero.h"
#include "widgets/navigator.h"
#include "widgets/scrolltactil.h"
#include "widgets/superposicion.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScroller>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <optional>

namespace {
// Collects the value a task completes with.
template <typename T> struct Captura
{
    // Stays empty until the task completes; tests use has_value to tell "not finished yet" from
    // "finished with an invalid value".
    std::optional<T> valor;
};

// The shared pointer is held by both the returned handle and the continuation, so the value stays
// readable whichever one ends first; the continuation is tied to `context`.
template <typename T> std::shared_ptr<Captura<T>> capturar(QCoro::Task<T> task, QObject *context)
{
    auto captura = std::make_shared<Captura<T>>();
    QCoro::connect(std::move(task), context, [captura](const T &value) { captura->valor = value; });
    return captura;
}

// Content with a button that closes its sheet or dialog with `value`.
QWidget *contenidoQueCierra(const QVariant &value, int height = 120)
{
    // The minimum height sets the content's natural height, which the sheet height tests rely on;
    // the button closes whichever sheet or dialog holds the content, so a test never needs the
    // layer pointer.
    auto *content = new QWidget;
    content->setMinimumHeight(height);
    auto *layout = new QVBoxLayout(content);
    auto *button = new QPushButton(QStringLiteral("Elegir"), content);
    button->setObjectName(QStringLiteral("elegir"));
    // `value` is captured by copy, so the button can close the layer after the caller's argument
    // is gone.
    QObject::connect(button, &QPushButton::clicked, content,
                     [content, value] { Superposicion::cerrarCon(content, value); });
    layout->addWidget(button);
    return content;
}

// CIE L* of a colour, computed here independently of the theme's code.
double lightness(const QColor &color)
{
    // Converts an sRGB channel in 0–1 to linear light: a straight segment below 0.04045, the 2.4
    // power curve above it.
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // Relative luminance Y, weighting linear red, green and blue by their standard sRGB
    // coefficients.
    const double y =
        0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
    // CIE L* from Y, using the cube-root branch above 216/24389 and the linear branch below it;
    // for white, Y = 1 gives 116 − 16 = 100.
    return y > 216.0 / 24389.0 ? 116.0 * std::cbrt(y) - 16.0 : y * 24389.0 / 27.0;
}
} // namespace

// Each test gets a fresh, shown 1000×800 `_window`; widgets a test creates are parented to it and
// are destroyed when cleanup resets it.
class TestUiKit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pushCompletaConElValorDePop();
    void atrasCierraSinValorYNuncaLaPrimera();
    void atrasPropioDeLaPantalla();
    void cerrarUnaPantallaCierraLasDeEncima();
    void reemplazarTodoCompletaYBorra();

    void hojaDevuelveElValorElegido();
    void hojaCancelable_data();
    void hojaCancelable();
    void hojaNoPasaDeSuAlturaMaxima_data();
    void hojaNoPasaDeSuAlturaMaxima();
    void hojaArrastradaHaciaAbajo_data();
    void hojaArrastradaHaciaAbajo();
    void loDeDebajoNoRecibeClics();
    void confirmar_data();
    void confirmar();
    void elegirOpcion();
    void respuestaSiguienteParaPruebas();

    void toastsSeReemplazanYSeVan();
    void chipAlternaYRespetaElObjetivoTactil();
    void anilloDelChipSoloConElTeclado_data();
    void anilloDelChipSoloConElTeclado();
    void barraDestinosEligeYMuestraInsignias();
    void tirarHaciaAbajoRefresca_data();
    void tirarHaciaAbajoRefresca();
    void botonFlotanteSeQuedaEnLaEsquina_data();
    void botonFlotanteSeQuedaEnLaEsquina();
    void botonFlotantePulsadoAvisa();

    void paletaDesdeLaSemilla_data();
    void paletaDesdeLaSemilla();
    void rolesDeColorSonElMismoColorEnAmbasFormas_data();
    void rolesDeColorSonElMismoColorEnAmbasFormas();
    void etiquetaMuestraTextoPlanoConSuColor_data();
    void etiquetaMuestraTextoPlanoConSuColor();
    void colorGuardadoSeLee_data();
    void colorGuardadoSeLee();

private:
    std::unique_ptr<QWidget> _window;
};

void TestUiKit::initTestCase()
{
    // The theme is applied once for the process; several tests compare sizes against appTheme()
    // values.
    applyAppTheme(*qApp);
}

void TestUiKit::init()
{
    // Turning off Qt::UI_General disables all UI effects, so sheets and dialogs open and close
    // without animation and checks can run right after a click.
    QApplication::setEffectEnabled(Qt::UI_General, false);
    // Answers queued in an earlier test would otherwise answer this test's dialogs.
    Superposicion::olvidarRespuestas();
    _window = std::make_unique<QWidget>();
    _window->resize(1000, 800);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
}

void TestUiKit::cleanup()
{
    _window.reset();
    // Flushes deleteLater from closed screens and layers so nothing from this test survives into
    // the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestUiKit::pushCompletaConElValorDePop()
{
    auto *navigator = new Navigator(_window.get());
    navigator->push(new QWidget);
    auto *screen = new QLabel(QStringLiteral("detalle"));
    // push returns a task that completes only when the screen leaves the stack, with the value it
    // was closed with.
    auto result = capturar(navigator->push(screen), this);
    QCOMPARE(navigator->depth(), 2);
    QCOMPARE(navigator->top(), screen);
    QCOMPARE(Navigator::of(screen), navigator);
    QVERIFY(!result->valor);

    // pop returns true when a screen was removed, and hands its argument to the popped screen's
    // task.
    QVERIFY(navigator->pop(QStringLiteral("hecho")));
    QVERIFY(result->valor);
    QCOMPARE(result->valor->toString(), QStringLiteral("hecho"));
    QCOMPARE(navigator->depth(), 1);
}

void TestUiKit::atrasCierraSinValorYNuncaLaPrimera()
{
    auto *navigator = new Navigator(_window.get());
    navigator->resize(_window->size());
    QWidget *first = new QWidget;
    navigator->push(first);
    auto *edit = new QLineEdit;
    auto result = capturar(navigator->push(edit), this);
    edit->setFocus();

    // Escape in a field reaches the stack, which closes the top screen with no value.
    QTest::keyClick(edit, Qt::Key_Escape);
    QVERIFY(result->valor);
    QVERIFY(!result->valor->isValid());
    QCOMPARE(navigator->top(), first);
    QTest::keyClick(navigator, Qt::Key_Escape);
    QCOMPARE(navigator->depth(), 1);
    // The first screen is never popped: Escape leaves it, and pop reports false.
    QVERIFY(!navigator->pop());
}

void TestUiKit::atrasPropioDeLaPantalla()
{
    auto *navigator = new Navigator(_window.get());
    navigator->push(new QWidget);
    auto *editor = new QWidget;
    auto result = capturar(navigator->push(editor), this);
    int asked = 0;
    // While a screen has its own back handler, Escape calls the handler instead of popping.
    navigator->setBackHandler(editor, [&asked] { ++asked; });
    QTest::keyClick(navigator, Qt::Key_Escape);
    QCOMPARE(asked, 1);
    QCOMPARE(navigator->top(), editor);
    QVERIFY(!result->valor);
    // Setting an empty handler restores the default, so back() pops with no value.
    navigator->setBackHandler(editor, {});
    navigator->back();
    QCOMPARE(navigator->depth(), 1);
    QVERIFY(result->valor && !result->valor->isValid());
}

void TestUiKit::cerrarUnaPantallaCierraLasDeEncima()
{
    auto *navigator = new Navigator(_window.get());
    navigator->push(new QWidget);
    auto *middle = new QWidget;
    auto middleResult = capturar(navigator->push(middle), this);
    auto topResult = capturar(navigator->push(new QWidget), this);

    // Closing a screen in the middle also closes everything above it: the middle screen's task
    // gets 7, and the top one's gets an invalid value.
    QVERIFY(navigator->close(middle, 7));
    QCOMPARE(navigator->depth(), 1);
    QCOMPARE(middleResult->valor->toInt(), 7);
    QVERIFY(!topResult->valor->isValid());
}

void TestUiKit::reemplazarTodoCompletaYBorra()
{
    auto *navigator = new Navigator(_window.get());
    QPointer<QWidget> a = new QWidget;
    QPointer<QWidget> b = new QWidget;
    auto ra = capturar(navigator->push(a), this);
    auto rb = capturar(navigator->push(b), this);
    auto *only = new QWidget;
    // replaceAll completes every replaced screen with no value and leaves only the new one.
    navigator->replaceAll(only);
    QCOMPARE(navigator->depth(), 1);
    QCOMPARE(navigator->top(), only);
    QVERIFY(ra->valor && !ra->valor->isValid());
    QVERIFY(rb->valor && !rb->valor->isValid());
    // The replaced screens are deleted through deferred deletion, so the QPointers only go null
    // after the flush.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!a);
    QVERIFY(!b);
}

void TestUiKit::hojaDevuelveElValorElegido()
{
    QWidget *content = contenidoQueCierra(42);
    auto result = capturar(mostrarHoja(_window.get(), content), this);
    // The open-layer list holds the sheet until the content closes it with 42.
    QCOMPARE(Superposicion::abiertas().size(), 1);
    QVERIFY(!result->valor);
    QTest::mouseClick(content->findChild<QPushButton *>(QStringLiteral("elegir")), Qt::LeftButton);
    QVERIFY(result->valor);
    QCOMPARE(result->valor->toInt(), 42);
    QVERIFY(Superposicion::abiertas().isEmpty());
}

void TestUiKit::hojaCancelable_data()
{
    QTest::addColumn<bool>("cancelable");
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("cancelable, Escape") << true << true;
    QTest::newRow("cancelable, tap on the scrim") << true << false;
    QTest::newRow("not cancelable, Escape") << false << true;
    QTest::newRow("not cancelable, tap on the scrim") << false << false;
}

void TestUiKit::hojaCancelable()
{
    QFETCH(bool, cancelable);
    QFETCH(bool, byEscape);
    QWidget *content = contenidoQueCierra(1);
    OpcionesHoja options;
    options.cancelable = cancelable;
    auto result = capturar(mostrarHoja(_window.get(), content, options), this);
    // QList::value gives null if no layer opened, which the next check catches.
    Superposicion *sheet = Superposicion::abiertas().value(0);
    QVERIFY(sheet);
    if (byEscape)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Escape);
    else
        QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(sheet->width() / 2, 10));

    if (cancelable) {
        QVERIFY(result->valor);
        QVERIFY(!result->valor->isValid());
        QVERIFY(Superposicion::abiertas().isEmpty());
    } else {
        QVERIFY(!result->valor);
        QCOMPARE(Superposicion::abiertas().size(), 1);
        // Only the content can close it.
        QTest::mouseClick(content->findChild<QPushButton *>(QStringLiteral("elegir")), Qt::LeftButton);
        QCOMPARE(result->valor->toInt(), 1);
    }
}

void TestUiKit::hojaNoPasaDeSuAlturaMaxima_data()
{
    QTest::addColumn<int>("contentHeight");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<bool>("limited");
    QTest::newRow("tall content, 75 %") << 2000 << 0.75 << true;
    QTest::newRow("tall content, 85 %") << 2000 << 0.85 << true;
    QTest::newRow("short content keeps its height") << 150 << 0.75 << false;
}

void TestUiKit::hojaNoPasaDeSuAlturaMaxima()
{
    QFETCH(int, contentHeight);
    QFETCH(double, maximum);
    QFETCH(bool, limited);
    QWidget *content = contenidoQueCierra(0, contentHeight);
    OpcionesHoja options;
    options.alturaMaxima = maximum;
    auto result = capturar(mostrarHoja(_window.get(), content, options), this);
    auto *sheet = qobject_cast<HojaInferior *>(Superposicion::abiertas().value(0));
    QVERIFY(sheet);
    // The cap is the window height times the fraction, rounded: 800 × 0.75 = 600 and 800 × 0.85 =
    // 680.
    const int limit = static_cast<int>(std::lround(_window->height() * maximum));
    if (limited)
        QCOMPARE(sheet->panel()->height(), limit);
    else
        QVERIFY(sheet->panel()->height() < limit && sheet->panel()->height() >= contentHeight);
    // It rises from the bottom edge.
    QCOMPARE(sheet->panel()->geometry().bottom(), _window->height() - 1);
    sheet->cerrar();
    QVERIFY(result->valor);
}

void TestUiKit::hojaArrastradaHaciaAbajo_data()
{
    QTest::addColumn<double>("fraction");
    QTest::addColumn<bool>("dismissed");
    QTest::newRow("a short drag settles back") << 0.2 << false;
    QTest::newRow("past half its height dismisses") << 0.7 << true;
}

void TestUiKit::hojaArrastradaHaciaAbajo()
{
    QFETCH(double, fraction);
    QFETCH(bool, dismissed);
    QWidget *content = contenidoQueCierra(5, 300);
    auto result = capturar(mostrarHoja(_window.get(), content), this);
    auto *sheet = qobject_cast<HojaInferior *>(Superposicion::abiertas().value(0));
    auto *handle = sheet->findChild<QWidget *>(QStringLiteral("asa"));
    QVERIFY(handle);
    // The drag covers a fraction of the sheet's height, in two moves (half, then all) so there is
    // an intermediate position before the release.
    const int distance = static_cast<int>(sheet->altura() * fraction);
    const QPoint start = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    QTest::mouseMove(handle, start + QPoint(0, distance / 2));
    QTest::mouseMove(handle, start + QPoint(0, distance));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(0, distance));
    // Whether the sheet dismisses is decided at release, with no waiting.
    QCOMPARE(result->valor.has_value(), dismissed);
    if (dismissed) {
        QVERIFY(!result->valor->isValid());
    } else {
        // A short drag animates back, so the panel's return to the bottom edge is polled.
        QTRY_COMPARE(sheet->panel()->geometry().bottom(), _window->height() - 1);
        sheet->cerrar(5);
        QCOMPARE(result->valor->toInt(), 5);
    }
}

void TestUiKit::loDeDebajoNoRecibeClics()
{
    auto *below = new QPushButton(QStringLiteral("Debajo"), _window.get());
    below->setGeometry(10, 10, 200, 48);
    below->show();
    QSignalSpy clicks(below, &QPushButton::clicked);
    OpcionesHoja options;
    options.cancelable = false;
    // A non-cancelable sheet, so the clicks below cannot close it by landing on the scrim.
    auto result = capturar(mostrarHoja(_window.get(), contenidoQueCierra(3), options), this);
    // The scrim covers the whole window; events aimed at what is under it are dropped.
    QTest::mouseClick(below, Qt::LeftButton);
    QTest::keyClick(below, Qt::Key_Space);
    QCOMPARE(clicks.count(), 0);
    // Once the sheet is closed, the same click reaches the button.
    Superposicion::abiertas().value(0)->cerrar(3);
    QTest::mouseClick(below, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
}

void TestUiKit::confirmar_data()
{
    QTest::addColumn<QString>("press");
    QTest::addColumn<bool>("expected");
    QTest::newRow("accept") << QStringLiteral("aceptar") << true;
    QTest::newRow("cancel") << QStringLiteral("cancelar") << false;
    // An empty press means Escape is sent to the dialog instead of clicking a button.
    QTest::newRow("Escape") << QString() << false;
}

void TestUiKit::confirmar()
{
    QFETCH(QString, press);
    QFETCH(bool, expected);
    // With the last argument true, the accept button shows in the peligro variant, as checked
    // below.
    auto result = capturar(::confirmar(_window.get(), QStringLiteral("Eliminar mesa"),
                                       QStringLiteral("¿Seguro que quieres eliminar \"Mesa 1\"?"),
                                       QStringLiteral("Eliminar"), true),
                           this);
    Superposicion *dialog = Superposicion::abiertas().value(0);
    QVERIFY(qobject_cast<Dialogo *>(dialog));
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("tituloDialogo"))->text(),
             QStringLiteral("Eliminar mesa"));
    auto *accept = dialog->findChild<Boton *>(QStringLiteral("aceptar"));
    QCOMPARE(accept->text(), QStringLiteral("Eliminar"));
    QCOMPARE(accept->variante(), Boton::Variante::peligro);
    if (press.isEmpty())
        QTest::keyClick(dialog, Qt::Key_Escape);
    else
        QTest::mouseClick(dialog->findChild<Boton *>(press), Qt::LeftButton);
    QVERIFY(result->valor);
    // The task yields a plain bool: true only for the accept button.
    QCOMPARE(*result->valor, expected);
}

void TestUiKit::elegirOpcion()
{
    auto result = capturar(::elegirOpcion(_window.get(), QStringLiteral("Elegir impresora"),
                                          {QStringLiteral("Cocina"), QStringLiteral("Barra")}),
                           this);
    Superposicion *dialog = Superposicion::abiertas().value(0);
    // Options are numbered from zero in the given order, so opcion_1 is the second one, "Barra",
    // and choosing it yields 1.
    QCOMPARE(dialog->findChild<QPushButton *>(QStringLiteral("opcion_1"))->text(), QStringLiteral("Barra"));
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("opcion_1")), Qt::LeftButton);
    QVERIFY(result->valor);
    QCOMPARE(result->valor->value(), 1);
}

void TestUiKit::respuestaSiguienteParaPruebas()
{
    // Answers are used in queue order, one per dialog as it opens: first a fixed value, then a
    // function that sees the layer and returns its answer.
    Superposicion::responderSiguiente(QVariant(true));
    QString seenTitle;
    Superposicion::responderSiguiente([&seenTitle](Superposicion *layer) {
        seenTitle = layer->findChild<QLabel *>(QStringLiteral("tituloDialogo"))->text();
        return QVariant(2);
    });
    auto first = capturar(::confirmar(_window.get(), QStringLiteral("Cerrar sesión"),
                                      QStringLiteral("¿Seguro que quieres cerrar sesión?"),
                                      QStringLiteral("Cerrar sesión"), true),
                          this);
    auto second = capturar(::elegirOpcion(_window.get(), QStringLiteral("Elegir"),
                                          {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}),
                           this);
    // Answered as a person would, right after each shows.
    QTRY_VERIFY(first->valor && second->valor);
    QCOMPARE(*first->valor, true);
    QCOMPARE(second->valor->value(), 2);
    QCOMPARE(seenTitle, QStringLiteral("Elegir"));
    QVERIFY(Superposicion::abiertas().isEmpty());
}

void TestUiKit::toastsSeReemplazanYSeVan()
{
    Mensajero mensajero(_window.get());
    QSignalSpy hidden(&mensajero, &Mensajero::ocultado);
    mensajero.mostrar(QStringLiteral("Ticket enviado a \"Mesa 4\"."));
    QVERIFY(mensajero.visible());
    QVERIFY(!mensajero.esError());
    // A second message replaces the first and switches it to the error style; the short duration
    // keeps the wait for hiding brief.
    mensajero.error(QStringLiteral("No se pudo imprimir."), std::chrono::milliseconds(150));
    QCOMPARE(mensajero.texto(), QStringLiteral("No se pudo imprimir."));
    QVERIFY(mensajero.esError());
    auto *toast = _window->findChild<QWidget *>(QStringLiteral("toast"));
    // The toast lets clicks through to what is under it, sits inside the window and is no wider
    // than the theme's limit.
    QVERIFY(toast->testAttribute(Qt::WA_TransparentForMouseEvents));
    QVERIFY(toast->geometry().bottom() < _window->height());
    QVERIFY(toast->width() <= appTheme().toast.maxWidth);
    QCOMPARE(Mensajero::de(toast), &mensajero);
    QTRY_COMPARE(hidden.count(), 1);
    QVERIFY(!mensajero.visible());
    QVERIFY(mensajero.texto().isEmpty());
}

void TestUiKit::chipAlternaYRespetaElObjetivoTactil()
{
    auto *chip = new Chip(QStringLiteral("Bebidas"), QColor(0x25, 0x63, 0xEB), _window.get());
    chip->show();
    // The chip's height hint equals the theme's touch target.
    QCOMPARE(chip->sizeHint().height(), appTheme().touchTarget);
    QVERIFY(!chip->seleccionado());
    QTest::mouseClick(chip, Qt::LeftButton);
    QVERIFY(chip->seleccionado());
    // A filter chip whose owner decides: a tap reports but does not change it.
    chip->setAlternable(false);
    QSignalSpy clicked(chip, &Chip::clicked);
    // A click near the chip's corner still counts as a press on it.
    QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(4, 2));
    QCOMPARE(clicked.count(), 1);
    QVERIFY(chip->seleccionado());
}

void TestUiKit::anilloDelChipSoloConElTeclado_data()
{
    QTest::addColumn<QString>("como");
    QTest::addColumn<bool>("anillo");
    QTest::newRow("Tab key") << QStringLiteral("tab") << true;
    QTest::newRow("set by the program") << QStringLiteral("programa") << false;
    QTest::newRow("handed on by a control that hides") << QStringLiteral("ocultar") << false;
}

// A chip that gets the focus without the keyboard (the first of a row, when the
// control before it hides) shows no ring; reached with Tab it does.
void TestUiKit::anilloDelChipSoloConElTeclado()
{
    QFETCH(QString, como);
    QFETCH(bool, anillo);
    auto *fila = new QWidget(_window.get());
    auto *layout = new QHBoxLayout(fila);
    auto *antes = new QLineEdit(fila);
    auto *chip = new Chip(QStringLiteral("Todo"), QColor(0x25, 0x63, 0xEB), fila);
    layout->addWidget(antes);
    layout->addWidget(chip);
    fila->show();
    _window->activateWindow();
    QTRY_VERIFY(_window->isActiveWindow());
    QVERIFY(QTest::qWaitForWindowExposed(chip));
    // The unfocused chip is captured first; the ring shows as any pixel difference after focus
    // arrives.
    const QImage sinFoco = chip->grab().toImage();

    antes->setFocus();
    QTRY_VERIFY(antes->hasFocus());
    if (como == QStringLiteral("tab"))
        QTest::keyClick(antes, Qt::Key_Tab);
    else if (como == QStringLiteral("programa"))
        chip->setFocus();
    else
        antes->hide();
    QTRY_VERIFY(chip->hasFocus());
    QCOMPARE(chip->grab().toImage() != sinFoco, anillo);
}

void TestUiKit::botonFlotanteSeQuedaEnLaEsquina_data()
{
    QTest::addColumn<QSize>("tamano");
    QTest::addColumn<QString>("texto");
    QTest::newRow("la pantalla crece") << QSize(1200, 900) << QString();
    QTest::newRow("la pantalla encoge") << QSize(420, 300) << QString();
    QTest::newRow("texto más largo, mismo tamaño")
        << QSize(1000, 800) << QStringLiteral("Añadir una mesa nueva al espacio");
}

void TestUiKit::botonFlotanteSeQuedaEnLaEsquina()
{
    QFETCH(QSize, tamano);
    QFETCH(QString, texto);
    // A screen like the list screens: a layout fills it, the button floats over it.
    auto *pantalla = new QWidget(_window.get());
    auto *layout = new QVBoxLayout(pantalla);
    layout->addWidget(new QScrollArea);
    pantalla->setGeometry(0, 0, 1000, 800);
    auto *boton = new BotonFlotante(QStringLiteral("Añadir"), QIcon(), pantalla);
    pantalla->show();
    // Something added over it afterwards does not cover the button.
    auto *encima = new QWidget(pantalla);
    // `encima` covers the whole screen and is created after the button.
    encima->setGeometry(pantalla->rect());
    encima->show();

    pantalla->resize(tamano);
    if (!texto.isEmpty())
        boton->setText(texto);

    const int margen = appTheme().fab.margin;
    // bottomRight is inclusive, so adding 1 reaches the edge and the margin is added on top; the
    // result equals the screen size only when the button sits one margin from each edge, for
    // example (1199 − m, 899 − m) on a 1200×900 screen.
    const auto esquina = [&] { return boton->geometry().bottomRight() + QPoint(1 + margen, 1 + margen); };
    // After a resize or a new text, the button takes its size hint again.
    QTRY_COMPARE(boton->size(), boton->sizeHint());
    QTRY_COMPARE(esquina(), QPoint(tamano.width(), tamano.height()));
    // The button's centre hits the button, not `encima`, so it stays above widgets added later.
    QCOMPARE(pantalla->childAt(boton->geometry().center()), boton);
}

void TestUiKit::botonFlotantePulsadoAvisa()
{
    auto *boton = new BotonFlotante(QStringLiteral("Añadir"), QIcon(), _window.get());
    boton->setObjectName(QStringLiteral("anadir"));
    QSignalSpy pulsado(boton, &QPushButton::clicked);
    QTest::mouseClick(boton, Qt::LeftButton);
    QCOMPARE(pulsado.count(), 1);
    // The floating button can be found as a Boton by its object name.
    QCOMPARE(_window->findChild<Boton *>(QStringLiteral("anadir")), boton);
}

void TestUiKit::barraDestinosEligeYMuestraInsignias()
{
    auto *bar = new BarraDestinos(_window.get());
    bar->agregar(QStringLiteral("inicio"), QStringLiteral("Productos"));
    bar->agregar(QStringLiteral("mesa"), QStringLiteral("Mesas"));
    const int cart = bar->agregar(QStringLiteral("carrito"), QStringLiteral("Carrito"));
    bar->setGeometry(0, 0, 600, bar->sizeHint().height());
    bar->show();
    // The bar's height hint matches the theme's bottom bar height.
    QCOMPARE(bar->height(), appTheme().bottomBar.height);
    bar->setInsignia(cart, QStringLiteral("3"));
    QCOMPARE(bar->insignia(cart), QStringLiteral("3"));

    QSignalSpy chosen(bar, &BarraDestinos::elegido);
    // Three destinations across 600 pixels take 200 each, so x = 300 lies in the second one, index
    // 1.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(300, 40));
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(chosen.last().at(0).toInt(), 1);
    QCOMPARE(bar->actual(), 1);
    // Choosing the current one again is reported too.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(300, 40));
    QCOMPARE(chosen.count(), 2);

    // Without the cart, two destinations share the bar.
    bar->setDestinoVisible(cart, false);
    // With the cart hidden, the two remaining destinations take 300 each: x = 320 is index 1 and x
    // = 200 is index 0.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(320, 40));
    QCOMPARE(chosen.last().at(0).toInt(), 1);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(200, 40));
    QCOMPARE(chosen.last().at(0).toInt(), 0);
}

void TestUiKit::tirarHaciaAbajoRefresca_data()
{
    QTest::addColumn<int>("pull");
    QTest::addColumn<int>("refreshes");
    QTest::newRow("a short pull does nothing") << 30 << 0;
    QTest::newRow("a long pull refreshes once") << 400 << 1;
}

void TestUiKit::tirarHaciaAbajoRefresca()
{
    QFETCH(int, pull);
    QFETCH(int, refreshes);
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    // Forty rows make the list taller than the 500-pixel area, so the scroller has content to
    // drag.
    for (int i = 0; i < 40; ++i)
        rows->addWidget(new QLabel(QStringLiteral("Fila %1").arg(i)));
    QScrollArea *area = ScrollTactil::crear(list, _window.get());
    area->setGeometry(0, 0, 400, 500);
    area->show();
    int runs = 0;
    // The refresh only counts runs and finishes immediately, so refrescoTerminado follows each
    // run.
    auto *pullToRefresh = new TirarParaRefrescar(area, [&runs]() -> QCoro::Task<void> {
        ++runs;
        co_return;
    });
    QSignalSpy finished(pullToRefresh, &TirarParaRefrescar::refrescoTerminado);

    // A mouse drag from near the top, downwards, in small steps paced like a
    // hand: the scroller follows a drag on its own frame timer.
    QWidget *viewport = area->viewport();
    QPoint at(200, 60);
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    // Moves of 10 pixels every 16 ms: 30 takes three steps and 400 takes forty.
    for (int moved = 0; moved < pull; moved += 10) {
        at += QPoint(0, 10);
        QTest::mouseMove(viewport, at);
        QTest::qWait(16);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    // The scroller has to settle completely, including its rebound, before the counts are read.
    QTRY_COMPARE_WITH_TIMEOUT(QScroller::scroller(viewport)->state(), QScroller::Inactive, 5000);
    QCOMPARE(runs, refreshes);
    QCOMPARE(finished.count(), refreshes);
    // Once settled, the list's parent is back at y 0, so no pull offset remains.
    QCOMPARE(list->parentWidget()->pos().y(), 0);
    QVERIFY(!pullToRefresh->refrescando());
}

void TestUiKit::paletaDesdeLaSemilla_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<double>("tone");
    const ColorScheme &s = AppColors::light();
    QTest::newRow("primary, tone 40") << s.primary << 40.0;
    QTest::newRow("primary container, tone 90") << s.primaryContainer << 90.0;
    QTest::newRow("on primary container, tone 10") << s.onPrimaryContainer << 10.0;
    QTest::newRow("error, tone 40") << s.error << 40.0;
    QTest::newRow("surface, tone 98") << s.surface << 98.0;
    QTest::newRow("highest surface container, tone 90") << s.surfaceContainerHighest << 90.0;
    QTest::newRow("outline, tone 50") << s.outline << 50.0;
}

void TestUiKit::paletaDesdeLaSemilla()
{
    QFETCH(QColor, color);
    QFETCH(double, tone);
    // Each role must be within 0.8 of its target L*, measured by `lightness` rather than the
    // theme's own code.
    QVERIFY2(std::abs(lightness(color) - tone) < 0.8,
             qPrintable(QStringLiteral("%1 has L* %2").arg(color.name()).arg(lightness(color))));
    // The primary role keeps the seed's blue: more blue than red or green.
    const QColor primary = AppColors::light().primary;
    QVERIFY(primary.blue() > primary.red() && primary.blue() > primary.green());
    // The error colour is a red.
    const QColor error = AppColors::light().error;
    QVERIFY(error.red() > error.green() && error.red() > error.blue());
}

void TestUiKit::rolesDeColorSonElMismoColorEnAmbasFormas_data()
{
    QTest::addColumn<QColor>("comoColor");
    QTest::addColumn<QRgb>("comoRgb");
    QTest::addColumn<QString>("css");
    QTest::newRow("opaque accent") << QColor(AppColors::accent) << QRgb(AppColors::accent)
                                   << QStringLiteral("#ea580c");
    QTest::newRow("every channel different")
        << QColor(AppColors::ink) << QRgb(AppColors::ink) << QStringLiteral("#1e2a5a");
    QTest::newRow("translucent overlay keeps its alpha")
        << QColor(AppColors::onDarkHover) << QRgb(AppColors::onDarkHover) << QStringLiteral("#19ffffff");
    QTest::newRow("translucent shadow")
        << QColor(AppColors::shadow) << QRgb(AppColors::shadow) << QStringLiteral("#28000000");
}

void TestUiKit::rolesDeColorSonElMismoColorEnAmbasFormas()
{
    QFETCH(QColor, comoColor);
    QFETCH(QRgb, comoRgb);
    QFETCH(QString, css);
    // Old code reads a role as QRgb, new code as QColor: both must be one colour.
    QCOMPARE(comoColor.rgba(), comoRgb);
    QCOMPARE(QColor::fromRgba(comoRgb), comoColor);
    // Opaque colours are written as #rrggbb and translucent ones as #aarrggbb, with alpha first,
    // as in the rows above.
    QCOMPARE(comoColor.name(comoColor.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb), css);
}

void TestUiKit::etiquetaMuestraTextoPlanoConSuColor_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<Ajuste>("ajuste");
    QTest::addColumn<bool>("parte");
    QTest::newRow("one line, opaque") << QColor(AppColors::ink) << Ajuste::unaLinea << false;
    QTest::newRow("wrapping") << QColor(AppColors::secondaryText) << Ajuste::partir << true;
    QTest::newRow("translucent colour keeps its alpha")
        << withAlpha(AppColors::accent, 0.5) << Ajuste::unaLinea << false;
}

void TestUiKit::etiquetaMuestraTextoPlanoConSuColor()
{
    QFETCH(QColor, color);
    QFETCH(Ajuste, ajuste);
    QFETCH(bool, parte);
    // Server text with markup in it is shown as typed.
    const QString texto = QStringLiteral("<b>Mesa</b> & <i>5</i>");
    QWidget padre;
    // The wrapping choice passed in decides wordWrap; the colour is set in the label's palette,
    // alpha included.
    QLabel *label = etiqueta(texto, AppFonts::font(14), color, &padre, ajuste);
    padre.resize(60, 200);
    padre.show();
    QVERIFY(QTest::qWaitForWindowExposed(&padre));
    QCOMPARE(label->parentWidget(), &padre);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->text(), texto);
    QCOMPARE(label->wordWrap(), parte);
    QCOMPARE(label->palette().color(QPalette::WindowText).rgba(), color.rgba());
}

void TestUiKit::colorGuardadoSeLee_data()
{
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QRgb>("argb");
    // Anything other than six or eight hex digits, with at most one leading #, gives this
    // fallback.
    const QRgb fallback = AppColors::familyFallback;
    QTest::newRow("as stored") << QStringLiteral("#2563eb") << 0xFF2563EBu;
    QTest::newRow("upper case, no #") << QStringLiteral("2563EB") << 0xFF2563EBu;
    QTest::newRow("eight digits: alpha first") << QStringLiteral("#802563eb") << 0x802563EBu;
    // Black must parse as a colour, not be mistaken for a failed read.
    QTest::newRow("black is a colour") << QStringLiteral("#000000") << 0xFF000000u;
    // Read naively ("FF" + digits as a number) these gave a transparent or cut colour.
    QTest::newRow("three digits") << QStringLiteral("#123") << fallback;
    QTest::newRow("ten digits") << QStringLiteral("#1234567890") << fallback;
    QTest::newRow("0x prefix") << QStringLiteral("0x1234") << fallback;
    QTest::newRow("sign") << QStringLiteral("-12345") << fallback;
    QTest::newRow("space") << QStringLiteral(" 2563eb") << fallback;
    QTest::newRow("two #") << QStringLiteral("##2563eb") << fallback;
    QTest::newRow("not hexadecimal") << QStringLiteral("#2563eg") << fallback;
    QTest::newRow("a word") << QStringLiteral("rojo") << fallback;
    QTest::newRow("empty") << QString() << fallback;
}

void TestUiKit::colorGuardadoSeLee()
{
    QFETCH(QString, texto);
    QFETCH(QRgb, argb);
    // Compared as full ARGB, so both a wrong alpha and a wrong colour fail.
    QCOMPARE(AppColors::parse(texto).rgba(), argb);
}

QTEST_MAIN(TestUiKit)
#include "test_uikit.moc"
