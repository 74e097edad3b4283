/*
 * Decodes an employee record and derives two views of it: the name to show, and whether the role
 * allows a till permission of its own. Permissions are read only when present as an object;
 * otherwise the default EmployeePermissions stays.
 */
#include "models/employee.h"

#include "core/json.h"

#include <QStringList>

Employee Employee::fromJson(const QJsonObject &json)
{
    const JsonReader reader(json);
    Employee employee;
    employee.id = reader.requiredInt(QStringLiteral("id"));
    employee.username = reader.text(QStringLiteral("username"));
    employee.firstName = reader.text(QStringLiteral("firstName"));
    employee.lastName = reader.text(QStringLiteral("lastName"));
    employee.active = reader.boolean(QStringLiteral("active"), true);
    employee.role = reader.text(QStringLiteral("role"), QStringLiteral("USER"));
    if (const auto permissions = reader.optionalObject(QStringLiteral("permissions")))
        employee.permissions = EmployeePermissions::fromJson(*permissions);
    return employee;
}

QString Employee::displayName() const
{
    QStringList parts;
    for (const QString &part : {firstName, lastName}) {
        // Blank parts are skipped, so a blank last name leaves the first name with no trailing
        // space.
        if (!part.trimmed().isEmpty())
            parts.append(part);
    }
    const QString joined = parts.join(QLatin1Char(' '));
    // The result is checked again for blanks, and when both names are blank the username is shown
    // instead.
    return joined.trimmed().isEmpty() ? username : joined;
}

bool Employee::supportsCustomPermissions() const
{
    // The comparison is exact and case-sensitive, so "user" or any other role returns false.
    return role == QLatin1String("USER") || role == QLatin1String("EMPLOYEE");
}
