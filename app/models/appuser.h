#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The logged-in user and the business it belongs to.
struct AppUser
{
    // The only thing about a person the log may name.
    qint64 id = 0;
    QString username;
    std::optional<QString> name;
    std::optional<QString> email;
    std::optional<QString> companyName;
    std::optional<QString> companyNifCif;
    std::optional<QString> companyPhone;
    std::optional<QString> companyAddress;
    std::optional<QString> companyPostalCode;
    std::optional<QString> companyCity;
    std::optional<QString> companyContactEmail;
    bool isOwner = true;

    // Throws DecodeError; `id` is required.
    static AppUser fromJson(const QJsonObject &json);

    // `name` (untrimmed) when it has something besides blanks, else `username`.
    QString displayName() const;
    // `companyName` (untrimmed) when it has something besides blanks, else displayName().
    QString ticketHeaderName() const;
};

// Till permissions of one person. Unknown keys are not kept.
struct EmployeePermissions
{
    bool tpvUsar = false;
    bool tpvArticulos = false;
    bool tpvEspacios = false;

    static EmployeePermissions fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    friend bool operator==(const EmployeePermissions &, const EmployeePermissions &) = default;
};
