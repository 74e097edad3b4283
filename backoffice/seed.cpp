/*
 * Loads demo data into a database that has no business yet: one business with an owner and three
 * employees, and a second business with only its owner. Nothing is written when any business
 * already exists, and the result tells the caller whether anything was loaded. All rows are
 * inserted inside one db.transaction call and share one creation time in milliseconds since the
 * epoch. Passwords go through Passwords::hash, and till permissions are stored as compact JSON
 * text.
 */
#include "seed.h"

#include "database.h"
#include "passwords.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// One seeded user. permissions becomes the tpv_permissions JSON; it is empty for owners, whose
// till access the user routes grant in full whatever is stored.
struct DemoUser
{
    QString username;
    QString password;
    QString firstName;
    QString lastName;
    QString role;
    bool enabled;
    QJsonObject permissions;
};

// fields must hold the seven text columns in the order of the column list. now is appended as
// created_at, filling the eighth placeholder, and the new business's id is returned.
qint64 addBusiness(Database &db, const QStringList &fields, qint64 now)
{
    QVariantList values;
    for (const QString &field : fields)
        values.append(field);
    values.append(now);
    return db.insert(
        QStringLiteral("INSERT INTO businesses (name, nif_cif, phone, address, postal_code, city,"
                       " contact_email, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        values);
}

void addUser(Database &db, qint64 businessId, const DemoUser &user, qint64 now)
{
    // enabled is written as 0 or 1, and the password only as its hash.
    db.insert(
        QStringLiteral("INSERT INTO users (business_id, username, first_name, last_name, role, enabled,"
                       " password_hash, tpv_permissions, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {businessId, user.username, user.firstName, user.lastName, user.role, user.enabled ? 1 : 0,
         Passwords::hash(user.password),
         QString::fromUtf8(QJsonDocument(user.permissions).toJson(QJsonDocument::Compact)), now});
}

// Sets all three till keys in one call; for example, till(true, false, false) grants tpv_usar
// alone.
QJsonObject till(bool usar, bool articulos, bool espacios)
{
    return QJsonObject{{QStringLiteral("tpv_usar"), usar},
                       {QStringLiteral("tpv_articulos"), articulos},
                       {QStringLiteral("tpv_espacios"), espacios}};
}

} // namespace

bool seedDemo(Database &db)
{
    // Any existing business stops the seed, so calling this again never duplicates rows.
    if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM businesses")).toLongLong() > 0)
        return false;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    db.transaction([&] {
        const qint64 esquina = addBusiness(db,
                                           {QStringLiteral("Taberna La Esquina"), QStringLiteral("B12345678"),
                                            QStringLiteral("+34 915 32 41 07"),
                                            QStringLiteral("Calle Mayor 12"), QStringLiteral("28013"),
                                            QStringLiteral("Madrid"), QStringLiteral("hola@laesquina.es")},
                                           now);
        // Pablo's record carries a key this server does not interpret, as records
        // written by other tools of the back-office do.
        QJsonObject pablo = till(true, false, false);
        pablo.insert(QStringLiteral("tpv_anular_lineas"), false);
        // Covers the cases the user routes tell apart: an owner, an employee with partial access
        // plus an extra key, one with no access, and a disabled one.
        const QList<DemoUser> esquinaUsers{
            {QStringLiteral("lola@laesquina.es"), QStringLiteral("esquina2026"), QStringLiteral("Lola"),
             QStringLiteral("Martín"), QStringLiteral("owner"), true, QJsonObject()},
            {QStringLiteral("pablo@laesquina.es"), QStringLiteral("camarero"), QStringLiteral("Pablo"),
             QStringLiteral("Ruiz"), QStringLiteral("employee"), true, pablo},
            {QStringLiteral("ana@laesquina.es"), QStringLiteral("camarera"), QStringLiteral("Ana"),
             QStringLiteral("Gómez"), QStringLiteral("employee"), true, till(false, false, false)},
            {QStringLiteral("antiguo@laesquina.es"), QStringLiteral("baja2025"), QStringLiteral("Julián"),
             QStringLiteral("Soto"), QStringLiteral("employee"), false, till(true, false, false)},
        };
        for (const DemoUser &user : esquinaUsers)
            addUser(db, esquina, user, now);

        const qint64 otro = addBusiness(
            db,
            {QStringLiteral("Bar Otro"), QStringLiteral("B87654321"), QStringLiteral("+34 954 21 09 88"),
             QStringLiteral("Avenida de la Constitución 5"), QStringLiteral("41004"),
             QStringLiteral("Sevilla"), QStringLiteral("hola@barotro.es")},
            now);
        // A second owner under a different business id from the four users above.
        addUser(db, otro,
                {QStringLiteral("otro@barotro.es"), QStringLiteral("otro2026"), QStringLiteral("Óscar"),
                 QStringLiteral("Otero"), QStringLiteral("owner"), true, QJsonObject()},
                now);
    });
    return true;
}
