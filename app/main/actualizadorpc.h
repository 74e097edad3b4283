#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>

class Navigator;

// The desktop updater. It asks the release feed of the settings whether a newer
// version than this one is out; if so it offers it, and when the user accepts it
// downloads the Windows installer, verifies its code signature, starts it with
// silent switches and ends the application so that the installer can replace it.
//
// Every operation takes the root navigation stack, over whose top screen it
// opens its dialogs and toasts. One check runs at a time; a request while one
// runs is dropped. From a screen:
//   ActualizadorPc::alEntrar(Navigator::root());        // home, after its first frame
//   ActualizadorPc::comprobar(Navigator::root(), true); // the header's "Actualizar (v…)" button
//
// Off Windows an installer cannot run: once downloaded and verified it is kept
// in the temporary folder, a dialog says where, and the application goes on.
//
// Without the publisher installers must be signed by ([updates] expectedPublisher)
// nothing could ever be installed: no check is made and nothing is offered; entering
// home says so once per run, and the button says so each time.
class ActualizadorPc : public QObject
{
    Q_OBJECT
public:
    using ms = std::chrono::milliseconds;
    struct Tiempos
    {
        ms primera{3000};
        ms periodo{600000};
        ms limiteConsulta{10000};
        ms silencioDescarga{60000};
    };
    // Starts `programa` with `argumentos` without waiting for it; false when it could not.
    using Lanzador = std::function<bool(const QString &programa, const QStringList &argumentos)>;
    // Ends the application with `estado`.
    using Salida = std::function<void(int estado)>;

    // Once per run: a check after 3 s, then one every 600 s. Later calls do nothing.
    static void iniciar(Navigator *navigatorKey);
    // Forgets the declined version, then checks (automatically: no notices).
    static void alEntrar(Navigator *navigatorKey);
    // One check unless one is running. A manual check says at once that it is checking, and
    // tells its outcome in a toast.
    static void comprobar(Navigator *navigatorKey, bool manual = false);

    static inline const QString kBuscando = QStringLiteral("Buscando actualizaciones…");
    static inline const QString kSinConfigurar =
        QStringLiteral("Las actualizaciones no están configuradas en este equipo: falta el firmante de los "
                       "instaladores. Pide a quien instaló la aplicación que lo configure.");
    // An installer could be accepted: the publisher it must be signed by is set.
    static bool configurado();

    static ActualizadorPc &instance();
    bool comprobando() const { return _comprobando; }
    // The version answered "Más tarde" to; automatic checks do not offer it again.
    QString versionRechazada() const { return _versionRechazada; }

    // What starts an installer on this platform: none off Windows.
    static Lanzador lanzadorDelSistema();

    // Test seams: times, what starts the installer and what ends the application.
    // reiniciar() puts the defaults and the state of a new run back.
    static void setTiempos(Tiempos tiempos);
    static void setLanzador(Lanzador lanzador);
    static void setSalida(Salida salida);
    static void reiniciar();

signals:
    // A check ended, however it ended (also after a dialog it opened was closed).
    void comprobacionTerminada();

private:
    ActualizadorPc();

    QCoro::Task<void> _comprobarUnaVez(QPointer<Navigator> navigator, bool manual);
    QCoro::Task<void> _comprobar(QPointer<Navigator> navigator, bool manual);
    // Opens the offer dialog; true only for "Actualizar ahora".
    QCoro::Task<bool> _ofrecer(QPointer<Navigator> navigator, QString version);
    QCoro::Task<void> _avisarSinWindows(QPointer<Navigator> navigator, QString version, QString ruta);

    Tiempos _tiempos;
    Lanzador _lanzador;
    Salida _salida;
    QTimer *_periodico = nullptr;
    bool _comprobando = false;
    bool _avisadoSinConfigurar = false;
    QString _versionRechazada;
};
