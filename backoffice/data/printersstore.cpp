/*
 * Reads and writes the thermal printers of a business and the ordered list of categories each one
 * is routed to. Each printer query filters on the business id, and record() turns a printer row
 * into a record, running a second query for its categories in their stored positions. create() and
 * update() both go through store() inside one transaction, so the printer's columns, the default
 * flag and its category links change together. create() inserts the row first so that store() has
 * an id to update.
 */
#include "data/printersstore.h"

#include "storage/database.h"

namespace {

// Column list shared by list() and find(), so both hand record() the columns it reads by name.
const QString kColumns = QStringLiteral("id, name, ip_address, port, paper_width, is_default");

} // namespace

// Runs one extra query per printer. Categories come back ordered by their stored position, so
// categoryIds and categoryNames stay index-aligned: the name at index i belongs to the id at index
// i.
PrinterRecord PrintersStore::record(const QSqlRecord &row)
{
    PrinterRecord printer;
    printer.id = row.value(QStringLiteral("id")).toLongLong();
    printer.fields.name = row.value(QStringLiteral("name")).toString();
    printer.fields.ipAddress = row.value(QStringLiteral("ip_address")).toString();
    printer.fields.port = row.value(QStringLiteral("port")).toLongLong();
    printer.fields.paperWidth = row.value(QStringLiteral("paper_width")).toString();
    printer.fields.isDefault = row.value(QStringLiteral("is_default")).toBool();
    for (const QSqlRecord &category :
         _db.select(QStringLiteral("SELECT c.id, c.name FROM printer_categories pc JOIN categories c"
                                   " ON c.id = pc.category_id WHERE pc.printer_id = ? ORDER BY pc.position"),
                    {printer.id})) {
        printer.fields.categoryIds.append(category.value(0).toLongLong());
        printer.categoryNames.append(category.value(1).toString());
    }
    return printer;
}

QList<PrinterRecord> PrintersStore::list(qint64 businessId)
{
    QList<PrinterRecord> printers;
    for (const QSqlRecord &row :
         _db.select(QStringLiteral("SELECT %1 FROM thermal_printers WHERE business_id = ? ORDER BY id")
                        .arg(kColumns),
                    {businessId}))
        printers.append(record(row));
    return printers;
}

std::optional<PrinterRecord> PrintersStore::find(qint64 businessId, qint64 id)
{
    const auto row = _db.selectOne(
        QStringLiteral("SELECT %1 FROM thermal_printers WHERE id = ? AND business_id = ?").arg(kColumns),
        {id, businessId});
    if (!row)
        return std::nullopt;
    return record(*row);
}

bool PrintersStore::nameTaken(qint64 businessId, const QString &name, qint64 exceptId)
{
    // Name checks of one business wait for each other here, so a name taken a moment ago
    // is seen taken (the unique index on the folded name backs it).
    _db.lockRow(QStringLiteral("businesses"), businessId);
    // COLLATE NOCASE makes "Bar" and "BAR" clash. The `id <> ?` test keeps a printer's own row
    // from counting against it when it is renamed.
    return _db
        .selectOne(QStringLiteral("SELECT id FROM thermal_printers WHERE business_id = ? AND name = ?"
                                  " COLLATE NOCASE AND id <> ?"),
                   {businessId, name, exceptId})
        .has_value();
}

// Checks the ids one by one in the given order and stops at the first miss. For [4, 9, 12], where
// 9 is not a category of the business, the answer is 9 and 12 is never queried. An empty list
// gives nothing.
std::optional<qint64> PrintersStore::firstUnknownCategory(qint64 businessId, const QList<qint64> &categoryIds)
{
    for (const qint64 category : categoryIds) {
        if (!_db.selectOne(QStringLiteral("SELECT id FROM categories WHERE id = ? AND business_id = ?"),
                           {category, businessId}))
            return category;
    }
    return std::nullopt;
}

qint64 PrintersStore::create(qint64 businessId, const PrinterFields &fields)
{
    qint64 id = 0;
    _db.transaction([&] {
        // Inserted without is_default; store() then writes every field, is_default included, and
        // clears the other defaults when it is set.
        id = _db.insert(QStringLiteral("INSERT INTO thermal_printers (business_id, name, ip_address, port,"
                                       " paper_width) VALUES (?, ?, ?, ?, ?)"),
                        {businessId, fields.name, fields.ipAddress, fields.port, fields.paperWidth});
        store(businessId, id, fields);
    });
    return id;
}

void PrintersStore::update(qint64 businessId, qint64 id, const PrinterFields &fields)
{
    _db.transaction([&] { store(businessId, id, fields); });
}

void PrintersStore::remove(qint64 businessId, qint64 id)
{
    _db.exec(QStringLiteral("DELETE FROM thermal_printers WHERE id = ? AND business_id = ?"),
             {id, businessId});
}

void PrintersStore::makeDefault(qint64 businessId, qint64 id)
{
    // One statement sets is_default to 1 on the chosen printer and to 0 on every other printer of
    // the business. An id that is not one of the business's printers leaves all of them without a
    // default.
    _db.exec(QStringLiteral("UPDATE thermal_printers SET is_default = CASE WHEN id = ? THEN 1 ELSE 0 END "
                            "WHERE business_id = ?"),
             {id, businessId});
}

// Writes the columns, then the default, then replaces the category links wholesale. Each id is
// inserted with its index as position, so [7, 3] stores 7 at 0 and 3 at 1 and reads back in that
// order. An empty list leaves the printer with no categories.
void PrintersStore::store(qint64 businessId, qint64 id, const PrinterFields &fields)
{
    _db.exec(
        QStringLiteral("UPDATE thermal_printers SET name = ?, ip_address = ?, port = ?, paper_width = ?,"
                       " is_default = ? WHERE id = ? AND business_id = ?"),
        {fields.name, fields.ipAddress, fields.port, fields.paperWidth, fields.isDefault, id, businessId});
    // The update above marks only this printer; makeDefault() clears the rest. When isDefault is
    // false, only this printer is unset.
    if (fields.isDefault)
        makeDefault(businessId, id);
    _db.exec(QStringLiteral("DELETE FROM printer_categories WHERE printer_id = ?"), {id});
    for (qsizetype i = 0; i < fields.categoryIds.size(); ++i)
        _db.exec(QStringLiteral(
                     "INSERT INTO printer_categories (printer_id, category_id, position) VALUES (?, ?, ?)"),
                 {id, fields.categoryIds.at(i), static_cast<qint64>(i)});
}
