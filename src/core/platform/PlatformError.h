#pragma once

#include <QString>
#include <stdexcept>

// A platform facility (preferences, secure store, files) refused an operation.
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    [[nodiscard]] const QString &message() const { return message_; }

private:
    QString message_;
};
