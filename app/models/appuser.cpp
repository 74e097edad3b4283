/*
 * Decodes the user and the till permissions from server JSON through JsonReader, and picks the
 * names shown on screen and on tickets.
 */
#include "models/appuser.h"

#include "core/json.h"

AppUser AppUser::fromJson(const QJsonObject &json)
{
    const JsonReader reader(json);
    AppUser user;
    user.id = reader.requiredInt(QStringLiteral("id"));
    user.username = reader.text(QStringLiteral("username"));
    user.name = reader.optionalText(QStringLiteral("name"));
    user.email = reader.optionalText(QStringLiteral("email"));
    user.companyName = reader.optionalText(QStringLiteral("companyName"));
    user.companyNifCif = reader.optionalText(QStringLiteral("companyNifCif"));
    user.companyPhone = reader.optionalText(QStringLiteral("companyPhone"));
    user.companyAddress = reader.optionalText(QStringLiteral("companyAddress"));
    user.companyPostalCode = reader.optionalText(QStringLiteral("companyPostalCode"));
    user.companyCity = reader.optionalText(QStringLiteral("companyCity"));
    user.companyContactEmail = reader.optionalText(QStringLiteral("companyContactEmail"));
    // When isOwner is missing it reads as true, the same as the field's default.
    user.isOwner = reader.boolean(QStringLiteral("isOwner"), true);
    return user;
}

QString AppUser::displayName() const
{
    // A missing name, or one made only of blanks such as "   ", falls back to username. Otherwise
    // the name is returned with its blanks kept.
    if (name && !name->trimmed().isEmpty())
        return *name;
    return username;
}

QString AppUser::ticketHeaderName() const
{
    // The result falls through three fields: company name, then name, then username.
    if (companyName && !companyName->trimmed().isEmpty())
        return *companyName;
    return displayName();
}

EmployeePermissions EmployeePermissions::fromJson(const QJsonObject &json)
{
    const JsonReader reader(json);
    EmployeePermissions permissions;
    permissions.tpvUsar = reader.boolean(QStringLiteral("tpv_usar"));
    permissions.tpvArticulos = reader.boolean(QStringLiteral("tpv_articulos"));
    permissions.tpvEspacios = reader.boolean(QStringLiteral("tpv_espacios"));
    return permissions;
}

QJsonObject EmployeePermissions::toJson() const
{
    // toJson writes the same three keys fromJson reads, so a round trip keeps every flag.
    return {{QStringLiteral("tpv_usar"), tpvUsar},
            {QStringLiteral("tpv_articulos"), tpvArticulos},
            {QStringLiteral("tpv_espacios"), tpvEspacios}};
}
