// The till's local store: the outbox keeps every queued round, with what each printer has printed,
// across closing and opening the file; the copies are kept by business; and a file that cannot be
// used is said so, left as it was, and refuses every write instead of losing it.

#include "services/localstore.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every field comes from the arguments or a constant, so two calls with the same arguments give
// equal rounds; the test rebuilds the expected round this way after reopening the file and
// compares it field by field.
OutboxRound aRound(const QString &business, const QString &key, qint64 table,
                   QList<std::optional<qint64>> printers)
{
    OutboxRound round;
    round.business = business;
    round.idempotencyKey = key;
    round.tableId = table;
    round.tableName = QString::number(table);
    round.lines = QByteArrayLiteral(R"([{"description":"Caña","quantity":2,"unitPrice":2,"vatRate":10}])");
    round.linePrinters = std::move(printers);
    round.user = QStringLiteral("pablo@laesquina.es");
    round.terminalId = 3;
    // Adding the table id in milliseconds gives rounds on different tables different taken times
    // from the same base.
    round.takenAt = QDateTime::fromMSecsSinceEpoch(1765000000000 + table);
    return round;
}

// What a raw connection finds in the file, bypassing the store.
int rowsOf(const QString &path, const QString &table)
{
    // Stays -1 when the file cannot be opened or the query fails, so a comparison against a real
    // count fails instead of passing on zero.
    int rows = -1;
    {
        // The handle lives in an inner block so it is destroyed before removeDatabase; Qt warns
        // and keeps the connection when it is removed while a handle is still alive. The name
        // "raw" is shared with setVersion, so each helper must remove it before the other adds it
        // again.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) && query.next())
                rows = query.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return rows;
}

// Writes SQLite's user_version directly, past the store, to make the file look like another schema
// version; open errors are not checked, so a file that cannot be opened is left as it was.
void setVersion(const QString &path, int version)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(path);
        db.open();
        QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
}

} // namespace

class TestLocalStore : public QObject
{
    Q_OBJECT

private slots:
    void outboxOutlivesTheStore();
    void copiesAreKeptByBusiness();
    void unusableFileIsSaidAndKept_data();
    void unusableFileIsSaidAndKept();
};

void TestLocalStore::outboxOutlivesTheStore()
{
    QTemporaryDir folder;
    // The "datos" folder does not exist yet in the fresh temporary folder, so available() holding
    // here shows the store creates missing parent folders of its file.
    const QString path = folder.filePath(QStringLiteral("datos/almacen.sqlite"));
    qint64 first = 0;
    // Id of the fourth round, which gets marked refused and must then be listed by refused() and
    // not by pending().
    qint64 refused = 0;
    {
        // The first store is closed at the end of this block, before the second LocalStore opens
        // the same path.
        LocalStore store(path);
        QVERIFY2(store.available(), qPrintable(store.problem().value_or(QString())));
        first = store.enqueue(
            aRound(QStringLiteral("esquina"), QStringLiteral("k1"), 4, {1, 2, std::nullopt, 1}));
        store.enqueue(aRound(QStringLiteral("esquina"), QStringLiteral("k2"), 7, {2}));
        store.enqueue(aRound(QStringLiteral("otro"), QStringLiteral("k3"), 4, {1}));
        // A round with no printers at all is still queued and gets an id.
        refused = store.enqueue(aRound(QStringLiteral("esquina"), QStringLiteral("k4"), 4, {}));
        store.markPrinted(first, 1);
        store.markRefused(refused, QStringLiteral("La mesa ya está cobrada."));
        // A key is one round: the same key twice is refused, not queued twice.
        QVERIFY_THROWS_EXCEPTION(
            LocalStoreError, store.enqueue(aRound(QStringLiteral("esquina"), QStringLiteral("k2"), 7, {2})));
    }
    LocalStore store(path);
    QVERIFY(store.available());
    // Only k1 and k2 are pending for "esquina": k3 belongs to "otro" and k4 was refused. They come
    // back in the order they were queued.
    const QList<OutboxRound> pending = store.pending(QStringLiteral("esquina"));
    QCOMPARE(pending.size(), 2);
    const OutboxRound &kept = pending.first();
    const OutboxRound expected =
        aRound(QStringLiteral("esquina"), QStringLiteral("k1"), 4, {1, 2, std::nullopt, 1});
    QCOMPARE(kept.id, first);
    QCOMPARE(kept.idempotencyKey, expected.idempotencyKey);
    QCOMPARE(kept.tableId, expected.tableId);
    QCOMPARE(kept.lines, expected.lines);
    QCOMPARE(kept.linePrinters, expected.linePrinters);
    QCOMPARE(kept.user, expected.user);
    QCOMPARE(kept.terminalId, expected.terminalId);
    QCOMPARE(kept.takenAt, expected.takenAt);
    // Printer 1 is true because markPrinted(first, 1) ran before closing; printer 2 was never
    // marked.
    QCOMPARE(kept.printed, (QHash<qint64, bool>{{1, true}, {2, false}}));
    QCOMPARE(pending.at(1).idempotencyKey, QStringLiteral("k2"));

    const QList<OutboxRound> notAccepted = store.refused(QStringLiteral("esquina"));
    QCOMPARE(notAccepted.size(), 1);
    QCOMPARE(notAccepted.first().refusal, std::optional<QString>(QStringLiteral("La mesa ya está cobrada.")));
    QCOMPARE(store.pending(QStringLiteral("otro")).size(), 1);

    // Removing k1 also removes its printer rows. Worked count: k1 had printers 1 and 2, k2 has
    // {2}, k3 has {1} and k4 has none, so 2 rows remain after the removal.
    store.remove(first);
    QCOMPARE(store.pending(QStringLiteral("esquina")).size(), 1);
    QCOMPARE(rowsOf(path, QStringLiteral("outbox_printers")), 2);
}

void TestLocalStore::copiesAreKeptByBusiness()
{
    QTemporaryDir folder;
    LocalStore store(folder.filePath(QStringLiteral("almacen.sqlite")));
    const QDateTime read = QDateTime::fromMSecsSinceEpoch(1765000000000);
    store.saveCopy(QStringLiteral("esquina"), QStringLiteral("carta"), QByteArrayLiteral("[1]"), read);
    // A second save under the same business and name replaces the first, so the later json and the
    // time one minute later are what copy() returns.
    store.saveCopy(QStringLiteral("esquina"), QStringLiteral("carta"), QByteArrayLiteral("[1,2]"),
                   read.addSecs(60));
    store.saveCopy(QStringLiteral("otro"), QStringLiteral("carta"), QByteArrayLiteral("[9]"), read);
    // A queued round for "otro", so keepCopiesOf can be shown to drop only copies and leave the
    // outbox alone.
    store.enqueue(aRound(QStringLiteral("otro"), QStringLiteral("k"), 1, {}));

    const std::optional<StoredCopy> copy = store.copy(QStringLiteral("esquina"), QStringLiteral("carta"));
    QVERIFY(copy);
    QCOMPARE(copy->json, QByteArrayLiteral("[1,2]"));
    QCOMPARE(copy->readAt, read.addSecs(60));
    // A name never saved yields no copy instead of an empty one.
    QVERIFY(!store.copy(QStringLiteral("esquina"), QStringLiteral("mesas")));

    // Logging in to another business starts from an empty copy; its queued rounds stay.
    store.keepCopiesOf(QStringLiteral("esquina"));
    QVERIFY(!store.copy(QStringLiteral("otro"), QStringLiteral("carta")));
    QVERIFY(store.copy(QStringLiteral("esquina"), QStringLiteral("carta")));
    QCOMPARE(store.pending(QStringLiteral("otro")).size(), 1);
}

void TestLocalStore::unusableFileIsSaidAndKept_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("said");
    // Each row names how the file is damaged and a part of the problem text that must be reported.
    QTest::newRow("truncated file") << QStringLiteral("truncate") << QStringLiteral("dañado");
    QTest::newRow("not a database") << QStringLiteral("garbage") << QStringLiteral("dañado");
    QTest::newRow("another schema version") << QStringLiteral("version") << QStringLiteral("otra versión");
    QTest::newRow("a folder in its place") << QStringLiteral("folder") << QStringLiteral("No se puede abrir");
}

void TestLocalStore::unusableFileIsSaidAndKept()
{
    QFETCH(QString, damage);
    QFETCH(QString, said);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("almacen.sqlite"));
    // A directory sits where the file should be, so nothing is written first and there is no
    // content to compare afterwards.
    if (damage == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else {
        {
            LocalStore store(path);
            // Forty rounds give a known row count that is checked once the version is set back.
            for (int i = 0; i < 40; ++i)
                store.enqueue(aRound(QStringLiteral("esquina"), QStringLiteral("k%1").arg(i), i, {1}));
        }
        QFile file(path);
        if (damage == QLatin1String("truncate")) {
            // Halving the size cuts away the second half of the database file.
            QVERIFY(file.resize(file.size() / 2));
        } else if (damage == QLatin1String("garbage")) {
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // 4096 bytes of 'x' replace the whole content, so no SQLite header is left.
            file.write(QByteArray(4096, 'x'));
            file.close();
        } else {
            // One above the version the store supports.
            setVersion(path, LocalStore::kSchemaVersion + 1);
        }
    }
    // Snapshot of the damaged bytes; it stays empty in the folder case, where the comparison is
    // skipped.
    QByteArray before;
    if (QFile file(path); file.open(QIODevice::ReadOnly))
        before = file.readAll();

    {
        LocalStore store(path);
        QVERIFY(!store.available());
        QVERIFY2(store.problem()->contains(said), qPrintable(*store.problem()));
        // Every problem text must also say the till keeps working with a connection.
        QVERIFY(store.problem()->contains(QStringLiteral("sigue funcionando con conexión")));
        // Nothing is taken as queued that is not on disk.
        QVERIFY_THROWS_EXCEPTION(LocalStoreError, store.enqueue(aRound(QStringLiteral("esquina"),
                                                                       QStringLiteral("nueva"), 1, {1})));
        // Reads throw as well as writes, so an unusable store never answers with an empty list
        // that could be read as nothing queued.
        QVERIFY_THROWS_EXCEPTION(LocalStoreError, store.pending(QStringLiteral("esquina")));
    }
    // The file is left exactly as it was, for whoever can read it.
    QFile file(path);
    if (damage != QLatin1String("folder")) {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }
    if (damage == QLatin1String("version")) {
        // With the version put back, all 40 rows are still there, so the store neither deleted nor
        // rewrote them.
        setVersion(path, LocalStore::kSchemaVersion);
        QCOMPARE(rowsOf(path, QStringLiteral("outbox")), 40);
    }
}

QTEST_GUILESS_MAIN(TestLocalStore)
#include "test_localstore.moc"
