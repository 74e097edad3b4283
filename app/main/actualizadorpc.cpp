/*
 * Checks for a newer published installer of the application, offers it to the person at the till,
 * downloads it, checks its signature, then launches it and exits. One instance per process holds
 * the state: a periodic timer started by iniciar(), a flag that allows one check at a time, the
 * version the person put off, and launcher, exit and timing hooks that the setters and reiniciar()
 * replace. Every entry point goes through comprobar(), which starts _comprobarUnaVez without
 * waiting. That calls _comprobar, which queries the release, compares versions and asks through
 * _ofrecer. With no launcher it falls back to _avisarSinWindows.
 */
#include "main/actualizadorpc.h"

#include "core/errors.h"
#include "core/settings.h"
#include "services/actualizacion.h"
#include "services/firmainstalador.h"
#include "theme/apptheme.h"
#include "widgets/iconos.h"
#include "widgets/indicadorprogreso.h"
#include "widgets/mensajero.h"
#include "widgets/navigator.h"
#include "widgets/superposicion.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QVBoxLayout>

namespace {

// The navigation stack still exists and shows a screen.
bool hayPantalla(const QPointer<Navigator> &navigator)
{
    // Checks both the guarded pointer and the stack's top, because a toast or dialog needs a live
    // screen to sit on.
    return navigator && navigator->top();
}

QLabel *texto(const QString &contenido, QWidget *padre)
{
    auto *label = new QLabel(contenido, padre);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(AppFonts::font(AppType::bodyLarge));
    return label;
}

// The undismissable dialog shown while the installer downloads.
Superposicion *abrirProgreso(Navigator *navigator)
{
    auto *contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("progresoActualizacion"));
    auto *fila = new QHBoxLayout(contenido);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(16);
    auto *indicador = new IndicadorProgreso(contenido);
    indicador->setColor(appTheme().scheme.primary);
    fila->addWidget(indicador, 0, Qt::AlignVCenter);
    QLabel *mensaje = texto(QStringLiteral("Descargando actualización..."), contenido);
    mensaje->setObjectName(QStringLiteral("textoProgreso"));
    // One short line: wrapping would break it in two in the small dialog.
    mensaje->setWordWrap(false);
    fila->addWidget(mensaje, 1);
    // Returned so the caller can close it once the download ends or fails.
    return new Dialogo(navigator, contenido, {QString(), {}, false});
}

} // namespace

ActualizadorPc::ActualizadorPc()
    : _lanzador(lanzadorDelSistema()), _salida([](int estado) { QCoreApplication::exit(estado); })
{
}

ActualizadorPc &ActualizadorPc::instance()
{
    // One per process, for the whole run.
    static ActualizadorPc *unico = new ActualizadorPc;
    return *unico;
}

ActualizadorPc::Lanzador ActualizadorPc::lanzadorDelSistema()
{
#ifdef Q_OS_WIN
    // startDetached lets the installer run on after this process, which exits right after
    // launching it.
    return [](const QString &programa, const QStringList &argumentos) {
        return QProcess::startDetached(programa, argumentos);
    };
#else
    // On other systems the empty launcher makes _comprobar keep the verified installer on disk and
    // tell the person, instead of running it.
    return {};
#endif
}

void ActualizadorPc::iniciar(Navigator *navigatorKey)
{
    ActualizadorPc &yo = instance();
    // A second call does nothing, so the timer and the first check are set up only once.
    if (yo._periodico)
        return;
    const QPointer<Navigator> navigator(navigatorKey);
    // The timer is parented to the instance and lives for the run. The QPointer lets each tick
    // skip showing anything once the navigator is gone.
    yo._periodico = new QTimer(&yo);
    yo._periodico->setInterval(yo._tiempos.periodo);
    connect(yo._periodico, &QTimer::timeout, &yo, [navigator] { comprobar(navigator); });
    yo._periodico->start();
    // The first check comes after _tiempos.primera, then one every periodo. The single shot is
    // tied to the timer, so deleting the timer in reiniciar() cancels it too.
    QTimer::singleShot(yo._tiempos.primera, yo._periodico, [navigator] { comprobar(navigator); });
}

bool ActualizadorPc::configurado()
{
    // The signature check needs an expected publisher; a blank or whitespace-only one turns the
    // updater off.
    return !Settings::current().expectedInstallerPublisher.trimmed().isEmpty();
}

void ActualizadorPc::alEntrar(Navigator *navigatorKey)
{
    ActualizadorPc &yo = instance();
    if (!configurado()) {
        // The warning shows at most once until reiniciar(), and only when there is a screen to
        // show it on.
        if (!yo._avisadoSinConfigurar && hayPantalla(navigatorKey)) {
            yo._avisadoSinConfigurar = true;
            Mensajero::avisar(navigatorKey, kSinConfigurar);
        }
        return;
    }
    // Entering forgets a version put off earlier, so it is offered again.
    yo._versionRechazada.clear();
    comprobar(navigatorKey);
}

void ActualizadorPc::comprobar(Navigator *navigatorKey, bool manual)
{
    ActualizadorPc &yo = instance();
    // A check already under way absorbs this one, manual or not; the flag is cleared only when
    // _comprobarUnaVez finishes.
    if (yo._comprobando)
        return;
    if (!configurado()) {
        if (manual && hayPantalla(navigatorKey))
            Mensajero::avisar(navigatorKey, kSinConfigurar);
        return;
    }
    yo._comprobando = true;
    // QCoro::connect starts the task without waiting for it; the empty continuation only lets it
    // run to its end.
    QCoro::connect(yo._comprobarUnaVez(QPointer<Navigator>(navigatorKey), manual), &yo, [] {});
}

QCoro::Task<void> ActualizadorPc::_comprobarUnaVez(QPointer<Navigator> navigator, bool manual)
{
    co_await _comprobar(navigator, manual);
    _comprobando = false;
    // Emitted after every check that returns, whatever its outcome.
    emit comprobacionTerminada();
}

QCoro::Task<void> ActualizadorPc::_comprobar(QPointer<Navigator> navigator, bool manual)
{
    // Outcomes are shown only to whoever pressed the button; periodic checks stay silent unless
    // there is an update to offer.
    const auto avisar = [&navigator, manual](const QString &aviso) {
        if (manual && hayPantalla(navigator))
            Mensajero::avisar(navigator, aviso);
    };
    const Settings ajustes = Settings::current();

    // Whoever pressed the button sees at once that something is under way: the question may take
    // seconds. It stays until the outcome's toast replaces it, or is taken away.
    if (manual && hayPantalla(navigator))
        Mensajero::avisar(navigator, kBuscando, Mensajero::Tipo::normal,
                          _tiempos.limiteConsulta + std::chrono::seconds(1));
    const auto sinBuscando = [&navigator] {
        if (!hayPantalla(navigator))
            return;
        Mensajero *mensajero = Mensajero::de(navigator);
        // Hidden only while the toast still shows this same text, so a later message is not wiped.
        if (mensajero && mensajero->visible() && mensajero->texto() == kBuscando)
            mensajero->ocultar();
    };
    Actualizacion::RespuestaConsulta respuesta;
    try {
        respuesta = co_await Actualizacion::consultar(Actualizacion::direccionConsulta(ajustes),
                                                      _tiempos.limiteConsulta);
    } catch (const std::exception &error) {
        // Whoever pressed the button hears that the question went unanswered; nobody else does.
        qDebug().noquote() << QStringLiteral("[UPDATE] ") + displayMessage(error);
        avisar(QStringLiteral("No se pudo consultar si hay actualizaciones."));
        co_return;
    }
    // Any HTTP status other than 200 is treated like a query that got no answer.
    if (respuesta.estado != 200) {
        avisar(QStringLiteral("No se pudo consultar si hay actualizaciones."));
        co_return;
    }
    const QString version = Actualizacion::versionDeEtiqueta(respuesta.publicacion.etiqueta);
    // A version that fails the format check cannot be compared, so the check stops here.
    if (!Actualizacion::tieneFormato(version)) {
        avisar(QStringLiteral("La última versión publicada (\"") + version +
               QStringLiteral("\") no tiene el formato 1.0.0."));
        co_return;
    }
    if (!Actualizacion::esMasNueva(version)) {
        avisar(QStringLiteral("Ya tienes la última versión (v") + Actualizacion::kVersionActual +
               QStringLiteral(")."));
        co_return;
    }
    // The timer does not offer a version the person put off again; a manual check offers it, and
    // so does alEntrar, which clears it.
    if (!manual && version == _versionRechazada)
        co_return;
    sinBuscando();
    // A release with no installer among its files, or no screen left, ends the check silently.
    const std::optional<QString> instalador = Actualizacion::primerInstalador(respuesta.publicacion.archivos);
    if (!instalador || !hayPantalla(navigator))
        co_return;

    if (!co_await _ofrecer(navigator, version)) {
        // Remembered so the periodic checks stop asking about this version.
        _versionRechazada = version;
        co_return;
    }

    // A guarded pointer, because the overlay may be closed or destroyed elsewhere before the
    // download ends.
    QPointer<Superposicion> progreso = hayPantalla(navigator) ? abrirProgreso(navigator) : nullptr;
    try {
        const QByteArray bytes =
            co_await Actualizacion::descargar(QUrl(*instalador), _tiempos.silencioDescarga);
        const QString ruta = Actualizacion::rutaInstalador(version);
        // Saved to disk before the check, so the signature is checked on the very file that is
        // then launched.
        Actualizacion::guardar(ruta, bytes);
        const FirmaInstalador::Resultado firma = FirmaInstalador::verificar(
            ruta, ajustes.expectedInstallerPublisher, ajustes.extraCaCertificateFile);
        // An invalid signature goes to the catch below, which closes the progress and reports
        // motivo; the file is not launched.
        if (!firma.valida)
            throw AppError(firma.motivo);
        // No launcher (every system but Windows by default): the verified file stays on disk and
        // the person is told where it is.
        if (!_lanzador) {
            if (progreso)
                progreso->cerrar();
            // Offered again when the home screen opens or the button is pressed, not every ten minutes.
            _versionRechazada = version;
            co_await _avisarSinWindows(navigator, version, ruta);
            co_return;
        }
        if (!_lanzador(ruta, Actualizacion::argumentosInstalador()))
            throw AppError(QStringLiteral("no se pudo iniciar el instalador ") + ruta);
        qDebug().noquote() << QStringLiteral("[UPDATE] instalador de la versión ") + version +
                                  QStringLiteral(" iniciado; la aplicación se cierra");
        // The application quits right after the launch, through the exit hook; by default that is
        // QCoreApplication::exit(0).
        _salida(0);
    } catch (const std::exception &error) {
        const QString motivo = displayMessage(error);
        qDebug().noquote() << QStringLiteral("[UPDATE] ") + motivo;
        // A failure is shown only when the progress dialog had opened; otherwise it is only
        // logged.
        if (progreso) {
            progreso->cerrar();
            if (hayPantalla(navigator))
                Mensajero::avisar(navigator, QStringLiteral("No se pudo actualizar: ") + motivo,
                                  Mensajero::Tipo::error);
        }
    }
}

QCoro::Task<bool> ActualizadorPc::_ofrecer(QPointer<Navigator> navigator, QString version)
{
    auto *contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("ofertaActualizacion"));
    auto *fila = new QHBoxLayout(contenido);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(16);
    auto *icono = new QLabel(contenido);
    icono->setPixmap(Iconos::pixmap(QStringLiteral("actualizar"), appTheme().scheme.primary, 36,
                                    contenido->devicePixelRatioF()));
    fila->addWidget(icono, 0, Qt::AlignTop);
    QLabel *mensaje = texto(QStringLiteral("Hay una actualización de Zadididi ZUV (") +
                                Actualizacion::kVersionActual + QStringLiteral(" → ") + version +
                                QStringLiteral(").\nSe instalará y la aplicación se volverá a abrir sola."),
                            contenido);
    mensaje->setObjectName(QStringLiteral("textoOferta"));
    fila->addWidget(mensaje, 1);
    // Built before the co_await: GCC 12 cannot take brace lists in a coroutine's awaited call.
    OpcionesDialogo opciones;
    opciones.titulo = QStringLiteral("Nueva versión disponible");
    opciones.botones.append(
        {QStringLiteral("Más tarde"), false, Boton::Variante::texto, QStringLiteral("masTarde")});
    opciones.botones.append({QStringLiteral("Actualizar ahora"), true, Boton::Variante::relleno,
                             QStringLiteral("actualizarAhora")});
    const QVariant respuesta = co_await mostrarDialogo(navigator, contenido, std::move(opciones));
    // toBool() is true only for a button whose value is true, here "Actualizar ahora". "Más tarde"
    // or any other way of closing gives false, which counts as putting the version off.
    co_return respuesta.toBool();
}

QCoro::Task<void> ActualizadorPc::_avisarSinWindows(QPointer<Navigator> navigator, QString version,
                                                    QString ruta)
{
    // Logged even when there is no screen, so the saved path is recorded anyway.
    qDebug().noquote() << QStringLiteral("[UPDATE] instalador de la versión ") + version +
                              QStringLiteral(" verificado y guardado en ") + ruta +
                              QStringLiteral("; este sistema no puede ejecutarlo");
    if (!hayPantalla(navigator))
        co_return;
    auto *contenido =
        texto(QStringLiteral("La versión ") + version +
                  QStringLiteral(" se ha descargado y su firma es válida, pero el instalador solo "
                                 "funciona en Windows y este equipo no lo es.\nSe ha guardado en ") +
                  ruta + QStringLiteral(" para instalarlo en un equipo con Windows."),
              nullptr);
    contenido->setObjectName(QStringLiteral("textoSinWindows"));
    // Selectable so the saved path can be copied.
    contenido->setTextInteractionFlags(Qt::TextSelectableByMouse);
    OpcionesDialogo opciones;
    opciones.titulo = QStringLiteral("Actualización descargada");
    opciones.botones.append(
        {QStringLiteral("Entendido"), true, Boton::Variante::relleno, QStringLiteral("entendido")});
    co_await mostrarDialogo(navigator, contenido, std::move(opciones));
}

void ActualizadorPc::setTiempos(Tiempos tiempos)
{
    // Takes effect at the next iniciar(); a timer already running keeps its interval.
    instance()._tiempos = tiempos;
}

void ActualizadorPc::setLanzador(Lanzador lanzador)
{
    instance()._lanzador = std::move(lanzador);
}

void ActualizadorPc::setSalida(Salida salida)
{
    instance()._salida = std::move(salida);
}

void ActualizadorPc::reiniciar()
{
    ActualizadorPc &yo = instance();
    // Deleting the timer also cancels the first check tied to it, and the null pointer lets
    // iniciar() start afresh.
    delete yo._periodico;
    yo._periodico = nullptr;
    yo._tiempos = {};
    yo._lanzador = lanzadorDelSistema();
    yo._salida = [](int estado) { QCoreApplication::exit(estado); };
    // Clears the flag even if a check is still running.
    yo._comprobando = false;
    yo._avisadoSinConfigurar = false;
    yo._versionRechazada.clear();
}
