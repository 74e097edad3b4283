#pragma once

#include "models/appuser.h"
#include "models/employee.h"
#include "services/httpresponse.h"
#include "services/storageservice.h"

#include <QCoro/QCoroTask>
#include <QList>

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

// Employees' access to the till.
class EmployeeManagementService
{
public:
    static inline const QString kListFailed = QStringLiteral("No se pudieron cargar los empleados.");
    static inline const QString kReadFailed = QStringLiteral("No se pudieron leer los permisos actuales.");
    static inline const QString kUpdateFailed =
        QStringLiteral("No se pudo actualizar el acceso del empleado.");

    QCoro::Task<EmployeePermissions> getMyPermissions();
    // GET /api/user/employee (200), in the server's order.
    QCoro::Task<QList<Employee>> getEmployees();
    // Read-modify-write of one key: GET /api/user/employee/{id}/permissions (200), the object
    // as received with "tpv_usar" set to `allowed` (every other key, known or not, kept), PUT
    // back to the same address (200). Gives the permissions of the PUT's answer.
    QCoro::Task<EmployeePermissions> updateTpvPermissions(qint64 employeeId, bool allowed);
};
