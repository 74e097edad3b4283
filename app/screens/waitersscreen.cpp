/*
 * Shows the business's employees as cards, each with its own till-access switch that saves
 * independently. _load fills _empleados, and _mostrar rebuilds every card from that list and from
 * _guardando, the set of ids being saved. A switch click runs _toggleTpvUsar, which marks the id
 * and redraws so the card shows a spinner. It then awaits the service, stores the returned
 * permissions on success, and finally unmarks and redraws again.
 */
#include "screens/waitersscreen.h"

#include "core/errors.h"
#include "services/authservice.h"
#include "theme/apptheme.h"
#include "widgets/accesible.h"
#include "widgets/carga.h"
#include "widgets/etiqueta.h"
#include "widgets/indicadorprogreso.h"
#include "widgets/interruptor.h"
#include "widgets/mensajero.h"
#include "widgets/tarjeta.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {

constexpr int kAvatar = 44;
constexpr int kSpinner = 22;

// A round avatar with one letter.
class Avatar : public QWidget
{
public:
    Avatar(const QString &letra, QWidget *parent) : QWidget(parent), _letra(letra)
    {
        setFixedSize(kAvatar, kAvatar);
        setProperty("letra", letra);
    }

protected:
    // Fills the whole fixed square with the ellipse, so the avatar is a circle, and centres the
    // letter over it in the container's contrasting colour.
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = appTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.scheme.primaryContainer);
        p.drawEllipse(rect());
        p.setPen(theme.scheme.onPrimaryContainer);
        p.setFont(AppFonts::font(AppType::titleLarge, 800));
        p.drawText(rect(), Qt::AlignCenter, _letra);
    }

private:
    QString _letra;
};

} // namespace

WaitersScreen::WaitersScreen(QWidget *parent) : PantallaLista(QStringLiteral("Meseros"), parent)
{
    setObjectName(QStringLiteral("waitersScreen"));
    _vacio = etiqueta(kVacio, AppFonts::font(AppType::bodyLarge, 500), AppColors::secondaryText, _cuerpoVista,
                      Ajuste::partir);
    _vacio->setObjectName(QStringLiteral("sinEmpleados"));
    _vacio->setAlignment(Qt::AlignCenter);
    _cuerpo->addWidget(_vacio);
    const Lista lista = _crearLista(AppSpacing::groups, AppSpacing::groups, AppSpacing::rows);
    _filas = lista.filas;
    _listaVista = lista.scroll;
    _cuerpo->addWidget(lista.scroll);
    _empezar();
}

// Takes one character: "ana" gives "A", and an empty name gives "?".
QString WaitersScreen::inicial(const QString &nombre)
{
    return nombre.isEmpty() ? QStringLiteral("?") : nombre.left(1).toUpper();
}

QString WaitersScreen::detalle(const Employee &empleado)
{
    // Employees with their own permissions show their user name. The others get the role line:
    // "ADMIN" gives "Administrador: ya tiene acceso completo", and an unlisted code such as "X" is
    // shown as it stands.
    if (empleado.supportsCustomPermissions())
        return empleado.username;
    // The back office's role codes, as the owner reads them.
    QString rol = empleado.role;
    if (empleado.role == QLatin1String("OWNER"))
        rol = QStringLiteral("Propietario");
    else if (empleado.role == QLatin1String("ADMIN"))
        rol = QStringLiteral("Administrador");
    return rol + QStringLiteral(": ya tiene acceso completo");
}

QCoro::Task<void> WaitersScreen::_load()
{
    return _carga->cargar<QList<Employee>>(
        []() -> QCoro::Task<QList<Employee>> {
            co_return co_await EmployeeManagementService().getEmployees();
        },
        [this](QList<Employee> empleados) { _empleados = std::move(empleados); });
}

void WaitersScreen::_mostrar()
{
    // When mostrarEstado reports it is showing the load's state, the cards are left alone.
    if (_carga->mostrarEstado())
        return;
    if (_empleados.isEmpty()) {
        _cuerpo->setCurrentWidget(_vacio);
        return;
    }
    // Every call rebuilds all cards from scratch, which is how a spinner appears or disappears
    // when _guardando changes.
    vaciar(_filas);
    for (const Employee &empleado : std::as_const(_empleados))
        _filas->addWidget(_tarjeta(empleado, _filas->parentWidget()));
    _cuerpo->setCurrentWidget(_listaVista);
}

QWidget *WaitersScreen::_tarjeta(const Employee &empleado, QWidget *padre)
{
    const AppTheme &theme = appTheme();
    auto *tarjeta = new Tarjeta(padre);
    tarjeta->setObjectName(QStringLiteral("empleado_%1").arg(empleado.id));
    auto *fila = new QHBoxLayout(tarjeta);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(AppSpacing::sections);
    const QString nombre = empleado.displayName();
    auto *avatar = new Avatar(inicial(nombre), tarjeta);
    avatar->setObjectName(QStringLiteral("avatar"));
    fila->addWidget(avatar);
    auto *textos = new QVBoxLayout;
    textos->setSpacing(AppSpacing::textLines);
    QLabel *nombreTexto = etiqueta(nombre, AppFonts::font(AppType::titleSmall, 800), theme.text, tarjeta);
    nombreTexto->setObjectName(QStringLiteral("nombre"));
    textos->addWidget(nombreTexto);
    QLabel *detalleTexto = etiqueta(detalle(empleado), AppFonts::font(theme.listRow.subtitleFontSize),
                                    theme.listRow.subtitle, tarjeta);
    detalleTexto->setObjectName(QStringLiteral("detalle"));
    textos->addWidget(detalleTexto);
    fila->addLayout(textos, 1);
    // An id being saved gets a spinner and no switch, so a second click cannot start for that
    // employee while the first is in flight.
    if (_guardando.contains(empleado.id)) {
        auto *spinner = new IndicadorProgreso(tarjeta);
        spinner->setObjectName(QStringLiteral("guardando"));
        spinner->setDiametro(kSpinner);
        fila->addWidget(spinner);
        return tarjeta;
    }
    auto *acceso = new Interruptor(tarjeta);
    acceso->setObjectName(QStringLiteral("acceso"));
    const bool propio = empleado.supportsCustomPermissions();
    // Roles without custom permissions always show the switch on and disabled, matching detalle's
    // "ya tiene acceso completo".
    acceso->setChecked(propio ? empleado.permissions.tpvUsar : true);
    acceso->setEnabled(propio);
    Accesible::nombrarIcono(acceso, QStringLiteral("Acceso a la comandera"));
    fila->addWidget(acceso);
    if (propio) {
        // The lambda keeps a copy of the employee as it was when the card was built; that is
        // enough because every change rebuilds the cards.
        connect(acceso, &QAbstractButton::clicked, this, [this, empleado](bool permitir) {
            QCoro::connect(_toggleTpvUsar(empleado, permitir), this, [] {});
        });
    }
    return tarjeta;
}

QCoro::Task<void> WaitersScreen::_toggleTpvUsar(Employee empleado, bool permitir)
{
    // The guard lets the coroutine see that the screen was destroyed during the await and stop
    // before touching members.
    QPointer<WaitersScreen> self(this);
    // A repeated request for an id already being saved is dropped without emitting accesoGuardado.
    if (_guardando.contains(empleado.id))
        co_return;
    _guardando.insert(empleado.id);
    _mostrar();
    QString error;
    EmployeePermissions permisos;
    try {
        permisos = co_await EmployeeManagementService().updateTpvPermissions(empleado.id, permitir);
    } catch (const std::exception &fallo) {
        error = displayMessage(fallo);
    }
    if (!self)
        co_return;
    if (error.isEmpty()) {
        // The matching employee takes the permissions the server returned, not the requested
        // value.
        for (Employee &uno : _empleados) {
            if (uno.id == empleado.id)
                uno.permissions = permisos;
        }
    } else {
        // The list is unchanged, so the switch shows its old position again.
        Mensajero::avisar(this, error, Mensajero::Tipo::error);
    }
    // The id is unmarked before the redraw so the switch comes back in place of the spinner; the
    // signal fires on success and failure alike.
    _guardando.remove(empleado.id);
    _mostrar();
    emit accesoGuardado(empleado.id);
}
