#pragma once

#include "core/api/ApiException.h"
#include "core/update/ReleaseInfo.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <optional>

class ApiClient;
class UrlLauncher;

// Asks the server which version is current and which is the oldest still supported, and
// offers the download.
class UpdateService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created once by the application root")

    Q_PROPERTY(QString current READ current NOTIFY changed)
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(bool required READ required NOTIFY changed)
    Q_PROPERTY(QString latest READ latest NOTIFY changed)
    Q_PROPERTY(QString minSupported READ minSupported NOTIFY changed)
    Q_PROPERTY(QString notes READ notes NOTIFY changed)
    Q_PROPERTY(bool hasUrl READ hasUrl NOTIFY changed)
    Q_PROPERTY(bool hasStoreUrl READ hasStoreUrl NOTIFY changed)
    // The last check's failure as the user reads it, in the request language; "" after a success.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    static constexpr qint64 recheckAfterMs = 6LL * 60 * 60 * 1000;

    UpdateService(ApiClient &api, QString platform, UrlLauncher *launcher, QObject *parent = nullptr);

    // Negative, zero or positive as a is lower than, equal to or higher than b, by the first
    // three runs of digits of each.
    [[nodiscard]] static int compareVersions(const QString &a, const QString &b);

    QCoro::Task<> check(bool force = false);
    Q_INVOKABLE void install();
    // For QML: a forced check, not awaited.
    Q_INVOKABLE void recheck();

    void setCurrent(QString version);
    [[nodiscard]] QString current() const { return current_; }
    [[nodiscard]] const QString &platform() const { return platform_; }
    [[nodiscard]] const std::optional<ReleaseInfo> &info() const { return info_; }
    [[nodiscard]] const QDateTime &checkedAt() const { return checkedAt_; }
    [[nodiscard]] const std::optional<ApiException> &error() const { return error_; }

    [[nodiscard]] bool available() const { return info_ && info_->available; }
    [[nodiscard]] bool required() const { return info_ && info_->required; }
    [[nodiscard]] QString latest() const { return info_ ? info_->latest.value_or(QString()) : QString(); }
    [[nodiscard]] QString minSupported() const { return info_ ? info_->minSupported.value_or(QString()) : QString(); }
    [[nodiscard]] QString notes() const { return info_ ? info_->notes : QString(); }
    [[nodiscard]] bool hasUrl() const { return info_ && !info_->url.isEmpty(); }
    [[nodiscard]] bool hasStoreUrl() const { return info_ && !info_->storeUrl.isEmpty(); }
    [[nodiscard]] QString errorText() const;

Q_SIGNALS:
    void changed();

private:
    ApiClient &api_;
    QString platform_;
    UrlLauncher *launcher_;
    QString current_ = QStringLiteral("1.0.0");
    std::optional<ReleaseInfo> info_;
    QDateTime checkedAt_;
    std::optional<ApiException> error_;
};
