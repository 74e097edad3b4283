#pragma once

#include "models/appuser.h"
#include "services/authservice.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <optional>

enum class AuthStatus { unknown, authenticated, unauthenticated };

// The session state every screen reads. One instance for the whole run; listeners
// are told of every change through `changed`.
class AuthProvider : public QObject
{
    Q_OBJECT
public:
    explicit AuthProvider(QObject *parent = nullptr);

    AuthStatus status() const { return _status; }
    const std::optional<AppUser> &user() const { return _user; }
    const EmployeePermissions &permissions() const { return _permissions; }
    // The permissions of the user logged in have been asked for (they arrive after the user:
    // until then permissions() says nothing about them).
    bool permissionsLoaded() const { return _permissionsLoaded; }
    bool isLoading() const { return _isLoading; }
    const std::optional<QString> &errorMessage() const { return _errorMessage; }
    // Set while the system keychain refuses access (denied or locked): the stored session is
    // kept, and this says why nobody is logged in. Cleared by the next good bootstrap or login.
    const std::optional<QString> &keychainProblem() const { return _keychainProblem; }

    // Checks the stored session; never fails (any problem leads to the login screen, a refused
    // keychain with `keychainProblem` set and nothing removed).
    QCoro::Task<void> bootstrap();
    // True when logged in; on failure `errorMessage` tells why.
    QCoro::Task<bool> login(QString username, QString password);
    QCoro::Task<void> logout();

    static AuthProvider *instance();
    static void setInstance(AuthProvider *provider);

signals:
    void changed();

private:
    QCoro::Task<void> _loadPermissions();

    AuthService _authService;
    EmployeeManagementService _employees;
    AuthStatus _status = AuthStatus::unknown;
    std::optional<AppUser> _user;
    EmployeePermissions _permissions;
    bool _permissionsLoaded = false;
    bool _isLoading = false;
    std::optional<QString> _errorMessage;
    std::optional<QString> _keychainProblem;
};
