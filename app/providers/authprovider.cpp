/*
 * Keeps the session state that AuthProvider exposes: bootstrap turns a stored session into a
 * logged-in user at start-up, login signs in and reads the current user, and logout clears
 * everything. Both bootstrap and login fetch permissions in a second step through
 * _loadPermissions, which emits changed on its own, so listeners can see a user before
 * permissionsLoaded turns true. Each coroutine keeps a QPointer to the provider and returns after
 * an await if the provider was destroyed. A keychain that refuses access is kept in
 * _keychainProblem instead of being treated as no session.
 */
#include "providers/authprovider.h"

#include "core/errors.h"
#include "services/securestore.h"

#include <QDebug>
#include <QPointer>

namespace {
// A function-local static, so it is built on first use. Being a QPointer, it reads null once the
// registered provider is destroyed, so instance() can return null.
QPointer<AuthProvider> &sharedProvider()
{
    static QPointer<AuthProvider> provider;
    return provider;
}
} // namespace

AuthProvider::AuthProvider(QObject *parent) : QObject(parent) {}

AuthProvider *AuthProvider::instance()
{
    return sharedProvider();
}

void AuthProvider::setInstance(AuthProvider *provider)
{
    sharedProvider() = provider;
}

QCoro::Task<void> AuthProvider::bootstrap()
{
    // After every await, a null self means the provider is gone, and no field may be touched.
    QPointer<AuthProvider> self(this);
    bool hasSession = false;
    std::optional<QString> keychainProblem;
    try {
        hasSession = co_await _authService.hasSession();
    } catch (const SecureStoreError &error) {
        // A refused keychain is not an empty one: the session waits there for the person to
        // unlock it, and the login screen says so.
        if (error.kind() == SecureStoreError::Kind::refused)
            keychainProblem = error.message();
        hasSession = false;
    } catch (const std::exception &) {
        hasSession = false;
    }
    if (!self)
        co_return;
    // This is written even when empty, so a check that works clears an earlier refusal.
    _keychainProblem = keychainProblem;
    if (!hasSession) {
        _status = AuthStatus::unauthenticated;
    } else {
        bool loaded = false;
        try {
            AppUser user = co_await _authService.getCurrentUser();
            if (!self)
                co_return;
            _user = std::move(user);
            qInfo().noquote() << QStringLiteral("[AUTH] Sesión recuperada: usuario %1").arg(_user->id);
            _status = AuthStatus::authenticated;
            loaded = true;
        } catch (const SecureStoreError &error) {
            // Only a refusal while reading the user sets the note. Any other failure leaves the
            // refusal from the first step, if there was one.
            if (error.kind() == SecureStoreError::Kind::refused)
                keychainProblem = error.message();
        } catch (const std::exception &) {
            // Nothing is reported: the login screen is enough.
        }
        if (!self)
            co_return;
        _keychainProblem = keychainProblem;
        if (loaded)
            co_await _loadPermissions();
        else
            _status = AuthStatus::unauthenticated;
        if (!self)
            co_return;
    }
    emit changed();
}

QCoro::Task<bool> AuthProvider::login(QString username, QString password)
{
    QPointer<AuthProvider> self(this);
    // Announced at once so screens can show progress. The previous user's permissions stop
    // counting as loaded.
    _isLoading = true;
    _errorMessage.reset();
    _permissionsLoaded = false;
    emit changed();

    std::optional<QString> failure;
    bool refused = false;
    try {
        co_await _authService.login(username, password);
        AppUser user = co_await _authService.getCurrentUser();
        if (!self)
            co_return false;
        _user = std::move(user);
        // One line per log-in, naming nobody but by id: the account's data stays out of logs.
        qInfo().noquote() << QStringLiteral("[AUTH] Sesión iniciada: usuario %1").arg(_user->id);
        _status = AuthStatus::authenticated;
        _isLoading = false;
        _keychainProblem.reset();
        // Listeners see the user now. Permissions follow with a second changed.
        emit changed();
    } catch (const SecureStoreError &error) {
        failure = displayMessage(error);
        if (error.kind() == SecureStoreError::Kind::refused)
            refused = true;
    } catch (const std::exception &error) {
        failure = displayMessage(error);
    }
    if (!self)
        co_return false;
    // Only a refused keychain updates _keychainProblem here. Other failures leave an earlier note
    // as it was.
    if (refused)
        _keychainProblem = failure;
    if (failure) {
        _errorMessage = failure;
        _status = AuthStatus::unauthenticated;
        _isLoading = false;
        emit changed();
        co_return false;
    }
    // The result is true only after permissions were asked for. A failed permissions fetch still
    // counts as logged in.
    co_await _loadPermissions();
    co_return true;
}

QCoro::Task<void> AuthProvider::_loadPermissions()
{
    QPointer<AuthProvider> self(this);
    EmployeePermissions permissions;
    try {
        permissions = co_await _employees.getMyPermissions();
    } catch (const std::exception &) {
        // A failed fetch gives default-constructed permissions but still marks them loaded, so
        // screens stop waiting.
        permissions = EmployeePermissions{};
    }
    if (!self)
        co_return;
    _permissions = permissions;
    _permissionsLoaded = true;
    emit changed();
}

QCoro::Task<void> AuthProvider::logout()
{
    QPointer<AuthProvider> self(this);
    try {
        co_await _authService.logout();
    } catch (const std::exception &) {
        // The session ends on screen even if the store could not be cleared.
        qDebug().noquote() << "[AUTH] No se pudo borrar la sesión guardada";
    }
    if (!self)
        co_return;
    // _errorMessage and _keychainProblem are left as they were.
    _user.reset();
    _permissions = EmployeePermissions{};
    _permissionsLoaded = false;
    _status = AuthStatus::unauthenticated;
    emit changed();
}
