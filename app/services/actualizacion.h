#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class Settings;

// The pieces of the desktop update that need no window: the release query, the
// version rules, the download and the installer's file. ActualizadorPc puts them
// together with the dialogs.
namespace Actualizacion {

// The version of this build, shown on the home screen too.
inline const QString kVersionActual = QStringLiteral("1.0.10");
inline constexpr std::chrono::milliseconds kLimiteConsulta{10000};
// The download has no total limit (an installer may be large and the line slow),
// but a transfer that stays silent this long is given up: the progress dialog
// cannot be dismissed, so a dead peer must not keep it up for ever.
inline constexpr std::chrono::milliseconds kSilencioDescarga{60000};
// An installer is kept whole in memory; anything larger is not one of ours.
inline constexpr qint64 kTamanoMaximoInstalador = 512LL * 1024 * 1024;

struct Archivo
{
    QString nombre;
    QString direccion;
};

struct Publicacion
{
    QString etiqueta;
    QList<Archivo> archivos;
};

// The answer of the release query: the status, and the release when it is 200.
struct RespuestaConsulta
{
    int estado = 0;
    Publicacion publicacion;
};

// "<feed>/repos/<owner>/<repository>/releases/latest" from the settings.
QUrl direccionConsulta(const Settings &ajustes);

// Sends the release query outside the authenticated client, TLS verified, within
// `limite`. Fails with NetworkError when no answer arrives in time and with
// DecodeError when a 200 answer is not a release.
QCoro::Task<RespuestaConsulta> consultar(QUrl direccion, std::chrono::milliseconds limite);

// Reads a 200 answer's body: `tag_name` and `assets` (missing counts as empty).
Publicacion leerPublicacion(const QByteArray &cuerpo);

// The tag with one leading "v" removed.
QString versionDeEtiqueta(const QString &etiqueta);
// Three groups of digits separated by points, nothing else.
bool tieneFormato(const QString &version);
// Whether `candidata` is newer than `actual`, comparing the first three numbers
// (a piece that is not a number, or is missing, counts as 0).
bool esMasNueva(const QString &candidata, const QString &actual = kVersionActual);
// The address of the first file whose name ends in ".exe" (any case).
std::optional<QString> primerInstalador(const QList<Archivo> &archivos);

// Downloads the whole file with no extra headers. Fails with AppError
// "descarga fallida (<status>)" on an answer other than 200, and with AppError
// on a broken or silent transfer.
QCoro::Task<QByteArray> descargar(QUrl direccion, std::chrono::milliseconds silencio = kSilencioDescarga);

// "Duzorodo_Setup_<version>.exe" in the system's temporary folder, with the
// platform's separators.
QString rutaInstalador(const QString &version);
// Writes `bytes` to `ruta`, replacing what was there; AppError on failure.
void guardar(const QString &ruta, const QByteArray &bytes);

// The switches of a silent installation, in the order the installer expects them.
QStringList argumentosInstalador();

} // namespace Actualizacion
