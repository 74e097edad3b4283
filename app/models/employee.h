#pragma once

#include "models/appuser.h"

#include <QJsonObject>
#include <QString>

// One employee of the business as the back office lists them. Employees are created on
// the back office; the till only switches their access to it.
struct Employee
{
    qint64 id = 0;
    QString username;
    QString firstName;
    QString lastName;
    // Read and kept; the till does not use it.
    bool active = true;
    QString role = QStringLiteral("USER");
    EmployeePermissions permissions;

    // Throws DecodeError: "id" is required and every present key must have its JSON type.
    static Employee fromJson(const QJsonObject &json);

    // The first and last names that are not blank, joined by one space (each as received);
    // the user name when that leaves nothing but blanks.
    QString displayName() const;
    // Only plain employees have a till permission of their own; every other role
    // (administrators, owners) always has full access.
    bool supportsCustomPermissions() const;

    friend bool operator==(const Employee &, const Employee &) = default;
};
