#pragma once

#include "models/appuser.h"
#include "services/httpresponse.h"
#include "services/storageservice.h"

#include <QCoro/QCoroTask>

// Login, the current user and the stored-session test.
class AuthService
{
public:
    // POST /api/auth directly (not through the authenticated client); stores the tokens.
    QCoro::Task<void> login(QString username, QString password);
    QCoro::Task<AppUser> getCurrentUser();
    QCoro::Task<void> logout();
    QCoro::Task<bool> hasSession();

    // The message shown for a refused login: the server's text, else one by status.
    static QString _friendlyLoginError(int status, const QString &body);

private:
    StorageService _storage;
};

// Employees' access to the till. Only the caller's own permissions are read here.
class EmployeeManagementService
{
public:
    QCoro::Task<EmployeePermissions> getMyPermissions();
};
