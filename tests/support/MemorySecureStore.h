#pragma once

#include "core/platform/SecureStore.h"

#include <QHash>

// Stands in for the system keychain, which this machine does not run.
class MemorySecureStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (values.contains(key))
            co_return values.value(key);
        co_return std::nullopt;
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        values.remove(key);
        co_return;
    }

    [[nodiscard]] bool persistent() const override { return keeps; }

    QHash<QString, QString> values;
    // False stands for a machine without a keychain service.
    bool keeps = true;
};
