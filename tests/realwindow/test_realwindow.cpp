// The product in its real window: the host's window and the application module
// on the xcb platform of a private Xvfb display, the back-office and two virtual
// printers on loopback, driven only with real X input (xdotool) at the places
// where the controls are drawn. Before each click the test checks that what the
// screen shows there is the control (so drawing, layout and input agree) and
// that the control lies inside the window.
//
// The same order is then taken twice more without the mouse: with real key presses
// only, and by pressing controls through the accessibility interface (Qt's
// QAccessible, which AT-SPI and UI Automation read) by their names; on every screen
// that run passes, each control's reported centre is checked to hit that control.
//
// The desktop's scale comes from VENTANA_REAL_ESCALA ("1", "1.5"), handed to Qt
// as QT_SCALE_FACTOR, as a desktop set to that scale would. VENTANA_REAL_TAMANO
// ("800x1280", a portrait till) gives the window that size instead of the host's.

#include "hostwindow.h"
#include "modulohost.h"
#include "serverfixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace {
const QString kKitchenFamilyProduct = QStringLiteral("Patatas bravas");
const QString kBarFamilyProduct = QStringLiteral("Coca-Cola");
// The only product whose name holds its own name: the search finds it alone.
const QString kSecondBarProduct = QStringLiteral("Agua con gas");
constexpr int kTimeout = 20000;

QString scaleText()
{
    const QString scale = qEnvironmentVariable("VENTANA_REAL_ESCALA");
    return scale.isEmpty() ? QStringLiteral("1") : scale;
}

// The window's size in the desktop's units; none: the host's own.
std::optional<QSize> windowSize()
{
    const QStringList parts = qEnvironmentVariable("VENTANA_REAL_TAMANO").split(QLatin1Char('x'));
    if (parts.size() != 2)
        return std::nullopt;
    return QSize(parts.at(0).toInt(), parts.at(1).toInt());
}

// A portrait window: the order-taking screen shows the cart as a tab of its own.
bool narrow()
{
    const std::optional<QSize> size = windowSize();
    return size && size->width() < size->height();
}

QString runName()
{
    const std::optional<QSize> size = windowSize();
    return size ? QStringLiteral("%1-%2x%3").arg(scaleText()).arg(size->width()).arg(size->height())
                : scaleText();
}

// Roles of controls a person presses or picks.
bool pressable(QAccessible::Role role)
{
    switch (role) {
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

bool pressableControl(QAccessibleInterface *iface)
{
    if (!pressable(iface->role()))
        return false;
    const QAccessibleActionInterface *actions = iface->actionInterface();
    return (actions && !actions->actionNames().isEmpty()) || iface->state().focusable;
}

// The shown interfaces under `iface`, depth first.
void shownInterfaces(QAccessibleInterface *iface, QList<QAccessibleInterface *> &out)
{
    if (!iface || !iface->isValid() || iface->state().invisible || out.contains(iface))
        return;
    out.append(iface);
    for (int i = 0; i < iface->childCount(); ++i)
        shownInterfaces(iface->child(i), out);
}

QString describe(QAccessibleInterface *iface)
{
    const QRect r = iface->rect();
    return QStringLiteral("%1 \"%2\" (%3,%4 %5x%6)")
        .arg(qAccessibleRoleString(iface->role()), iface->text(QAccessible::Name))
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height());
}

// Mean difference per colour channel (0-255) between two pictures of the same size.
double meanDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
                   std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    return sum / (3.0 * x.width() * x.height());
}
} // namespace

class TestRealWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void logsInWithTheMouse();
    void opensTheTillOnItsTerminal();
    void tablesOfARoomStandInRows();
    void picksATableAndSeesProductsAndCart();
    void addsTwoProductsOfDifferentFamilies();
    void reachesAFamilyOutsideTheWindowWithTheWheel();
    void opensTheMenuWholeInsideTheWindow();
    void sendsTheRoundToBothPrinters();
    void picksAProductPictureWithRealInput();
    void takesAnOrderByKeyboardAlone();
    void takesAnOrderThroughTheAccessibilityInterface();

private:
    // The order taken without the mouse (on table `table`) reached both printers.
    void checkRoundPrinted(const QString &table, int kitchenBefore, int barBefore);
    int printedCount(const QString &printer, const QString &line) const;
    void key(const QString &keys);
    // The widget of the content that has the keyboard focus.
    QWidget *focused() const;
    // Presses Tab (or `keys`) until the focus is on a widget `wanted` accepts.
    void tabTo(const std::function<bool(QWidget *)> &wanted, const char *what,
               const QString &keys = QStringLiteral("Tab"));
    // The shown control of the content named `name` (or starting so), through its interface.
    QAccessibleInterface *named(const QString &name, bool prefix = false,
                                QAccessible::Role role = QAccessible::NoRole) const;
    void press(const QString &name, bool prefix = false);
    // Every shown control of the content: its reported rectangle is where it is drawn, and
    // the content looked up at its reported centre answers with it, as does input there.
    void checkReportedCentres(const char *screen);

    // The application's content: the widget shown scaled inside the window's
    // view, or the window itself when nothing scales it.
    QWidget *content() const;
    template <typename T> T *find(const QString &name) const
    {
        QWidget *root = content();
        if (!root)
            return nullptr;
        if (root->objectName() == name)
            return qobject_cast<T *>(root);
        const QList<T *> all = root->findChildren<T *>(name);
        for (T *w : all)
            if (w->isVisible())
                return w;
        return nullptr;
    }
    QWidget *visibleWidgetWithText(const QString &text) const;
    // Where a rectangle of `w` (its own coordinates) is drawn on the X screen.
    QRectF onScreen(const QWidget *w, const QRectF &local) const;
    QRectF onScreen(const QWidget *w) const { return onScreen(w, QRectF(w->rect())); }
    QRectF windowOnScreen() const;
    // Where a window of the content (a popup menu) is drawn on the X screen.
    QRectF popupOnScreen(const QWidget *popup) const;
    // Clicks the destination at `position` (0-based, among those shown) of the bottom bar.
    void clickDestination(int position, int shown);
    // The content's own drawing of `local` in `w`, against what the X screen shows there.
    double drawnDifference(const QWidget *w, const QRectF &local) const;
    void checkDrawnInside(const QWidget *w, const QRectF &local, const char *what);
    void click(const QWidget *w, std::optional<QRectF> local = std::nullopt);
    void type(const QString &text);
    // Clicks the middle of `w`, a widget of a real window of its own (not in the scaled view).
    void clickOwnWindow(const QWidget *w);
    void logIn(const QString &user, const QString &password);
    void xdotool(const QStringList &arguments);
    QStringList printed(const QString &printer) const;

    std::unique_ptr<QTemporaryDir> _folder;
    std::unique_ptr<QProcess> _printers;
    std::unique_ptr<ServerFixture> _server;
    std::unique_ptr<HostWindow> _window;
    // The product added from the family reached with the wheel.
    QString _wheelProduct;
    // The Pictures folder of the desktop's user, with one picture in it.
    QString _pictures;
};

QWidget *TestRealWindow::content() const
{
    if (!_window)
        return nullptr;
    if (auto *view = _window->findChild<QGraphicsView *>()) {
        // The root's proxy: a popup of the content (a menu) has one of its own inside it.
        for (QGraphicsItem *item : view->scene()->items())
            if (auto *proxy = qgraphicsitem_cast<QGraphicsProxyWidget *>(item);
                proxy && proxy->widget() && !proxy->parentItem())
                return proxy->widget();
    }
    return _window.get();
}

QWidget *TestRealWindow::visibleWidgetWithText(const QString &text) const
{
    QWidget *root = content();
    if (!root)
        return nullptr;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisible())
            continue;
        if (auto *label = qobject_cast<QLabel *>(w); label && label->text() == text)
            return label;
        if (auto *button = qobject_cast<QAbstractButton *>(w); button && button->text() == text)
            return button;
    }
    return nullptr;
}

QRectF TestRealWindow::onScreen(const QWidget *w, const QRectF &local) const
{
    QWidget *root = content();
    // Logical coordinates of the window, then the desktop's scale.
    QPolygonF inWindow;
    if (auto *view = _window->findChild<QGraphicsView *>(); view && root != _window.get()) {
        const QGraphicsProxyWidget *proxy = root->graphicsProxyWidget();
        const QPointF origin = QPointF(w->mapTo(root, QPoint(0, 0)));
        const QPolygonF scene = proxy->mapToScene(local.translated(origin));
        for (const QPointF &p : view->viewportTransform().map(scene))
            inWindow << QPointF(view->viewport()->mapTo(_window.get(), QPoint(0, 0))) + p;
    } else {
        const QPointF origin = QPointF(w->mapTo(_window.get(), QPoint(0, 0)));
        inWindow = QPolygonF(local.translated(origin));
    }
    const QRectF logical = inWindow.boundingRect().translated(QPointF(_window->mapToGlobal(QPoint(0, 0))));
    const double dpr = _window->windowHandle()->devicePixelRatio();
    return {logical.x() * dpr, logical.y() * dpr, logical.width() * dpr, logical.height() * dpr};
}

QRectF TestRealWindow::windowOnScreen() const
{
    const QRectF logical(QPointF(_window->mapToGlobal(QPoint(0, 0))), QSizeF(_window->size()));
    const double dpr = _window->windowHandle()->devicePixelRatio();
    return {logical.x() * dpr, logical.y() * dpr, logical.width() * dpr, logical.height() * dpr};
}

QRectF TestRealWindow::popupOnScreen(const QWidget *popup) const
{
    QRectF logical;
    auto *view = _window->findChild<QGraphicsView *>();
    if (const QGraphicsProxyWidget *proxy = popup->graphicsProxyWidget(); proxy && view) {
        const QPolygonF inView = view->viewportTransform().map(QPolygonF(proxy->sceneBoundingRect()));
        logical = inView.boundingRect().translated(QPointF(view->viewport()->mapToGlobal(QPoint(0, 0))));
    } else {
        logical = QRectF(popup->geometry());
    }
    const double dpr = _window->windowHandle()->devicePixelRatio();
    return {logical.x() * dpr, logical.y() * dpr, logical.width() * dpr, logical.height() * dpr};
}

void TestRealWindow::clickDestination(int position, int shown)
{
    auto *bar = find<QWidget>(QStringLiteral("destinos"));
    QVERIFY(bar);
    // The bar's cells share its width up to 168 each, centred.
    const int cell = std::min(168, bar->width() / shown);
    const int left = (bar->width() - cell * shown) / 2;
    const QRectF area(left + position * cell, 0, cell, bar->height());
    checkDrawnInside(bar, area, "a destination of the bottom bar");
    click(bar, area);
}

double TestRealWindow::drawnDifference(const QWidget *w, const QRectF &local) const
{
    QWidget *root = content();
    const QRect area = onScreen(w, local).toAlignedRect();
    QScreen *screen = QGuiApplication::primaryScreen();
    const QImage shown = screen->grabWindow(0).toImage().copy(area);
    const QRect inRoot = QRectF(local.translated(QPointF(w->mapTo(root, QPoint(0, 0))))).toAlignedRect();
    const QImage own =
        root->grab(inRoot).toImage().scaled(area.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Compared at a quarter of the size: edges and glyphs differ a little
    // between a scaled drawing and a scaled picture of it.
    const QSize small(std::max(4, area.width() / 4), std::max(4, area.height() / 4));
    return meanDifference(shown.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                          own.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void TestRealWindow::checkDrawnInside(const QWidget *w, const QRectF &local, const char *what)
{
    const QRectF area = onScreen(w, local);
    const QRectF window = windowOnScreen().adjusted(-1, -1, 1, 1);
    QVERIFY2(window.contains(area),
             qPrintable(QStringLiteral("%1 (%2,%3 %4x%5) lies outside the window (%6x%7)")
                            .arg(QLatin1String(what))
                            .arg(area.x())
                            .arg(area.y())
                            .arg(area.width())
                            .arg(area.height())
                            .arg(window.width())
                            .arg(window.height())));
    // Painting settles within a few frames after a change.
    double difference = 255;
    for (int i = 0; i < 40 && difference >= 12; ++i) {
        QTest::qWait(50);
        difference = drawnDifference(w, local);
    }
    QVERIFY2(difference < 12, qPrintable(QStringLiteral("the screen does not show %1 where it is laid out "
                                                        "(mean difference %2)")
                                             .arg(QLatin1String(what))
                                             .arg(difference)));
}

void TestRealWindow::xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    QVERIFY2(process.waitForFinished(10000), "xdotool did not answer");
    QCOMPARE(process.exitCode(), 0);
}

void TestRealWindow::click(const QWidget *w, std::optional<QRectF> local)
{
    const QPointF centre = onScreen(w, local.value_or(QRectF(w->rect()))).center();
    xdotool({QStringLiteral("mousemove"), QString::number(std::lround(centre.x())),
             QString::number(std::lround(centre.y())), QStringLiteral("click"), QStringLiteral("1")});
    QTest::qWait(50);
}

void TestRealWindow::clickOwnWindow(const QWidget *w)
{
    const double dpr = w->window()->windowHandle()->devicePixelRatio();
    const QPointF centre = QPointF(w->mapToGlobal(w->rect().center())) * dpr;
    xdotool({QStringLiteral("mousemove"), QString::number(std::lround(centre.x())),
             QString::number(std::lround(centre.y())), QStringLiteral("click"), QStringLiteral("1")});
    QTest::qWait(50);
}

void TestRealWindow::logIn(const QString &user, const QString &password)
{
    QTRY_VERIFY_WITH_TIMEOUT(find<QLineEdit>(QStringLiteral("usuario")), kTimeout);
    // The entrance fades end within a second and a half.
    QTest::qWait(1500);
    auto *userField = find<QLineEdit>(QStringLiteral("usuario"));
    auto *passwordField = find<QLineEdit>(QStringLiteral("contrasena"));
    auto *button = find<QAbstractButton>(QStringLiteral("iniciarSesion"));
    QVERIFY(userField && passwordField && button);
    checkDrawnInside(userField, userField->rect(), "the user field");
    click(userField);
    QTRY_VERIFY_WITH_TIMEOUT(userField->hasFocus(), kTimeout);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
    type(user);
    QTRY_COMPARE(userField->text(), user);
    checkDrawnInside(passwordField, passwordField->rect(), "the password field");
    click(passwordField);
    QTRY_VERIFY_WITH_TIMEOUT(passwordField->hasFocus(), kTimeout);
    type(password);
    QTRY_COMPARE(passwordField->text(), password);
    checkDrawnInside(button, button->rect(), "the log-in button");
    click(button);
    QTRY_VERIFY_WITH_TIMEOUT(find<QWidget>(QStringLiteral("homeScreen")), kTimeout);
}

void TestRealWindow::type(const QString &text)
{
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("15"), text});
    QTest::qWait(50);
}

QStringList TestRealWindow::printed(const QString &printer) const
{
    QStringList documents;
    QDirIterator it(_folder->filePath(QStringLiteral("printers/") + printer), {QStringLiteral("*.txt")},
                    QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            documents << QString::fromUtf8(file.readAll());
    }
    return documents;
}

void TestRealWindow::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    _folder = std::make_unique<QTemporaryDir>();
    QVERIFY(_folder->isValid());

    // Two virtual printers on loopback.
    _printers = std::make_unique<QProcess>();
    _printers->setProcessChannelMode(QProcess::MergedChannels);
    _printers->start(QStringLiteral(ESCPOS_PRINTER_PATH),
                     {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--name"),
                      QStringLiteral("Cocina"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                      QStringLiteral("--name"), QStringLiteral("Barra"), QStringLiteral("--out"),
                      _folder->filePath(QStringLiteral("printers"))});
    QHash<QString, QString> ports;
    QByteArray said;
    const QRegularExpression listening(
        QStringLiteral("\"(Cocina|Barra)\" listening on 127\\.0\\.0\\.1:(\\d+)"));
    for (int i = 0; i < 200 && ports.size() < 2; ++i) {
        _printers->waitForReadyRead(50);
        said += _printers->readAll();
        for (auto m = listening.globalMatch(QString::fromUtf8(said)); m.hasNext();) {
            const auto match = m.next();
            ports.insert(match.captured(1), match.captured(2));
        }
    }
    QVERIFY2(ports.size() == 2, said.constData());

    // The back-office with the demo bar, its printers on the virtual ones.
    _server = std::make_unique<ServerFixture>(
        QStringList{QStringLiteral("--demo-printer-kitchen-port"), ports.value(QStringLiteral("Cocina")),
                    QStringLiteral("--demo-printer-bar-port"), ports.value(QStringLiteral("Barra"))});
    QVERIFY2(_server->isRunning(), qPrintable(_server->startError()));

    // The bar's till has its cash open, as at the start of a service.
    const QByteArray owner = _server->tokenFor(DemoUsers::ownerUser, DemoUsers::ownerPassword);
    QVERIFY(!owner.isEmpty());
    const auto terminals = _server->call("GET", QStringLiteral("/api/tpv/terminals"), {}, owner);
    QCOMPARE(terminals.status, 200);
    qint64 barTill = 0;
    for (const QJsonValue &t : QJsonDocument::fromJson(terminals.body).array())
        if (t[QStringLiteral("name")].toString() == QLatin1String("TPV Barra"))
            barTill = t[QStringLiteral("id")].toInteger();
    QVERIFY(barTill > 0);
    const QJsonObject open{{QStringLiteral("terminalId"), barTill},
                           {QStringLiteral("openingCash"), 100},
                           {QStringLiteral("openingNotes"), QString()}};
    const auto opened = _server->call("POST", QStringLiteral("/api/tpv/cash-sessions/open"),
                                      QJsonDocument(open).toJson(QJsonDocument::Compact), owner);
    QVERIFY2(opened.status == 200 || opened.status == 201, opened.body.constData());

    // The application's settings point at that back-office.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The desktop user's Pictures folder, where the picture picker starts: a plate in magenta.
    _pictures = _folder->filePath(QStringLiteral("Imágenes"));
    QVERIFY(QDir().mkpath(_pictures));
    QImage plate(240, 240, QImage::Format_RGB32);
    plate.fill(QColor(230, 0, 200));
    QVERIFY(plate.save(_pictures + QStringLiteral("/plato.png")));
    QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
    QVERIFY(QDir().mkpath(config) && dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_PICTURES_DIR=\"" + _pictures.toUtf8() + "\"\n");
    dirs.close();
    QVERIFY(QDir().mkpath(config + QStringLiteral("/duzorodo/vezozuvi-zodiv")));
    QFile settings(config + QStringLiteral("/duzorodo/vezozuvi-zodiv/settings.ini"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write("[backoffice]\nbaseUrl=" + _server->baseUrl().toString().toUtf8() + "\n");
    // The updater's checks stay on loopback too: nothing listens there, so they fail quietly.
    settings.write("[updates]\nfeedBaseUrl=https://127.0.0.1:1\n");
    settings.close();

    // The host's window with the real module, shown as the host shows it.
    _window = std::make_unique<HostWindow>();
    QVERIFY(_window->winId());
    const QString error = arrancarModulo(_window.get(), QStringLiteral(HOST_DIR), {});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    _window->mostrarTrasPrimerFotograma();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get(), kTimeout));
    if (const std::optional<QSize> size = windowSize()) {
        _window->setWindowState(Qt::WindowNoState);
        _window->resize(*size);
        QTRY_COMPARE_WITH_TIMEOUT(_window->size(), *size, kTimeout);
    }
}

void TestRealWindow::cleanup()
{
    if (!QTest::currentTestFailed())
        return;
    if (_printers)
        qWarning("printers said: %s", _printers->readAll().constData());
    for (const QString &printer : {QStringLiteral("Cocina"), QStringLiteral("Barra")})
        for (const QString &document : printed(printer))
            qWarning("%s printed:\n%s", qPrintable(printer), qPrintable(document));
    const QString file = QDir::current().filePath(
        QStringLiteral("realwindow-%1-%2.png").arg(runName(), QLatin1String(QTest::currentTestFunction())));
    if (QGuiApplication::primaryScreen()->grabWindow(0).save(file))
        qWarning("screen saved in %s", qPrintable(file));
}

void TestRealWindow::cleanupTestCase()
{
    _window.reset();
    _server.reset();
    if (_printers) {
        _printers->kill();
        _printers->waitForFinished(5000);
    }
}

void TestRealWindow::logsInWithTheMouse()
{
    _server->clearRequestLog();
    logIn(DemoUsers::waiterUser, DemoUsers::waiterPassword);
    QCOMPARE(_server->countRequests(QStringLiteral("POST"), QStringLiteral("/api/auth")), 1);
}

void TestRealWindow::opensTheTillOnItsTerminal()
{
    QTRY_VERIFY_WITH_TIMEOUT(find<QAbstractButton>(QStringLiteral("abrirComandera")), kTimeout);
    auto *open = find<QAbstractButton>(QStringLiteral("abrirComandera"));
    // The home lays itself out again when the user's permissions arrive: click where the
    // button has come to rest, not where it first stood.
    const auto atRest = [this, open] {
        const QRectF before = onScreen(open);
        QTest::qWait(200);
        return onScreen(open) == before;
    };
    QTRY_VERIFY_WITH_TIMEOUT(atRest(), kTimeout);
    checkDrawnInside(open, open->rect(), "\"Abrir comandera\"");
    click(open);

    // No terminal on this machine yet: the picker asks which one.
    QTRY_VERIFY_WITH_TIMEOUT(visibleWidgetWithText(QStringLiteral("TPV Barra")), kTimeout);
    QTest::qWait(600);
    QWidget *till = visibleWidgetWithText(QStringLiteral("TPV Barra"));
    QVERIFY(till);
    checkDrawnInside(till, till->rect(), "\"TPV Barra\"");
    click(till);
    QTRY_VERIFY_WITH_TIMEOUT(find<QWidget>(QStringLiteral("listaMesas")), kTimeout);
}

void TestRealWindow::tablesOfARoomStandInRows()
{
    // The first tables of "Salón" ("1" … "4"), side by side in one row; two to a row in portrait.
    const int perRow = narrow() ? 2 : 4;
    QList<QPointer<QWidget>> tiles;
    QTRY_VERIFY_WITH_TIMEOUT(visibleWidgetWithText(QStringLiteral("Salón")), kTimeout);
    // The panel may build its tiles again while it settles: take them once it has.
    QTest::qWait(300);
    for (const QString &name :
         {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")}) {
        QWidget *label = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((label = visibleWidgetWithText(name)) != nullptr, kTimeout);
        QWidget *tile = label;
        while (tile && !tile->objectName().startsWith(QLatin1String("mesa_")))
            tile = tile->parentWidget();
        QVERIFY2(tile, qPrintable(name));
        tiles << QPointer<QWidget>(tile);
    }
    for (int i = 1; i < tiles.size(); ++i) {
        QVERIFY2(tiles.at(i - 1) && tiles.at(i), "the panel built its tables again while they were measured");
        const QRectF before = onScreen(tiles.at(i - 1));
        const QRectF here = onScreen(tiles.at(i));
        if (i % perRow == 0) {
            const QRectF rowStart = onScreen(tiles.at(i - perRow));
            QVERIFY2(std::abs(here.left() - rowStart.left()) < 1 && here.top() >= rowStart.bottom(),
                     qPrintable(QStringLiteral("table %1 does not start the next row").arg(i + 1)));
        } else {
            QVERIFY2(std::abs(here.top() - before.top()) < 1 && here.left() >= before.right(),
                     qPrintable(QStringLiteral("table %1 is not beside table %2").arg(i + 1).arg(i)));
        }
        checkDrawnInside(tiles.at(i), tiles.at(i)->rect(), "a table");
    }
}

void TestRealWindow::picksATableAndSeesProductsAndCart()
{
    QWidget *label = visibleWidgetWithText(QStringLiteral("1"));
    QVERIFY(label);
    QWidget *tile = label;
    while (tile && !tile->objectName().startsWith(QLatin1String("mesa_")))
        tile = tile->parentWidget();
    QVERIFY(tile);
    checkDrawnInside(tile, tile->rect(), "table 1");
    click(tile);

    if (narrow()) {
        // Portrait: the products take the window's width; the cart is a tab of its own.
        QTRY_VERIFY_WITH_TIMEOUT(find<QAbstractItemView>(QStringLiteral("gridProductos")), kTimeout);
        QTest::qWait(500);
        auto *grid = find<QAbstractItemView>(QStringLiteral("gridProductos"));
        QVERIFY(grid);
        checkDrawnInside(grid, grid->rect(), "the product grid");
        const double share = onScreen(grid).width() / windowOnScreen().width();
        QVERIFY2(share > 0.9,
                 qPrintable(QStringLiteral("the product grid takes %1 of the window's width").arg(share)));
        QVERIFY(!find<QWidget>(QStringLiteral("carritoPanel")));
        return;
    }
    // On a wide window the products and the cart stand side by side, whole.
    QTRY_VERIFY_WITH_TIMEOUT(find<QAbstractItemView>(QStringLiteral("gridProductos")), kTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(find<QWidget>(QStringLiteral("carritoPanel")), kTimeout);
    QTest::qWait(500);
    auto *grid = find<QAbstractItemView>(QStringLiteral("gridProductos"));
    auto *cart = find<QWidget>(QStringLiteral("carritoPanel"));
    QVERIFY(grid && cart);
    checkDrawnInside(grid, grid->rect(), "the product grid");
    checkDrawnInside(cart, cart->rect(), "the cart");
}

void TestRealWindow::addsTwoProductsOfDifferentFamilies()
{
    auto *grid = find<QAbstractItemView>(QStringLiteral("gridProductos"));
    QVERIFY(grid);
    for (const QString &product : {kKitchenFamilyProduct, kBarFamilyProduct}) {
        QModelIndex index;
        for (int row = 0; row < grid->model()->rowCount() && !index.isValid(); ++row) {
            const QModelIndex candidate = grid->model()->index(row, 0);
            // The model's lower-case name of the product.
            if (candidate.data(Qt::UserRole + 2).toString() == product.toLower())
                index = candidate;
        }
        QVERIFY2(index.isValid(), qPrintable(product));
        grid->scrollTo(index);
        QTest::qWait(300);
        const QRectF card = QRectF(grid->visualRect(index)).translated(QPointF(grid->viewport()->pos()));
        checkDrawnInside(grid, card, "a product card");
        const int before = index.data(Qt::UserRole + 4).toInt();
        click(grid, card);
        // The card counts the units in the cart.
        QTRY_COMPARE_WITH_TIMEOUT(index.data(Qt::UserRole + 4).toInt(), before + 1, kTimeout);
    }
}

void TestRealWindow::reachesAFamilyOutsideTheWindowWithTheWheel()
{
    auto *row = find<QWidget>(QStringLiteral("chipsFamilias"));
    QVERIFY(row);
    // The family chip furthest to the right.
    QAbstractButton *last = nullptr;
    for (QAbstractButton *chip : row->findChildren<QAbstractButton *>())
        if (chip->isVisible() &&
            (!last || chip->mapTo(row, QPoint(0, 0)).x() > last->mapTo(row, QPoint(0, 0)).x()))
            last = chip;
    QVERIFY(last);
    const auto inside = [this, last] { return windowOnScreen().contains(onScreen(last)); };
    // The demo bar's families need about 800 of the content's pixels: in a narrower window
    // the last ones start outside it.
    const bool mustScroll = content()->width() < 760;
    if (!mustScroll && inside())
        QSKIP("every family chip fits in this window");
    QVERIFY2(!inside(), "in a window this narrow the last family chip starts outside it");
    const QString family = last->text();
    const qint64 familyId = last->objectName().mid(QStringLiteral("chip_").size()).toLongLong();
    QVERIFY2(familyId > 0, qPrintable(last->objectName()));

    // The mouse wheel over the chips, turned down a notch at a time.
    auto *viewport =
        qobject_cast<QWidget *>(row->findChild<QWidget *>(QStringLiteral("qt_scrollarea_viewport")));
    QVERIFY(viewport);
    const QPointF over = onScreen(viewport).center();
    xdotool({QStringLiteral("mousemove"), QString::number(std::lround(over.x())),
             QString::number(std::lround(over.y()))});
    for (int notch = 0; notch < 40 && !inside(); ++notch) {
        xdotool({QStringLiteral("click"), QStringLiteral("5")});
        QTest::qWait(60);
    }
    QVERIFY2(inside(),
             qPrintable(QStringLiteral("the wheel did not bring \"%1\" into the window").arg(family)));
    checkDrawnInside(last, last->rect(), "the family chip reached with the wheel");
    click(last);

    // Its products only: add the first.
    auto *grid = find<QAbstractItemView>(QStringLiteral("gridProductos"));
    QVERIFY(grid);
    QTRY_VERIFY_WITH_TIMEOUT(grid->model()->rowCount() > 0 &&
                                 grid->model()->index(0, 0).data(Qt::UserRole + 3).toLongLong() == familyId,
                             kTimeout);
    const QModelIndex first = grid->model()->index(0, 0);
    _wheelProduct = first.data(Qt::DisplayRole).toString();
    grid->scrollTo(first);
    QTest::qWait(300);
    const QRectF card = QRectF(grid->visualRect(first)).translated(QPointF(grid->viewport()->pos()));
    checkDrawnInside(grid, card, "a product card of that family");
    click(grid, card);
    QTRY_COMPARE_WITH_TIMEOUT(first.data(Qt::UserRole + 4).toInt(), 1, kTimeout);
}

void TestRealWindow::opensTheMenuWholeInsideTheWindow()
{
    auto *more = find<QAbstractButton>(QStringLiteral("masOpciones"));
    QVERIFY(more);
    checkDrawnInside(more, more->rect(), "\"Más opciones\"");
    click(more);
    QWidget *menu = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((menu = content()->findChild<QWidget *>(QStringLiteral("menuComandera"))) &&
                                 menu->isVisible(),
                             kTimeout);
    QTest::qWait(300);
    const QRectF area = popupOnScreen(menu);
    const QRectF window = windowOnScreen().adjusted(-1, -1, 1, 1);
    QVERIFY2(window.contains(area),
             qPrintable(QStringLiteral("the menu (%1,%2 %3x%4) is not whole inside the window "
                                       "(%5,%6 %7x%8)")
                            .arg(area.x())
                            .arg(area.y())
                            .arg(area.width())
                            .arg(area.height())
                            .arg(window.x())
                            .arg(window.y())
                            .arg(window.width())
                            .arg(window.height())));
    // And the screen shows the menu there, whole.
    const QRect shownArea = area.toAlignedRect();
    const QImage shown = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(shownArea);
    const QImage own =
        menu->grab().toImage().scaled(shownArea.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QSize small(std::max(4, shownArea.width() / 4), std::max(4, shownArea.height() / 4));
    const double difference =
        meanDifference(shown.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                       own.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    QVERIFY2(difference < 12,
             qPrintable(QStringLiteral("the screen does not show the menu (difference %1)").arg(difference)));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), kTimeout);
}

void TestRealWindow::sendsTheRoundToBothPrinters()
{
    // Portrait: the cart is the bottom bar's third destination.
    if (narrow())
        clickDestination(2, 3);
    QStringList lines{kKitchenFamilyProduct, kBarFamilyProduct};
    if (!_wheelProduct.isEmpty())
        lines << _wheelProduct;
    for (const QString &line : std::as_const(lines))
        QTRY_VERIFY2_WITH_TIMEOUT(visibleWidgetWithText(line), qPrintable(line), kTimeout);
    QAbstractButton *send = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((send = find<QAbstractButton>(QStringLiteral("enviar"))) && send->isEnabled(),
                             kTimeout);
    checkDrawnInside(send, send->rect(), "the send button");
    click(send);

    // The toast that says so floats above the bottom bar, which stays usable meanwhile.
    QWidget *toast = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((toast = find<QWidget>(QStringLiteral("toast"))) != nullptr, kTimeout);
    auto *bar = find<QWidget>(QStringLiteral("destinos"));
    QVERIFY(bar);
    QVERIFY2(onScreen(toast).bottom() <= onScreen(bar).top() + 1, "the toast covers the bottom bar");
    QVERIFY2(!bar->hasFocus(), "the bottom bar took the focus from the send button");
    // After a round the tables show; "Productos" is one tap away under the toast.
    clickDestination(0, narrow() ? 3 : 2);
    QVERIFY2(toast->isVisible(), "the toast went before the bottom bar was tried");
    QTRY_VERIFY_WITH_TIMEOUT(find<QWidget>(QStringLiteral("gridProductos")), kTimeout);

    const auto printedWith = [this](const QString &printer, const QString &line) {
        const QStringList documents = printed(printer);
        return std::any_of(documents.cbegin(), documents.cend(),
                           [&line](const QString &doc) { return doc.contains(line, Qt::CaseInsensitive); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(printedWith(QStringLiteral("Cocina"), kKitchenFamilyProduct), kTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(printedWith(QStringLiteral("Barra"), kBarFamilyProduct), kTimeout);
    QVERIFY(!printedWith(QStringLiteral("Cocina"), kBarFamilyProduct));
    QVERIFY(!printedWith(QStringLiteral("Barra"), kKitchenFamilyProduct));
}

void TestRealWindow::picksAProductPictureWithRealInput()
{
    // Out of the comandera (its cart went with the round) and of the waiter's session.
    QTRY_VERIFY_WITH_TIMEOUT(find<QAbstractButton>(QStringLiteral("atras")), kTimeout);
    click(find<QAbstractButton>(QStringLiteral("atras")));
    QTRY_VERIFY_WITH_TIMEOUT(find<QAbstractButton>(QStringLiteral("cerrarSesion")), kTimeout);
    QTest::qWait(500);
    click(find<QAbstractButton>(QStringLiteral("cerrarSesion")));
    QAbstractButton *leave = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((leave = find<QAbstractButton>(QStringLiteral("aceptar"))) != nullptr, kTimeout);
    QTest::qWait(500);
    click(leave);
    logIn(DemoUsers::ownerUser, DemoUsers::ownerPassword);

    // "Artículos", the first product, its picture.
    QWidget *products = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((products = find<QWidget>(QStringLiteral("menu_articulos"))) != nullptr,
                             kTimeout);
    QTest::qWait(800);
    checkDrawnInside(products, products->rect(), "\"Artículos\"");
    click(products);
    QAbstractItemView *list = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((list = find<QAbstractItemView>(QStringLiteral("listaArticulos"))) &&
                                 list->model()->rowCount() > 0,
                             kTimeout);
    QTest::qWait(500);
    const QModelIndex first = list->model()->index(0, 0);
    const QRectF row = QRectF(list->visualRect(first)).translated(QPointF(list->viewport()->pos()));
    // Away from the row's switch and bin at its right end.
    const QRectF name(row.left() + 100, row.top() + 8, 40, row.height() - 16);
    checkDrawnInside(list, name, "the first product's row");
    click(list, name);
    QAbstractButton *photo = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((photo = find<QAbstractButton>(QStringLiteral("foto"))) != nullptr, kTimeout);
    QTest::qWait(500);
    auto *nameField = find<QWidget>(QStringLiteral("nombre"));
    QVERIFY(nameField);
    const QString product =
        nameField->findChild<QLineEdit *>() ? nameField->findChild<QLineEdit *>()->text() : QString();
    QVERIFY(!product.isEmpty());
    checkDrawnInside(photo, photo->rect(), "\"Foto\"");
    click(photo);

    // A window of its own, not a part of the scaled view; in Spanish; in the Pictures folder;
    // pictures only.
    QFileDialog *dialog = nullptr;
    const auto findDialog = [&dialog] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                dialog = d;
        return dialog != nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(findDialog(), kTimeout);
    QVERIFY(!dialog->graphicsProxyWidget());
    QVERIFY(dialog->windowHandle());
    QTRY_VERIFY_WITH_TIMEOUT(dialog->windowHandle()->isExposed(), kTimeout);
    QStringList buttons;
    for (const QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
        buttons << button->text().remove(QLatin1Char('&'));
    QVERIFY2(buttons.contains(QStringLiteral("Cancelar")), qPrintable(buttons.join(QStringLiteral(", "))));
    QCOMPARE(dialog->directory().canonicalPath(), QDir(_pictures).canonicalPath());
    QCOMPARE(dialog->nameFilters(),
             QStringList{QStringLiteral("Imágenes (*.png *.jpg *.jpeg *.webp *.gif)")});
    auto *fileName = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(fileName);
    QTest::qWait(500);
    clickOwnWindow(fileName);
    QTRY_VERIFY_WITH_TIMEOUT(fileName->hasFocus(), kTimeout);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("BackSpace")});
    type(QStringLiteral("plato.png"));
    QTRY_COMPARE(fileName->text(), QStringLiteral("plato.png"));
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), kTimeout);

    auto *save = find<QAbstractButton>(QStringLiteral("guardar"));
    QVERIFY(save);
    QTRY_VERIFY(save->isEnabled());
    checkDrawnInside(save, save->rect(), "the save button");
    click(save);
    QTRY_VERIFY_WITH_TIMEOUT(!find<QAbstractButton>(QStringLiteral("foto")), kTimeout);

    // The comandera shows the picture on the product's card.
    click(find<QAbstractButton>(QStringLiteral("atras")));
    QAbstractButton *open = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((open = find<QAbstractButton>(QStringLiteral("abrirComandera"))) != nullptr,
                             kTimeout);
    QTest::qWait(800);
    click(open);
    QTRY_VERIFY_WITH_TIMEOUT(find<QWidget>(QStringLiteral("destinos")), kTimeout);
    QTest::qWait(500);
    clickDestination(0, narrow() ? 3 : 2);
    QAbstractItemView *grid = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((grid = find<QAbstractItemView>(QStringLiteral("gridProductos"))) &&
                                 grid->model()->rowCount() > 0,
                             kTimeout);
    QModelIndex index;
    for (int r = 0; r < grid->model()->rowCount() && !index.isValid(); ++r)
        if (grid->model()->index(r, 0).data(Qt::DisplayRole).toString() == product)
            index = grid->model()->index(r, 0);
    QVERIFY2(index.isValid(), qPrintable(product));
    grid->scrollTo(index);
    QTest::qWait(300);
    const QRectF card = QRectF(grid->visualRect(index)).translated(QPointF(grid->viewport()->pos()));
    const auto magentaShare = [this, grid, card] {
        const QImage shown = QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(
            onScreen(grid, card).toAlignedRect());
        int magenta = 0;
        for (int y = 0; y < shown.height(); y += 2)
            for (int x = 0; x < shown.width(); x += 2) {
                const QColor c = shown.pixelColor(x, y);
                magenta += c.red() > 180 && c.green() < 60 && c.blue() > 150;
            }
        return 4.0 * magenta / std::max(1, shown.width() * shown.height());
    };
    QTRY_VERIFY2_WITH_TIMEOUT(magentaShare() > 0.2,
                              qPrintable(QStringLiteral("the card of \"%1\" does not show its new "
                                                        "picture")
                                             .arg(product)),
                              kTimeout);
}

void TestRealWindow::key(const QString &keys)
{
    xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")} +
            keys.split(QLatin1Char(' ')));
    QTest::qWait(50);
}

QWidget *TestRealWindow::focused() const
{
    QWidget *root = content();
    QWidget *w = root ? root->focusWidget() : nullptr;
    return w && w->hasFocus() ? w : nullptr;
}

void TestRealWindow::tabTo(const std::function<bool(QWidget *)> &wanted, const char *what,
                           const QString &keys)
{
    QStringList visited;
    for (int presses = 0; presses < 80; ++presses) {
        if (QWidget *w = focused(); w && wanted(w))
            return;
        // The focused control may be rebuilt meanwhile: described now, watched through a guard.
        const QPointer<QWidget> before = focused();
        const QString from = before ? before->objectName() + QLatin1Char('/') +
                                          QLatin1String(before->metaObject()->className())
                                    : QStringLiteral("nothing");
        key(keys);
        // Each press moves the focus somewhere else, or the order is stuck.
        QTRY_VERIFY2_WITH_TIMEOUT(
            !before || focused() != before.data() || (focused() && wanted(focused())),
            qPrintable(QStringLiteral("%1 does not move the focus from %2 on the way to %3; "
                                      "went through: %4")
                           .arg(keys, from, QLatin1String(what), visited.join(QStringLiteral(", ")))),
            2000);
        QWidget *now = focused();
        const QAccessibleInterface *iface = now ? QAccessible::queryAccessibleInterface(now) : nullptr;
        visited << (iface && !iface->text(QAccessible::Name).isEmpty() ? iface->text(QAccessible::Name)
                    : now                                              ? now->objectName()
                                                                       : QStringLiteral("?"));
    }
    QFAIL(qPrintable(QStringLiteral("%1 never reached %2; went through: %3")
                         .arg(keys, QLatin1String(what), visited.join(QStringLiteral(", ")))));
}

QAccessibleInterface *TestRealWindow::named(const QString &name, bool prefix, QAccessible::Role role) const
{
    QWidget *root = content();
    if (!root)
        return nullptr;
    QList<QAccessibleInterface *> shown;
    shownInterfaces(QAccessible::queryAccessibleInterface(root), shown);
    for (QAccessibleInterface *iface : std::as_const(shown)) {
        const QString n = iface->text(QAccessible::Name);
        if ((prefix ? n.startsWith(name, Qt::CaseInsensitive) : n.compare(name, Qt::CaseInsensitive) == 0) &&
            (role == QAccessible::NoRole ? pressableControl(iface) : iface->role() == role))
            return iface;
    }
    return nullptr;
}

void TestRealWindow::press(const QString &name, bool prefix)
{
    QAccessibleInterface *iface = nullptr;
    const auto names = [this] {
        QList<QAccessibleInterface *> shown;
        shownInterfaces(QAccessible::queryAccessibleInterface(content()), shown);
        QStringList all;
        for (QAccessibleInterface *i : std::as_const(shown))
            if (pressableControl(i))
                all << i->text(QAccessible::Name);
        return all.join(QStringLiteral(" | "));
    };
    QTRY_VERIFY2_WITH_TIMEOUT(
        (iface = named(name, prefix)) != nullptr,
        qPrintable(QStringLiteral("no control named \"%1\" among: %2").arg(name, names())), kTimeout);
    QAccessibleActionInterface *actions = iface->actionInterface();
    QVERIFY2(actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction()),
             qPrintable(describe(iface) + QStringLiteral(" cannot be pressed")));
    actions->doAction(QAccessibleActionInterface::pressAction());
    QTest::qWait(50);
}

void TestRealWindow::checkReportedCentres(const char *screen)
{
    QWidget *root = content();
    QVERIFY(root);
    auto *view = _window->findChild<QGraphicsView *>();
    const QGraphicsProxyWidget *proxy = root->graphicsProxyWidget();
    const double dpr = _window->windowHandle()->devicePixelRatio();
    QAccessibleInterface *rootIface = QAccessible::queryAccessibleInterface(root);
    QList<QAccessibleInterface *> shown;
    shownInterfaces(rootIface, shown);
    QStringList faults;
    int checked = 0;
    for (QAccessibleInterface *iface : std::as_const(shown)) {
        if (!pressableControl(iface))
            continue;
        // The widget that draws it: its own, or the one that paints it (a product card).
        QWidget *widget = nullptr;
        for (QAccessibleInterface *i = iface; i && !widget; i = i->parent())
            widget = qobject_cast<QWidget *>(i->object());
        QVERIFY(widget);
        const QRect reported = iface->rect();
        const QRectF drawn(reported.x() * dpr, reported.y() * dpr, reported.width() * dpr,
                           reported.height() * dpr);
        // Only what shows: not scrolled away nor cut off by the window.
        QRectF visible = windowOnScreen();
        for (const QWidget *w = widget; w && w != root; w = w->parentWidget())
            visible &= onScreen(w);
        if (!visible.contains(drawn.center()))
            continue;
        ++checked;
        if (iface->object() == widget) {
            const QRectF expected = onScreen(widget);
            const double off = std::max(
                {std::abs(drawn.left() - expected.left()), std::abs(drawn.top() - expected.top()),
                 std::abs(drawn.right() - expected.right()), std::abs(drawn.bottom() - expected.bottom())});
            if (off > 2 * dpr + 1)
                faults << QStringLiteral("%1 is reported %2 px away from where it is drawn (%3,%4 %5x%6)")
                              .arg(describe(iface))
                              .arg(off / dpr)
                              .arg(expected.x() / dpr)
                              .arg(expected.y() / dpr)
                              .arg(expected.width() / dpr)
                              .arg(expected.height() / dpr);
        }
        // The accessibility tree looked up at the reported centre: the deepest interface
        // there, up to the control a press there goes to.
        const QPoint centre = reported.center();
        QAccessibleInterface *hit = rootIface->childAt(centre.x(), centre.y());
        while (hit) {
            QAccessibleInterface *deeper = hit->childAt(centre.x(), centre.y());
            if (!deeper || deeper == hit)
                break;
            hit = deeper;
        }
        while (hit && !pressableControl(hit))
            hit = hit->parent();
        if (hit != iface)
            faults << QStringLiteral("at the centre of %1 the tree answers %2")
                          .arg(describe(iface), hit ? describe(hit) : QStringLiteral("nothing"));
        // And input there: the content's widget under that point, through the view.
        if (view && proxy) {
            const QPointF inView = QPointF(view->viewport()->mapFromGlobal(centre));
            const QPointF inRoot = proxy->mapFromScene(view->mapToScene(inView.toPoint()));
            QWidget *under = root->childAt(inRoot.toPoint());
            if (!under || (under != widget && !widget->isAncestorOf(under)))
                faults << QStringLiteral("input at the centre of %1 goes to %2")
                              .arg(describe(iface), under
                                                        ? under->objectName() + QLatin1Char('/') +
                                                              QLatin1String(under->metaObject()->className())
                                                        : QStringLiteral("nothing"));
        }
    }
    QVERIFY2(
        checked >= 2,
        qPrintable(QStringLiteral("%1: only %2 controls shown").arg(QLatin1String(screen)).arg(checked)));
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1, %2 of %3 controls:\n")
                                              .arg(QLatin1String(screen))
                                              .arg(faults.size())
                                              .arg(checked) +
                                          faults.join(QLatin1Char('\n'))));
}

int TestRealWindow::printedCount(const QString &printer, const QString &line) const
{
    const QStringList documents = printed(printer);
    return int(std::count_if(documents.cbegin(), documents.cend(), [&line](const QString &doc) {
        return doc.contains(line, Qt::CaseInsensitive);
    }));
}

void TestRealWindow::checkRoundPrinted(const QString &table, int kitchenBefore, int barBefore)
{
    QTRY_COMPARE_WITH_TIMEOUT(printedCount(QStringLiteral("Cocina"), kKitchenFamilyProduct),
                              kitchenBefore + 1, kTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(printedCount(QStringLiteral("Barra"), kSecondBarProduct), barBefore + 1,
                              kTimeout);
    const QStringList kitchen = printed(QStringLiteral("Cocina"));
    QVERIFY2(std::any_of(kitchen.cbegin(), kitchen.cend(),
                         [&table](const QString &doc) {
                             return doc.contains(kKitchenFamilyProduct, Qt::CaseInsensitive) &&
                                    doc.contains(
                                        QRegularExpression(QStringLiteral("\\bMesa:?\\s+%1\\b").arg(table),
                                                           QRegularExpression::CaseInsensitiveOption));
                         }),
             qPrintable(QStringLiteral("no kitchen ticket for table %1").arg(table)));
}

void TestRealWindow::takesAnOrderByKeyboardAlone()
{
    const int kitchenBefore = printedCount(QStringLiteral("Cocina"), kKitchenFamilyProduct);
    const int barBefore = printedCount(QStringLiteral("Barra"), kSecondBarProduct);
    // Out of the comandera (Escape goes back) and of the session, by keyboard.
    QVERIFY(find<QWidget>(QStringLiteral("destinos")));
    key(QStringLiteral("Escape"));
    QTRY_VERIFY_WITH_TIMEOUT(find<QAbstractButton>(QStringLiteral("cerrarSesion")), kTimeout);
    tabTo([](QWidget *w) { return w->objectName() == QLatin1String("cerrarSesion"); }, "\"Cerrar sesión\"");
    key(QStringLiteral("Return"));
    QTRY_VERIFY_WITH_TIMEOUT(find<QAbstractButton>(QStringLiteral("aceptar")), kTimeout);
    tabTo([](QWidget *w) { return w->objectName() == QLatin1String("aceptar"); },
          "the dialog's \"Cerrar sesión\"");
    key(QStringLiteral("Return"));

    // The log-in: the user's field has the focus; Enter goes on to the password, and logs in.
    QLineEdit *user = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((user = find<QLineEdit>(QStringLiteral("usuario"))) && user->hasFocus(),
                             kTimeout);
    key(QStringLiteral("ctrl+a BackSpace"));
    type(DemoUsers::waiterUser);
    QTRY_COMPARE(user->text(), DemoUsers::waiterUser);
    key(QStringLiteral("Return"));
    auto *password = find<QLineEdit>(QStringLiteral("contrasena"));
    QVERIFY(password);
    QTRY_VERIFY_WITH_TIMEOUT(password->hasFocus(), kTimeout);
    type(DemoUsers::waiterPassword);
    QTRY_COMPARE(password->text(), DemoUsers::waiterPassword);
    key(QStringLiteral("Return"));

    // The home puts the focus on its main action, named; Enter opens it.
    QTRY_VERIFY_WITH_TIMEOUT(find<QWidget>(QStringLiteral("homeScreen")), kTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(focused() && focused()->objectName() == QLatin1String("abrirComandera"),
                             kTimeout);
    QAccessibleInterface *onFocus = QAccessible::queryAccessibleInterface(focused());
    QCOMPARE(onFocus->text(QAccessible::Name), QStringLiteral("Abrir comandera"));
    QCOMPARE(onFocus->role(), QAccessible::Button);
    QVERIFY(onFocus->state().focused);
    key(QStringLiteral("Return"));

    // The tables: Tab to them, then a table's name picks it.
    QTRY_VERIFY_WITH_TIMEOUT(find<QWidget>(QStringLiteral("listaMesas")), kTimeout);
    tabTo([](QWidget *w) { return w->objectName().startsWith(QLatin1String("mesa_")); }, "a table");
    key(QStringLiteral("5"));
    QTRY_VERIFY_WITH_TIMEOUT(find<QAbstractItemView>(QStringLiteral("gridProductos")), kTimeout);

    // The search: Enter adds the one product that matches.
    tabTo(
        [](QWidget *w) {
            return qobject_cast<QLineEdit *>(w) && w->parentWidget() &&
                   w->parentWidget()->objectName() == QLatin1String("buscar");
        },
        "the product search");
    auto *search = qobject_cast<QLineEdit *>(focused());
    auto *grid = find<QAbstractItemView>(QStringLiteral("gridProductos"));
    QVERIFY(search && grid);
    for (const QString &product : {kKitchenFamilyProduct, kSecondBarProduct}) {
        key(QStringLiteral("ctrl+a BackSpace"));
        type(product.toLower());
        QTRY_COMPARE_WITH_TIMEOUT(grid->model()->rowCount(), 1, kTimeout);
        const QModelIndex only = grid->model()->index(0, 0);
        QCOMPARE(only.data(Qt::DisplayRole).toString(), product);
        key(QStringLiteral("Return"));
        QTRY_COMPARE_WITH_TIMEOUT(grid->model()->index(0, 0).data(Qt::UserRole + 4).toInt(), 1, kTimeout);
    }

    // Send: in portrait the cart is the bottom bar's third destination, reached with the arrows.
    const auto isSend = [](QWidget *w) {
        return w->objectName() == QLatin1String("enviar") && w->isEnabled();
    };
    if (narrow()) {
        tabTo([](QWidget *w) { return w->objectName() == QLatin1String("destinos"); }, "the bottom bar");
        key(QStringLiteral("Right Right"));
        QTRY_VERIFY_WITH_TIMEOUT(find<QWidget>(QStringLiteral("carritoPanel")), kTimeout);
        // "Enviar" stands just above the bar: Shift+Tab from the bar reaches it.
        tabTo(isSend, "the send button", QStringLiteral("shift+Tab"));
    } else {
        tabTo(isSend, "the send button");
    }
    key(QStringLiteral("Return"));
    checkRoundPrinted(QStringLiteral("5"), kitchenBefore, barBefore);
}

void TestRealWindow::takesAnOrderThroughTheAccessibilityInterface()
{
    const int kitchenBefore = printedCount(QStringLiteral("Cocina"), kKitchenFamilyProduct);
    const int barBefore = printedCount(QStringLiteral("Barra"), kSecondBarProduct);
    // Out of the comandera and of the session.
    press(QStringLiteral("Atrás"));
    press(QStringLiteral("Cerrar sesión"));
    // The dialog covers the home: its own button is the only one left of that name.
    QTRY_VERIFY_WITH_TIMEOUT(find<QAbstractButton>(QStringLiteral("aceptar")), kTimeout);
    press(QStringLiteral("Cerrar sesión"));

    // The log-in: its fields take their text through the interface.
    QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("Usuario"), false, QAccessible::EditableText), kTimeout);
    QTest::qWait(1500);
    checkReportedCentres("log-in");
    named(QStringLiteral("Usuario"), false, QAccessible::EditableText)
        ->setText(QAccessible::Value, DemoUsers::waiterUser);
    QAccessibleInterface *password = named(QStringLiteral("Contraseña"), false, QAccessible::EditableText);
    QVERIFY(password);
    password->setText(QAccessible::Value, DemoUsers::waiterPassword);
    press(QStringLiteral("Iniciar sesión"));

    QTRY_VERIFY_WITH_TIMEOUT(find<QWidget>(QStringLiteral("homeScreen")), kTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("Abrir comandera")), kTimeout);
    QTest::qWait(1500);
    checkReportedCentres("home");
    press(QStringLiteral("Abrir comandera"));

    QTRY_VERIFY_WITH_TIMEOUT(named(QStringLiteral("Mesa 6, libre")), kTimeout);
    QTest::qWait(500);
    checkReportedCentres("tables");
    press(QStringLiteral("Mesa 6, libre"));
    QTRY_VERIFY_WITH_TIMEOUT(find<QAbstractItemView>(QStringLiteral("gridProductos")), kTimeout);
    // Each product through the search, as a person who cannot see the grid finds it.
    QAccessibleInterface *search = named(QStringLiteral("Buscar"), true, QAccessible::EditableText);
    QVERIFY(search);
    for (const QString &product : {kKitchenFamilyProduct, kSecondBarProduct}) {
        search->setText(QAccessible::Value, product.toLower());
        press(product + QStringLiteral(", "), true);
    }
    QTRY_VERIFY_WITH_TIMEOUT(named(kSecondBarProduct + QStringLiteral(", "), true)
                                 ->text(QAccessible::Name)
                                 .endsWith(QStringLiteral(", 1 en el carrito")),
                             kTimeout);
    QTest::qWait(500);
    checkReportedCentres("products");
    if (narrow()) {
        // The tab says how many units the cart holds: "Carrito, 2".
        press(QStringLiteral("Carrito"), true);
        QTRY_VERIFY_WITH_TIMEOUT(find<QWidget>(QStringLiteral("carritoPanel")), kTimeout);
        QTest::qWait(500);
        checkReportedCentres("cart");
    }
    QAbstractButton *send = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((send = find<QAbstractButton>(QStringLiteral("enviar"))) && send->isEnabled(),
                             kTimeout);
    press(QStringLiteral("Enviar"), true);
    checkRoundPrinted(QStringLiteral("6"), kitchenBefore, barBefore);
}

int main(int argc, char **argv)
{
    // A real window on the X display the wrapper started, at the desktop's scale.
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_SCALE_FACTOR", scaleText().toUtf8());
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    TestRealWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_realwindow.moc"
