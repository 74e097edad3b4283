// The window host as a program: it is copied into a folder of its own with a
// stand-in module in data/, started, and judged by its exit code, its standard
// error and what the module reports about the window it was handed.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestHostProgram : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void muestraMaximizadaYTerminaConCeroAlCerrar();
    void fallosAlArrancarTerminanConUno_data();
    void fallosAlArrancarTerminanConUno();

private:
    // The host in a fresh folder; `module` becomes data/app.so (none when empty).
    QString prepare(const QString &module);
    struct Run
    {
        int exitCode = -1;
        QList<QJsonObject> reports;
        QString errors;
    };
    Run run(const QString &program, const QStringList &arguments);

    std::unique_ptr<QTemporaryDir> _folder;
};

void TestHostProgram::init()
{
    _folder = std::make_unique<QTemporaryDir>();
    QVERIFY(_folder->isValid());
}

QString TestHostProgram::prepare(const QString &module)
{
    const QString program = _folder->filePath(QStringLiteral("vuvidere_roziv"));
    if (!QFile::copy(QStringLiteral(HOST_PATH), program))
        return {};
    QFile::setPermissions(program, QFile::permissions(QStringLiteral(HOST_PATH)));
    if (!module.isEmpty()) {
        QDir(_folder->path()).mkpath(QStringLiteral("data"));
        if (!QFile::copy(module, _folder->filePath(QStringLiteral("data/app.so"))))
            return {};
    }
    return program;
}

TestHostProgram::Run TestHostProgram::run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), _folder->filePath(QStringLiteral("config")));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(60000))
        return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.errors = QString::fromLocal8Bit(process.readAllStandardError());
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (document.isObject())
            result.reports.append(document.object());
    }
    return result;
}

void TestHostProgram::muestraMaximizadaYTerminaConCeroAlCerrar()
{
    const QString program = prepare(QStringLiteral(FAKE_MODULE_PATH));
    QVERIFY(!program.isEmpty());
    const Run result = run(program, {QStringLiteral("uno"), QStringLiteral("dós")});
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.reports.size(), 2);

    // What the module was handed: the hidden window, placed and sized by the host.
    const QJsonObject start = result.reports.first();
    QCOMPARE(start.value(QStringLiteral("title")).toString(), QStringLiteral("Zadididi ZUV"));
    QCOMPARE(start.value(QStringLiteral("visible")).toBool(), false);
    // The desktop's scale is left to Qt (the module draws at 90 % itself), and
    // 1366 x 820 at (10, 10) in the desktop's units are Qt's own units.
    QCOMPARE(start.value(QStringLiteral("scale")).toString(), QString());
    QCOMPARE(start.value(QStringLiteral("x")).toInt(), 10);
    QCOMPARE(start.value(QStringLiteral("y")).toInt(), 10);
    QCOMPARE(start.value(QStringLiteral("width")).toInt(), 1366);
    QCOMPARE(start.value(QStringLiteral("height")).toInt(), 820);
    QCOMPARE(start.value(QStringLiteral("arguments")).toArray(),
             QJsonArray({QStringLiteral("uno"), QStringLiteral("dós")}));

    // Then the host showed it maximised.
    const QJsonObject shown = result.reports.last();
    QVERIFY(shown.value(QStringLiteral("shown")).toBool());
    QVERIFY(shown.value(QStringLiteral("maximized")).toBool());
}

void TestHostProgram::fallosAlArrancarTerminanConUno_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("no module in data/") << QString() << QStringList() << QStringLiteral("no se pudo cargar");
    QTest::newRow("a library without the entry") << QStringLiteral(MODULE_WITHOUT_ENTRY_PATH) << QStringList()
                                                 << QStringLiteral("no tiene la entrada vezozuvi_app_main");
    QTest::newRow("the module refuses to start")
        << QStringLiteral(FAKE_MODULE_PATH) << QStringList{QStringLiteral("--fallar")}
        << QStringLiteral("la aplicación no se pudo iniciar");
}

void TestHostProgram::fallosAlArrancarTerminanConUno()
{
    QFETCH(QString, module);
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const QString program = prepare(module);
    QVERIFY(!program.isEmpty());
    const Run result = run(program, arguments);
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.errors.contains(message), qPrintable(result.errors));
}

QTEST_GUILESS_MAIN(TestHostProgram)
#include "test_hostprogram.moc"
