#pragma once

#include <QString>
#include <QUrl>

// Machine settings read from settings.ini in the application's config folder.
// Every key is optional; the built-in defaults point at a local back-office.
class Settings
{
public:
    QUrl backofficeBaseUrl{QStringLiteral("http://127.0.0.1:8787")};
    QUrl releaseFeedBaseUrl{QStringLiteral("https://api.github.com")};
    QString releaseOwner{QStringLiteral("duzorodo")};
    QString releaseRepository{QStringLiteral("ruvudoze-dud-izarerid")};
    // The publisher a downloaded installer must be signed by; none trusted until it is set.
    QString expectedInstallerPublisher;
    // Trusted in addition to the system's certificate store (a private back-office CA).
    QString extraCaCertificateFile;

    static QString configFolder();
    static QString defaultFile();
    static Settings load(const QString &file);

    // The settings of this run: loaded from defaultFile() on first use; tests replace them.
    static const Settings &current();
    static void setCurrent(const Settings &settings);
};
