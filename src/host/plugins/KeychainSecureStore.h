#pragma once

#include "core/platform/SecureStore.h"

#include <QHash>

// The token in the system keychain. Where no keychain service answers, secrets live in memory
// for this run only: never in a file in the clear.
class KeychainSecureStore : public SecureStore {
public:
    explicit KeychainSecureStore(QString service = QStringLiteral("Zarivo"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    [[nodiscard]] bool persistent() const override { return !memoryOnly_; }

    [[nodiscard]] bool usingMemory() const { return memoryOnly_; }

private:
    void fallBack(const QString &why);

    QString service_;
    bool memoryOnly_ = false;
    QHash<QString, QString> memory_;
};
