#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class HttpExchange;
class HttpServer;

// A release feed in the shape of GitHub's REST API, over HTTPS: the latest
// release of one repository ("GET /repos/<owner>/<repository>/releases/latest")
// whose assets are the files of a folder, and the download of each asset
// ("GET /<owner>/<repository>/releases/download/<tag>/<name>"). Either answer can
// be made to fail: another status, a cut in the middle, a delay. Every request
// is written to standard output as "release-feed: <method> <path> accept=<Accept>".
class ReleaseFeed : public QObject
{
    Q_OBJECT
public:
    enum class Ruta { consulta, descarga };
    struct Fallo
    {
        // Answer with this status (and a GitHub-like error body) instead; 0 to answer normally.
        int estado = 0;
        // Send the head and part of the body, then close.
        bool cortar = false;
        // Answer this much later.
        std::chrono::milliseconds retraso{0};
    };
    ReleaseFeed(QString carpeta, QString propietario, QString repositorio, QObject *parent = nullptr);
    ~ReleaseFeed() override;

    // Loopback only; port 0 takes a free one.
    bool escuchar(const QHostAddress &direccion, quint16 puerto, const QSslConfiguration &tls,
                  QString *error);
    QUrl base() const;

    // The tag of the latest release; none leaves "tag_name" out of the answer.
    void setEtiqueta(std::optional<QString> etiqueta) { _etiqueta = std::move(etiqueta); }
    void setFallo(Ruta ruta, Fallo fallo) { _fallos[ruta] = fallo; }
    void quitarFallos() { _fallos.clear(); }

private:
    void _atender(HttpExchange *intercambio);
    QByteArray _publicacion() const;

    QString _carpeta;
    QString _propietario;
    QString _repositorio;
    std::optional<QString> _etiqueta;
    QHash<Ruta, Fallo> _fallos;
    std::unique_ptr<HttpServer> _servidor;
};
