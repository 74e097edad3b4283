/*
 * Reads the machine settings from an INI file and keeps one copy of them for the run. load()
 * starts from the built-in defaults and replaces a field only when its key holds a usable value.
 * current() loads the default file on its first call unless setCurrent() has already stored
 * settings, and every later call returns that same stored copy.
 */
#include "core/settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <optional>

namespace {
std::optional<Settings> &currentSettings()
{
    // A function-local static, so it is built on first use and stays empty until current() loads
    // it or setCurrent() fills it.
    static std::optional<Settings> settings;
    return settings;
}
} // namespace

QString Settings::configFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

QString Settings::defaultFile()
{
    return QDir(configFolder()).filePath(QStringLiteral("settings.ini"));
}

Settings Settings::load(const QString &file)
{
    Settings settings;
    QSettings ini(file, QSettings::IniFormat);
    const auto url = [&ini](const char *key, const QUrl &fallback) {
        // A value counts only if it parses and has a scheme: a bare "example.com" parses as a
        // relative path with no scheme and falls back.
        const QUrl value(ini.value(QLatin1String(key)).toString().trimmed());
        return value.isValid() && !value.scheme().isEmpty() ? value : fallback;
    };
    const auto text = [&ini](const char *key, const QString &fallback) {
        const QString value = ini.value(QLatin1String(key)).toString().trimmed();
        // A missing key and a blank or whitespace-only value both read as empty and give the
        // fallback.
        return value.isEmpty() ? fallback : value;
    };
    settings.backofficeBaseUrl = url("backoffice/baseUrl", settings.backofficeBaseUrl);
    // The fallback is empty, so an unset key means no extra certificate.
    settings.extraCaCertificateFile = text("backoffice/extraCaCertificateFile", {});
    settings.releaseFeedBaseUrl = url("updates/feedBaseUrl", settings.releaseFeedBaseUrl);
    settings.releaseOwner = text("updates/owner", settings.releaseOwner);
    settings.releaseRepository = text("updates/repository", settings.releaseRepository);
    settings.expectedInstallerPublisher =
        text("updates/expectedPublisher", settings.expectedInstallerPublisher);
    return settings;
}

const Settings &Settings::current()
{
    auto &settings = currentSettings();
    if (!settings)
        settings = load(defaultFile());
    return *settings;
}

void Settings::setCurrent(const Settings &settings)
{
    // Assigns into the same storage current() hands out, so references already taken from
    // current() now see these settings.
    currentSettings() = settings;
}
