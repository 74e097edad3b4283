#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class Database;
class QSqlRecord;

// What a printer is made of when it is stored: the fields a caller sends.
struct PrinterFields
{
    QString name;
    QString ipAddress;
    qint64 port = 9100;
    QString paperWidth;
    bool isDefault = false;
    // In routing order.
    QList<qint64> categoryIds;
};

// A stored printer with the names of the families it prints.
struct PrinterRecord
{
    qint64 id = 0;
    PrinterFields fields;
    QStringList categoryNames;
};

// The queries of the thermal printers of a business. Every method is scoped by the
// business, so another business's printers are never found.
class PrintersStore
{
public:
    explicit PrintersStore(Database &db) : _db(db) {}

    QList<PrinterRecord> list(qint64 businessId);
    std::optional<PrinterRecord> find(qint64 businessId, qint64 id);

    // Names are unique per business without regard to case; `exceptId` is the printer
    // being renamed (0 for a new one).
    bool nameTaken(qint64 businessId, const QString &name, qint64 exceptId);
    // The first of `categoryIds` that is not a family of the business.
    std::optional<qint64> firstUnknownCategory(qint64 businessId, const QList<qint64> &categoryIds);

    // Store the printer and its families in one transaction; a default one clears the others.
    qint64 create(qint64 businessId, const PrinterFields &fields);
    void update(qint64 businessId, qint64 id, const PrinterFields &fields);
    // Terminals that listed it lose it through the schema's cascade.
    void remove(qint64 businessId, qint64 id);
    // One default per business: marking one clears the others.
    void makeDefault(qint64 businessId, qint64 id);

private:
    void store(qint64 businessId, qint64 id, const PrinterFields &fields);
    PrinterRecord record(const QSqlRecord &row);

    Database &_db;
};
