#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

// A real release-feed child process on an ephemeral loopback port, over HTTPS
// with the test's certificate, serving the files of a folder.
class FeedFixture
{
public:
    FeedFixture(const QString &carpeta, const QString &certificado, const QString &clave,
                QStringList extra = {});
    ~FeedFixture();

    bool enMarcha() const { return _base.isValid(); }
    QString errorArranque() const { return _error; }
    QUrl base() const { return _base; }

    // The requests it answered so far, as "<method> <path> accept=<Accept>".
    QStringList peticiones();
    int consultas();
    int descargas();

private:
    std::unique_ptr<QProcess> _proceso;
    QByteArray _salida;
    QUrl _base;
    QString _error;
};
