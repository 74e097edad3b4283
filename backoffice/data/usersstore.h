#pragma once

#include <QList>
#include <QString>

#include <optional>

class Database;

// A person of a business as the till sees it.
struct UserRecord
{
    qint64 id = 0;
    QString username;
    QString firstName;
    QString lastName;
    // "owner" or "employee".
    QString role;
    bool administrator = false;
    bool enabled = true;
    // The stored till permissions: a JSON object as text.
    QString tpvPermissions;
};

// The business a user belongs to; nullable fields stay empty when not given.
struct BusinessRecord
{
    QString name;
    std::optional<QString> nifCif;
    std::optional<QString> phone;
    std::optional<QString> address;
    std::optional<QString> postalCode;
    std::optional<QString> city;
    std::optional<QString> contactEmail;
};

// The queries of the users of a business, every one scoped by the business.
class UsersStore
{
public:
    explicit UsersStore(Database &db) : _db(db) {}

    std::optional<UserRecord> find(qint64 businessId, qint64 userId);
    std::optional<BusinessRecord> business(qint64 businessId);
    // Owners first, then administrators, then by first name.
    QList<UserRecord> list(qint64 businessId);
    void setTpvPermissions(qint64 businessId, qint64 userId, const QString &permissions);

private:
    Database &_db;
};
