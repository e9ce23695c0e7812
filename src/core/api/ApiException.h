#pragma once

#include <QString>
#include <exception>
#include <string>

// The one failure of server calls: an HTTP error answer, or a server that could not be reached.
class ApiException : public std::exception {
public:
    // The message of network failures; screens show the `offline` string instead.
    static inline const QString networkMarker = QStringLiteral("__network__");

    ApiException(QString message, int status, bool network);

    // A failure to exchange the request at all.
    [[nodiscard]] static ApiException networkFailure();

    [[nodiscard]] const QString &message() const { return message_; }
    // The HTTP status; 0 for network failures.
    [[nodiscard]] int status() const { return status_; }
    [[nodiscard]] bool network() const { return network_; }

    [[nodiscard]] const char *what() const noexcept override { return what_.c_str(); }

private:
    QString message_;
    int status_;
    bool network_;
    std::string what_;
};
