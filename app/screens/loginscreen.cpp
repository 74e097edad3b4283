/*
 * The login screen: a centred column over a painted gradient, holding a logo disc, two title lines
 * and a card with the user and password fields, a remember checkbox and the submit button. The
 * constructor builds the widgets, follows AuthProvider's changed signal so the button's loading
 * state and the keychain warning stay current, and starts loading the remembered pair without
 * waiting for it. A submit is checked by _validar, then _iniciarSesion logs in and saves or clears
 * the remembered pair. On success it puts home in its place when this screen is a route of the
 * Navigator; on failure it reports the error and makes the card enter and shake again. The
 * _enviando flag refuses a second submit while one is running.
 */
#include "screens/loginscreen.h"

#include "providers/authprovider.h"
#include "screens/destinos.h"
#include "theme/apptheme.h"
#include "theme/estilologin.h"
#include "widgets/boton.h"
#include "widgets/campotexto.h"
#include "widgets/efectos.h"
#include "widgets/etiqueta.h"
#include "widgets/mensajero.h"
#include "widgets/navigator.h"
#include "widgets/scrolltactil.h"
#include "widgets/sombra.h"
#include "widgets/tarjeta.h"

#include <QAction>
#include <QCheckBox>
#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Local names for the login style's sizes, used by the column layout and by the logo disc below.
constexpr int kColumnWidth = EstiloLogin::kAnchoColumna;
constexpr int kSideMargin = EstiloLogin::kMargenLateral;
constexpr int kCardRoom = EstiloLogin::kHuecoTarjeta;
constexpr int kLogoCircle = EstiloLogin::kCirculoLogo;
constexpr int kLogoImage = EstiloLogin::kImagenLogo;

// Draws the logo image centred on a surface-coloured disc over a stack of shadow rings. The widget
// is kHuecoLogo larger than the disc on each axis, which leaves room outside the disc for those
// rings.
class LogoCircle : public QWidget
{
public:
    explicit LogoCircle(QWidget *parent) : QWidget(parent), _logo(QStringLiteral(":/assets/icon/logo.png"))
    {
        setObjectName(QStringLiteral("logo"));
        setFixedSize(kLogoCircle + EstiloLogin::kHuecoLogo, kLogoCircle + EstiloLogin::kHuecoLogo);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Subtracting kLogoCircle from each side and halving the rest centres the disc, so the
        // extra kHuecoLogo is split evenly around it.
        const QRectF circle((width() - kLogoCircle) / 2.0, (height() - kLogoCircle) / 2.0, kLogoCircle,
                            kLogoCircle);
        p.setPen(Qt::NoPen);
        // Six rings, from widest to narrowest, each grown by i on every side and pushed 4 down.
        // For i=6 a ring runs from 2 above the disc's top to 10 below its bottom; for i=1 it runs
        // from 3 below the top to 5 below the bottom. Where rings overlap, the colour is painted
        // up to six times.
        for (int i = 6; i > 0; --i) {
            p.setBrush(QColor(EstiloLogin::kSombraLogo));
            p.drawEllipse(circle.adjusted(-i, -i + 4, i, i + 4));
        }
        p.setBrush(AppColors::surface);
        p.drawEllipse(circle);
        // A kLogoImage square on the disc's centre; drawImage scales the loaded image to fit it.
        const QRectF image(circle.center().x() - kLogoImage / 2.0, circle.center().y() - kLogoImage / 2.0,
                           kLogoImage, kLogoImage);
        p.drawImage(image, _logo);
    }

private:
    QImage _logo;
};
} // namespace

// The widgets are built before the connection because _alCambiarSesion writes to _boton and
// _avisoLlavero. The direct call shows the current state at once. Without an AuthProvider instance
// the button stays idle and no warning appears.
LoginScreen::LoginScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("loginScreen"));
    _construir();
    if (AuthProvider *auth = AuthProvider::instance()) {
        connect(auth, &AuthProvider::changed, this, &LoginScreen::_alCambiarSesion);
        _alCambiarSesion();
    }
    // The load runs unawaited and its result is ignored. _cargarRecordadas checks itself whether
    // the screen still exists after its await.
    QCoro::connect(_cargarRecordadas(), this, [] {});
}

void LoginScreen::_construir()
{
    const AppTheme &theme = appTheme();
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("loginContenido"));
    // The content sits in a touch scroll area, so the form can still be reached when the window is
    // shorter than the column.
    QScrollArea *scroll = ScrollTactil::crear(content, this);
    outer->addWidget(scroll);

    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    // Equal stretches above and below centre the form vertically.
    rows->addStretch(1);
    auto *centre = new QHBoxLayout;
    rows->addLayout(centre);
    rows->addStretch(1);

    auto *column = new QWidget(content);
    column->setObjectName(QStringLiteral("columnaLogin"));
    column->setMaximumWidth(kColumnWidth + 2 * kSideMargin);
    centre->addStretch(1);
    // A weight of 1000 against 1 gives nearly all the width to the column until it reaches its
    // maximum. The side stretches then take what is left, which keeps the column centred.
    centre->addWidget(column, 1000);
    centre->addStretch(1);

    auto *layout = new QVBoxLayout(column);
    // The side margins are short by kCardRoom because the card's container adds kCardRoom back on
    // each side. The card's edge therefore stays kSideMargin from the column's edge, and the card
    // keeps a border of empty room around it.
    layout->setContentsMargins(kSideMargin - kCardRoom, EstiloLogin::kMargenVertical, kSideMargin - kCardRoom,
                               EstiloLogin::kMargenVertical);
    layout->setSpacing(0);

    // The logo, the titles and the card container are members because _entrada animates them one
    // after another.
    _logo = new LogoCircle(column);
    layout->addWidget(_logo, 0, Qt::AlignHCenter);
    layout->addSpacing(EstiloLogin::kLogoATitulos);

    _titulos = new QWidget(column);
    auto *titles = new QVBoxLayout(_titulos);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(EstiloLogin::kEntreTitulos);
    QLabel *appName = etiqueta(QStringLiteral("Vezozuvi Zodiv"), AppFonts::font(AppType::display, 800),
                               AppColors::onColor, _titulos, Ajuste::partir);
    appName->setObjectName(QStringLiteral("tituloApp"));
    appName->setAlignment(Qt::AlignCenter);
    titles->addWidget(appName);
    QLabel *tagline =
        etiqueta(QStringLiteral("Tu negocio, en el bolsillo"), AppFonts::font(AppType::titleSmall, 500),
                 QColor(EstiloLogin::kLema), _titulos, Ajuste::partir);
    tagline->setAlignment(Qt::AlignCenter);
    titles->addWidget(tagline);
    layout->addWidget(_titulos);
    layout->addSpacing(EstiloLogin::kTitulosATarjeta);

    // The card sits in its own container. _tarjetaNueva then animates the container's entrance and
    // shakes the card inside it separately.
    _contenedorTarjeta = new QWidget(column);
    _contenedorTarjeta->setObjectName(QStringLiteral("contenedorTarjeta"));
    auto *cardRoom = new QVBoxLayout(_contenedorTarjeta);
    cardRoom->setContentsMargins(kCardRoom, kCardRoom, kCardRoom,
                                 kCardRoom + EstiloLogin::kHuecoTarjetaInferior);
    layout->addWidget(_contenedorTarjeta);

    _tarjeta = new Tarjeta(_contenedorTarjeta);
    _tarjeta->setObjectName(QStringLiteral("tarjetaLogin"));
    _tarjeta->setBorde(Qt::transparent, 0);
    _tarjeta->setRadio(EstiloLogin::kRadioTarjeta);
    _tarjeta->setContentsMargins(EstiloLogin::kRellenoTarjeta, EstiloLogin::kRellenoTarjeta,
                                 EstiloLogin::kRellenoTarjeta, EstiloLogin::kRellenoTarjetaInferior);
    new Sombra(_tarjeta, EstiloLogin::kSombraDifuminado, QPoint(0, EstiloLogin::kSombraBajada),
               QColor(EstiloLogin::kSombra), EstiloLogin::kRadioTarjeta);
    cardRoom->addWidget(_tarjeta);

    auto *form = new QVBoxLayout(_tarjeta);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    QLabel *heading = etiqueta(QStringLiteral("Iniciar sesión"), AppFonts::font(AppType::headlineLarge, 800),
                               theme.text, _tarjeta, Ajuste::partir);
    form->addWidget(heading);
    form->addSpacing(EstiloLogin::kTituloAPista);
    QLabel *hint = etiqueta(QStringLiteral("Accede con tus credenciales de Duzorodo"),
                            AppFonts::font(AppType::body, 400), QColor(AppColors::secondaryText), _tarjeta,
                            Ajuste::partir);
    form->addWidget(hint);
    form->addSpacing(EstiloLogin::kPistaACampos);

    // Why nobody is logged in when the keychain holding the session refuses to open.
    _avisoLlavero = etiqueta(QString(), AppFonts::font(AppType::label, 600), QColor(AppColors::negative),
                             _tarjeta, Ajuste::partir);
    _avisoLlavero->setObjectName(QStringLiteral("avisoLlavero"));
    // It stays hidden until _alCambiarSesion reports a keychain problem.
    _avisoLlavero->hide();
    form->addWidget(_avisoLlavero);
    form->addSpacing(EstiloLogin::kAvisoACampos);

    _usuario = new CampoTexto(QStringLiteral("Usuario"), QStringLiteral("persona"), _tarjeta);
    _usuario->edit()->setObjectName(QStringLiteral("usuario"));
    _usuario->etiquetaError()->setObjectName(QStringLiteral("errorUsuario"));
    // These hints ask on-screen keyboards for e-mail characters and no automatic capitals.
    _usuario->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    form->addWidget(_usuario);
    form->addSpacing(EstiloLogin::kEntreCampos);

    _contrasena = new CampoTexto(QStringLiteral("Contraseña"), QStringLiteral("candado"), _tarjeta);
    _contrasena->edit()->setObjectName(QStringLiteral("contrasena"));
    _contrasena->etiquetaError()->setObjectName(QStringLiteral("errorContrasena"));
    // _ojo is the button that hacerContrasena returns; it only gets its object name here.
    _ojo = _contrasena->hacerContrasena();
    _ojo->setObjectName(QStringLiteral("verContrasena"));
    form->addWidget(_contrasena);
    form->addSpacing(EstiloLogin::kCampoARecordar);

    _recordar = new QCheckBox(QStringLiteral("Recordar mis credenciales"), _tarjeta);
    _recordar->setObjectName(QStringLiteral("recordar"));
    _recordar->setCursor(Qt::PointingHandCursor);
    form->addWidget(_recordar);
    form->addSpacing(EstiloLogin::kRecordarABoton);

    _boton = new Boton(QStringLiteral("INICIAR SESIÓN"), Boton::Variante::accion, _tarjeta);
    _boton->setObjectName(QStringLiteral("iniciarSesion"));
    _boton->setMinimumHeight(54);
    form->addWidget(_boton);

    // Return in the user field moves to the password field. Return in the password field submits
    // through _enviar, the same guarded path as the button.
    connect(_usuario->edit(), &QLineEdit::returnPressed, this,
            [this] { _contrasena->edit()->setFocus(Qt::TabFocusReason); });
    connect(_contrasena->edit(), &QLineEdit::returnPressed, this, &LoginScreen::_enviar);
    connect(_boton, &QPushButton::clicked, this, &LoginScreen::_enviar);
    // A message goes away as soon as its field is corrected.
    connect(_usuario, &CampoTexto::editado, this, [this] { _usuario->setError({}); });
    connect(_contrasena, &CampoTexto::editado, this, [this] { _contrasena->setError({}); });
    // Focusing the screen itself lands in the user field.
    setFocusProxy(_usuario->edit());
}

void LoginScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs diagonally from the top-left to the bottom-right corner, with a middle
    // colour stop at 0.55.
    QLinearGradient gradient(0, 0, width(), height());
    gradient.setColorAt(0.0, QColor(EstiloLogin::kDegradadoInicio));
    gradient.setColorAt(0.55, QColor(EstiloLogin::kDegradadoMedio));
    gradient.setColorAt(1.0, QColor(EstiloLogin::kDegradadoFin));
    p.fillRect(rect(), gradient);
    // Two faint discs give the background some depth.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(EstiloLogin::kDiscoGrande));
    // The radius is 55% of the larger side. In a 1000×600 window the big disc has radius 550 and
    // centre (920, 48), mostly off screen; the small one has radius 385 and centre (50, 588).
    const qreal big = std::max(width(), height()) * 0.55;
    p.drawEllipse(QPointF(width() * 0.92, height() * 0.08), big, big);
    p.setBrush(QColor(EstiloLogin::kDiscoPequeno));
    p.drawEllipse(QPointF(width() * 0.05, height() * 0.98), big * 0.7, big * 0.7);
}

void LoginScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The entrance plays only on the first show; later shows leave the widgets as they are.
    if (!_entradaHecha) {
        _entradaHecha = true;
        _entrada();
    }
}

void LoginScreen::_entrada()
{
    using namespace std::chrono_literals;
    // The three entrances start at 0, 80 and 150 ms. The card container gets 24 as its third
    // argument, where the logo and the titles get 0.
    Efectos::aparecer(_logo, 0ms, 0, 500ms);
    Efectos::aparecer(_titulos, 80ms, 0, 500ms);
    Efectos::aparecer(_contenedorTarjeta, 150ms, 24, 550ms);
}

void LoginScreen::_alCambiarSesion()
{
    const AuthProvider *auth = AuthProvider::instance();
    // The button shows loading while this screen is submitting or while the provider reports it is
    // loading.
    _boton->setCargando(_enviando || (auth && auth->isLoading()));
    // An empty optional both clears the warning text and hides the label.
    const std::optional<QString> llavero = auth ? auth->keychainProblem() : std::nullopt;
    _avisoLlavero->setText(llavero.value_or(QString()));
    _avisoLlavero->setVisible(llavero.has_value());
}

QCoro::Task<void> LoginScreen::_cargarRecordadas()
{
    QPointer<LoginScreen> self(this);
    std::optional<RememberedCredentials> remembered;
    try {
        // A failure to read the store is treated like an empty store.
        remembered = co_await _storage.getRememberedCredentials();
    } catch (const std::exception &) {
        // Nothing remembered is the same as an unreadable store here.
    }
    // The screen may have been destroyed during the await. In that case no member is touched.
    if (!self || !remembered)
        co_return;
    // Whatever the user typed meanwhile wins over the remembered pair.
    if (!_usuario->texto().isEmpty() || !_contrasena->texto().isEmpty())
        co_return;
    _usuario->setTexto(remembered->username);
    _contrasena->setTexto(remembered->password);
    // The box is checked, so the next login saves the pair again unless the user unticks it.
    _recordar->setChecked(true);
}

bool LoginScreen::_validar()
{
    // Blank text counts as typed: only an empty field is refused.
    const bool user = !_usuario->texto().isEmpty();
    const bool password = !_contrasena->texto().isEmpty();
    _usuario->setError(user ? QString() : QStringLiteral("Introduce tu usuario"));
    _contrasena->setError(password ? QString() : QStringLiteral("Introduce tu contraseña"));
    return user && password;
}

void LoginScreen::_enviar()
{
    if (_enviando || !_validar())
        return;
    // Only the user name is trimmed. Validation checks only for emptiness, so a user name of three
    // spaces passes and is sent as an empty string.
    _iniciarSesion(_usuario->texto().trimmed(), _contrasena->texto(), _recordar->isChecked());
}

// The parameters are taken by value, so the coroutine keeps its own copies across suspensions.
QCoro::Task<void> LoginScreen::_iniciarSesion(QString usuario, QString contrasena, bool recordar)
{
    QPointer<LoginScreen> self(this);
    // The flag is set before the await, so _alCambiarSesion shows the button loading and _enviar
    // refuses repeats.
    _enviando = true;
    _alCambiarSesion();
    AuthProvider *auth = AuthProvider::instance();
    bool ok = false;
    // Without a provider, ok stays false and the failure path shows the generic message.
    if (auth)
        ok = co_await auth->login(usuario, contrasena);
    if (ok) {
        // The root switch may already have put the home screen in this one's
        // place; the remembered pair is updated all the same.
        StorageService storage;
        try {
            if (recordar)
                co_await storage.saveRememberedCredentials(usuario, contrasena);
            else
                co_await storage.clearRememberedCredentials();
        } catch (const std::exception &) {
            // A storage failure is only logged; the login still counts as successful.
            qDebug().noquote() << "[AUTH] No se pudieron actualizar las credenciales recordadas";
        }
        if (!self)
            co_return;
        _enviando = false;
        _alCambiarSesion();
        // Opened as a screen of its own (after a logout or a lost session): home takes its place.
        Navigator *navigator = Navigator::of(this);
        // Home replaces this screen only when it is a route of its own; otherwise the screen does
        // nothing more.
        if (navigator && navigator->isRoute(this)) {
            if (QWidget *home = Destinos::crear(Destino::inicio))
                navigator->replaceTop(home);
        }
        co_return;
    }
    if (!self)
        co_return;
    _enviando = false;
    _alCambiarSesion();
    const AuthProvider *now = AuthProvider::instance();
    // The provider's error text is used when it has one; otherwise a generic message is shown.
    const QString message =
        now && now->errorMessage() ? *now->errorMessage() : QStringLiteral("Error al iniciar sesión");
    Mensajero::avisar(this, message, Mensajero::Tipo::error);
    // The count of failures feeds the card's new object name in _tarjetaNueva.
    ++_fallos;
    _tarjetaNueva();
}

void LoginScreen::_tarjetaNueva()
{
    // A new identity for the card after every failure: it enters again and shakes; the fields keep their
    // text.
    using namespace std::chrono_literals;
    // The first failure names the card "form_1", the second "form_2", and so on.
    _tarjeta->setObjectName(QStringLiteral("form_%1").arg(_fallos));
    // The container enters again with no delay, and the card shakes for 500 ms.
    Efectos::aparecer(_contenedorTarjeta, 0ms, 24, 450ms);
    Efectos::sacudir(_tarjeta, 500ms, 10);
}
