#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

struct ServerConfig
{
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 8787;
    // A SQLite file, ":memory:", or a postgresql:// address.
    QString databaseFile = QStringLiteral("duzorodo.db");
    // PostgreSQL's password: the first line of --db-password-file, else the
    // DUZORODO_DB_PASSWORD environment variable; never the command line.
    QString databasePassword;
    QString seed;
    bool testMode = false;
    int tokenTtlSeconds = 900;
    QString tlsCertificateFile;
    QString tlsKeyFile;
    bool allowRemote = false;
    // Where the demo's "Cocina" and "Barra" printers listen (127.0.0.1).
    quint16 demoKitchenPrinterPort = 9101;
    quint16 demoBarPrinterPort = 9102;
    // A request's head must arrive whole within headTimeoutMs of its first byte, its
    // body within bodyTimeoutMs of the head.
    int headTimeoutMs = 10 * 1000;
    int bodyTimeoutMs = 30 * 1000;

    enum class Outcome { Run, Help, Error };
    // Reads the command line into `config`; for Help and Error, `message` holds the
    // text to print.
    static Outcome parse(const QStringList &arguments, ServerConfig &config, QString &message);

    bool usesTls() const { return !tlsCertificateFile.isEmpty(); }
};
