/*
 * Checks `Settings::load` against an INI file in a temporary folder. A missing file gives the
 * built-in defaults, and a written file has each known key mapped onto its field.
 */
#include "core/settings.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void defaultsWhenFileIsMissing();
    void readsEveryKey();
};

void TestSettings::defaultsWhenFileIsMissing()
{
    QTemporaryDir dir;
    // The temporary folder is empty, so the file never exists and every field takes its default;
    // the release owner default is only checked to be non-empty.
    const Settings settings = Settings::load(dir.filePath("missing.ini"));
    QCOMPARE(settings.backofficeBaseUrl, QUrl("http://127.0.0.1:8787"));
    QVERIFY(settings.extraCaCertificateFile.isEmpty());
    QVERIFY(!settings.releaseOwner.isEmpty());
}

void TestSettings::readsEveryKey()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("settings.ini");
    {
        QSettings ini(file, QSettings::IniFormat);
        ini.setValue("backoffice/baseUrl", "https://127.0.0.1:9443");
        ini.setValue("backoffice/extraCaCertificateFile", "/etc/ca.pem");
        ini.setValue("updates/feedBaseUrl", "http://127.0.0.1:9000");
        ini.setValue("updates/owner", "casa");
        ini.setValue("updates/repository", "tpv");
        ini.setValue("updates/expectedPublisher", "Casa S.L.");
        ini.setValue("backoffice/ignored", "x");
    }
    const Settings settings = Settings::load(file);
    QCOMPARE(settings.backofficeBaseUrl, QUrl("https://127.0.0.1:9443"));
    QCOMPARE(settings.extraCaCertificateFile, QStringLiteral("/etc/ca.pem"));
    QCOMPARE(settings.releaseFeedBaseUrl, QUrl("http://127.0.0.1:9000"));
    QCOMPARE(settings.releaseOwner, QStringLiteral("casa"));
    QCOMPARE(settings.releaseRepository, QStringLiteral("tpv"));
    QCOMPARE(settings.expectedInstallerPublisher, QStringLiteral("Casa S.L."));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
