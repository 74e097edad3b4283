#pragma once

#include "models/appuser.h"
#include "screens/destinos.h"
#include "widgets/mesascolgadas.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QSpacerItem;
class QToolButton;
class QVBoxLayout;
class TirarParaRefrescar;

// The first screen after login: who is logged in and where, the state of the service (cash
// register, open tables and what they still have to send to the kitchen), the large card into
// the order-taking screen and a menu of the other screens by role and till permissions.
// It keeps itself current: every 30 seconds, on return to the foreground, on each live ticket
// notice, when the permissions arrive after the user (a reload that went without the tables
// for want of them is done again), after every screen opened from it closes and on pull-down,
// always through _cargarServicio, where the latest reload wins. It runs the live notices while
// it exists.
//
// Object names for tests and tools: "avatar", "nombreNegocio", "saludo", "fecha",
// "actualizar", "cerrarSesion", "abrirComandera", "estadoCaja", "puntoCaja", "estadoMesas",
// "mesasColgadas" (stubs "papeleta_<tableId>"), "bloqueServicio", for an employee without till
// rights "sinAccesoComandera" (with "textoSinAcceso"), sections "seccion_servicio",
// "seccion_carta", "seccion_sala" and entries "menu_caja", "menu_informes", "menu_articulos",
// "menu_familias", "menu_espacios", "menu_meseros", "menu_impresoras", "menu_tpv".
class HomeScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRecargaMs = 30000;
    static constexpr int kFinEntradaMs = 1800;

    explicit HomeScreen(QWidget *parent = nullptr);
    ~HomeScreen() override;

    // Test seam: the period of the reload of homes created from now on (kRecargaMs by default).
    static void setPeriodoRecarga(int ms);

    // One reload, as every trigger runs it.
    QCoro::Task<void> recargar() { return _cargarServicio(); }
    int generacion() const { return _generacion; }
    bool dosColumnas() const { return _dosColumnas; }
    bool entradaActiva() const { return _entrada; }
    const QList<MesaColgada> &mesas() const { return _mesas; }

    // Initials of the avatar from the display name (trimmed, split on blanks): "?" for none,
    // the first letter of one word, the first letters of the first two words; upper case.
    static QString _initialsFor(const QString &nombre);
    static QString primerNombre(const QString &nombre);
    // The date line: "Lunes 14 de diciembre, 15:40".
    static QString _fecha(const QDateTime &ahora);
    // "Sin mesas abiertas", "1 mesa abierta, 12,50 €", "3 mesas abiertas, 40,00 €".
    static QString textoMesas(const QList<MesaColgada> &mesas);
    // What an employee without till rights reads instead of the order-taking card: what the
    // account can do here and whom to ask for the rest.
    static QString textoSinAcceso(const EmployeePermissions &permisos, const QString &negocio);
    // What home does with the screens it opens, in tests too: push and reload on return.
    QCoro::Task<void> abrir(Destino destino);

signals:
    // A reload has applied its results (cash or tables).
    void servicioCargado();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // The screen itself takes the focus when it opens; it hands it to its main action.
    void focusInEvent(QFocusEvent *event) override;

private:
    void _construir();
    // Focuses "Abrir comandera" when it shows, else the first control that does.
    void _enfocarPrincipal(Qt::FocusReason motivo);
    QWidget *_construirCabecera();
    QWidget *_construirServicio();
    void _reconstruir();
    void _aplicarAncho();
    QString _estadoCaja() const;
    QString _estadoMesas() const;
    // The user may see the tables as far as is known now.
    bool _puedeVerMesas() const;
    void _alCambiarSesion();
    QCoro::Task<void> _cargarServicio();
    QCoro::Task<void> _cargarCaja(int generacion);
    QCoro::Task<void> _cargarMesas(int generacion);
    QCoro::Task<void> _abrirPantalla(QWidget *pantalla);
    QCoro::Task<void> _handleLogout();

    // State.
    std::optional<QDateTime> _cajaAbiertaDesde;
    bool _cajaCargada = false;
    QList<MesaColgada> _mesas;
    QHash<qint64, QString> _espacios;
    bool _mesasCargadas = false;
    // The latest reload loads the tables, or has not decided yet.
    bool _mesasPedidas = false;
    bool _entrada = true;
    bool _fechasListas = false;
    int _generacion = 0;
    bool _primeraVez = true;
    bool _dosColumnas = false;
    QTimer _reloj;
    QMetaObject::Connection _suscripcion;
    QMetaObject::Connection _ciclo;
    // Where the screen put the focus itself, until the person moves it.
    QPointer<QWidget> _focoPuesto;

    // Widgets.
    QLabel *_avatar = nullptr;
    QLabel *_negocio = nullptr;
    QLabel *_saludo = nullptr;
    QLabel *_fechaLinea = nullptr;
    QWidget *_bloqueServicio = nullptr;
    QWidget *_sinAcceso = nullptr;
    QLabel *_textoSinAcceso = nullptr;
    QLabel *_textoCaja = nullptr;
    QWidget *_puntoCaja = nullptr;
    QLabel *_textoMesas = nullptr;
    MesasColgadas *_tira = nullptr;
    QWidget *_contenido = nullptr;
    QBoxLayout *_columnas = nullptr;
    QWidget *_izquierda = nullptr;
    QWidget *_derecha = nullptr;
    QVBoxLayout *_izquierdaLayout = nullptr;
    QVBoxLayout *_derechaLayout = nullptr;
    QSpacerItem *_huecoServicio = nullptr;
    struct Seccion
    {
        QWidget *widget = nullptr;
        QWidget *tarjeta = nullptr;
        QList<QPair<QAbstractButton *, Destino>> entradas;
    };
    Seccion _servicio;
    Seccion _carta;
    Seccion _sala;
    TirarParaRefrescar *_tirar = nullptr;
};
