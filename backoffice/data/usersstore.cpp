/*
 * Reads a business's users and the business's own details, and writes a user's till permissions;
 * each user query is filtered by the business id. find and list both select kColumns and map each
 * row through userRecord. business reads the businesses row, turning NULL columns into empty
 * optionals.
 */
#include "data/usersstore.h"

#include "storage/database.h"

namespace {

// Shared by find and list, so userRecord can read every column it names.
const QString kColumns =
    QStringLiteral("id, username, first_name, last_name, role, administrator, enabled, tpv_permissions");

UserRecord userRecord(const QSqlRecord &row)
{
    // The values are taken by column name, but the braces fill UserRecord by position, so their
    // order must follow the struct's member order.
    return UserRecord{row.value(QStringLiteral("id")).toLongLong(),
                      row.value(QStringLiteral("username")).toString(),
                      row.value(QStringLiteral("first_name")).toString(),
                      row.value(QStringLiteral("last_name")).toString(),
                      row.value(QStringLiteral("role")).toString(),
                      row.value(QStringLiteral("administrator")).toBool(),
                      row.value(QStringLiteral("enabled")).toBool(),
                      row.value(QStringLiteral("tpv_permissions")).toString()};
}

std::optional<QString> optionalText(const QSqlRecord &row, const QString &column)
{
    const QVariant value = row.value(column);
    // Only a NULL column becomes nullopt; an empty stored string stays an empty QString.
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}

} // namespace

std::optional<UserRecord> UsersStore::find(qint64 businessId, qint64 userId)
{
    const auto row =
        _db.selectOne(QStringLiteral("SELECT %1 FROM users WHERE id = ? AND business_id = ?").arg(kColumns),
                      {userId, businessId});
    // An id that belongs to another business gives nullopt, the same as an unknown id.
    if (!row)
        return std::nullopt;
    return userRecord(*row);
}

std::optional<BusinessRecord> UsersStore::business(qint64 businessId)
{
    const auto row = _db.selectOne(QStringLiteral("SELECT name, nif_cif, phone, address, postal_code, city,"
                                                  " contact_email FROM businesses WHERE id = ?"),
                                   {businessId});
    if (!row)
        return std::nullopt;
    // name is read without optionalText, so a NULL name arrives as an empty string, while the
    // other fields keep NULL as nullopt.
    return BusinessRecord{
        row->value(QStringLiteral("name")).toString(),      optionalText(*row, QStringLiteral("nif_cif")),
        optionalText(*row, QStringLiteral("phone")),        optionalText(*row, QStringLiteral("address")),
        optionalText(*row, QStringLiteral("postal_code")),  optionalText(*row, QStringLiteral("city")),
        optionalText(*row, QStringLiteral("contact_email"))};
}

QList<UserRecord> UsersStore::list(qint64 businessId)
{
    QList<UserRecord> users;
    // role DESC sorts the text "owner" before "employee". Administrators come first within a role,
    // then first name, with id breaking ties.
    for (const QSqlRecord &row :
         _db.select(QStringLiteral("SELECT %1 FROM users WHERE business_id = ? ORDER BY role DESC,"
                                   " administrator DESC, first_name, id")
                        .arg(kColumns),
                    {businessId}))
        users.append(userRecord(row));
    return users;
}

void UsersStore::setTpvPermissions(qint64 businessId, qint64 userId, const QString &permissions)
{
    // The permissions text is written as given, without parsing. An id of another business matches
    // no row and changes nothing.
    _db.exec(QStringLiteral("UPDATE users SET tpv_permissions = ? WHERE id = ? AND business_id = ?"),
             {permissions, userId, businessId});
}
