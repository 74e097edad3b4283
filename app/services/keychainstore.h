#pragma once

#include "services/securestore.h"

// The protected store of the platform through QtKeychain (Credential Manager on
// Windows, Secret Service on Linux), under the service name "duzorodo".
class KeychainStore : public SecureStore
{
public:
    explicit KeychainStore(QString service = QStringLiteral("duzorodo"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    QCoro::Task<void> removeAll() override;

    // Every key the application writes; the platform store cannot list its entries.
    static const QStringList &knownKeys();

private:
    QString _service;
};
