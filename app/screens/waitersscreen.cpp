#include "screens/waitersscreen.h"

#include "core/errors.h"
#include "services/authservice.h"
#include "theme/anchopc.h"
#include "theme/apptheme.h"
#include "widgets/barratitulo.h"
#include "widgets/etiqueta.h"
#include "widgets/indicadorprogreso.h"
#include "widgets/interruptor.h"
#include "widgets/mensajero.h"
#include "widgets/panelestado.h"
#include "widgets/scrolltactil.h"
#include "widgets/tarjeta.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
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
    void paintEvent(QPaintEvent *) override
    {
        const AppTheme &theme = appTheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.scheme.primaryContainer);
        p.drawEllipse(rect());
        p.setPen(theme.scheme.onPrimaryContainer);
        p.setFont(AppFonts::font(18, 800));
        p.drawText(rect(), Qt::AlignCenter, _letra);
    }

private:
    QString _letra;
};

} // namespace

WaitersScreen::WaitersScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("waitersScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *barra = new BarraTitulo(QStringLiteral("Meseros"), this);
    _refrescar = barra->agregarAccion(QStringLiteral("refrescar"), QStringLiteral("Actualizar"));
    _refrescar->setObjectName(QStringLiteral("refrescar"));
    layout->addWidget(barra);

    auto *cuerpo = new QWidget(this);
    _cuerpo = new QStackedLayout(cuerpo);
    _estado = new PanelEstado(cuerpo);
    _estado->setObjectName(QStringLiteral("panelEstado"));
    _cuerpo->addWidget(_estado);
    _vacio = etiqueta(kVacio, AppFonts::font(15, 500), AppColors::secondaryText, cuerpo, Ajuste::partir);
    _vacio->setObjectName(QStringLiteral("sinEmpleados"));
    _vacio->setAlignment(Qt::AlignCenter);
    _cuerpo->addWidget(_vacio);

    auto *contenido = new QWidget;
    auto *margenes = new QVBoxLayout(contenido);
    margenes->setContentsMargins(AppSpacing::groups, AppSpacing::groups, AppSpacing::groups,
                                 AppSpacing::groups);
    auto *columna = new QWidget;
    _filas = new QVBoxLayout(columna);
    _filas->setContentsMargins(0, 0, 0, 0);
    _filas->setSpacing(AppSpacing::rows);
    margenes->addWidget(new AnchoPc(columna, AnchoPc::kGeneral, contenido));
    margenes->addStretch(1);
    QScrollArea *scroll = ScrollTactil::crear(contenido, cuerpo);
    _listaVista = scroll;
    _cuerpo->addWidget(scroll);
    layout->addWidget(cuerpo, 1);
    _tirar = new TirarParaRefrescar(scroll, [this] { return _load(); });

    connect(_refrescar, &QToolButton::clicked, this, [this] { QCoro::connect(_load(), this, [] {}); });
    connect(_estado, &PanelEstado::reintentar, this, [this] { QCoro::connect(_load(), this, [] {}); });
    QCoro::connect(_load(), this, [] {});
}

QString WaitersScreen::inicial(const QString &nombre)
{
    return nombre.isEmpty() ? QStringLiteral("?") : nombre.left(1).toUpper();
}

QString WaitersScreen::detalle(const Employee &empleado)
{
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

QCoro::Task<void> WaitersScreen::recargar()
{
    return _load();
}

void WaitersScreen::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), appTheme().background);
}

QCoro::Task<void> WaitersScreen::_load()
{
    QPointer<WaitersScreen> self(this);
    const int generacion = ++_generacion;
    _cargando = true;
    _error.clear();
    _refrescar->setEnabled(false);
    if (!_tirar->refrescando())
        _mostrar();
    QList<Employee> empleados;
    QString error;
    try {
        empleados = co_await EmployeeManagementService().getEmployees();
    } catch (const std::exception &fallo) {
        error = displayMessage(fallo);
    }
    if (!self || generacion != _generacion)
        co_return;
    _cargando = false;
    _refrescar->setEnabled(true);
    _error = error;
    if (error.isEmpty())
        _empleados = empleados;
    _mostrar();
    emit cargada();
}

void WaitersScreen::_mostrar()
{
    if (_cargando && !_tirar->refrescando()) {
        _estado->mostrarCargando();
        _cuerpo->setCurrentWidget(_estado);
        return;
    }
    if (!_error.isEmpty()) {
        _estado->mostrarError(_error);
        _cuerpo->setCurrentWidget(_estado);
        return;
    }
    if (_empleados.isEmpty()) {
        _cuerpo->setCurrentWidget(_vacio);
        return;
    }
    while (QLayoutItem *item = _filas->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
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
    QLabel *nombreTexto = etiqueta(nombre, AppFonts::font(16, 800), theme.text, tarjeta);
    nombreTexto->setObjectName(QStringLiteral("nombre"));
    textos->addWidget(nombreTexto);
    QLabel *detalleTexto = etiqueta(detalle(empleado), AppFonts::font(theme.listRow.subtitleFontSize),
                                    theme.listRow.subtitle, tarjeta);
    detalleTexto->setObjectName(QStringLiteral("detalle"));
    textos->addWidget(detalleTexto);
    fila->addLayout(textos, 1);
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
    acceso->setChecked(propio ? empleado.permissions.tpvUsar : true);
    acceso->setEnabled(propio);
    acceso->setToolTip(QStringLiteral("Acceso a la comandera"));
    fila->addWidget(acceso);
    if (propio) {
        connect(acceso, &QAbstractButton::clicked, this, [this, empleado](bool permitir) {
            QCoro::connect(_toggleTpvUsar(empleado, permitir), this, [] {});
        });
    }
    return tarjeta;
}

QCoro::Task<void> WaitersScreen::_toggleTpvUsar(Employee empleado, bool permitir)
{
    QPointer<WaitersScreen> self(this);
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
        for (Employee &uno : _empleados) {
            if (uno.id == empleado.id)
                uno.permissions = permisos;
        }
    } else {
        // The list is unchanged, so the switch shows its old position again.
        Mensajero::avisar(this, error, Mensajero::Tipo::error);
    }
    _guardando.remove(empleado.id);
    _mostrar();
    emit accesoGuardado(empleado.id);
}
