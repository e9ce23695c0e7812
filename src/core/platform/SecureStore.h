#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

// The platform's secret store (keychain). Holds the server token and nothing else.
class SecureStore {
public:
    virtual ~SecureStore() = default;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
    // False when what is written lasts only as long as the process (no keychain service answers, as on a
    // kiosk till without a desktop session).
    [[nodiscard]] virtual bool persistent() const { return true; }
};
