#pragma once

#include "SettingsBase.h"

#include <QVariantList>

// The employees tab: accounts with their roles and stores, their PINs, and deactivation.
class EmployeesTabController : public SettingsBase {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    // Each {id, username, letterName, roleLabel, roleTone, names, storesLine, canDeactivate}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY stateChanged)

public:
    using SettingsBase::SettingsBase;

    Q_INVOKABLE void load();
    QCoro::Task<> loadAsync();
    Q_INVOKABLE QString deactivateQuestion(const QString &username) const;
    Q_INVOKABLE void deactivate(qint64 id, const QString &username);
    QCoro::Task<bool> deactivateAsync(qint64 id, QString username);
    // `remove`: the PIN goes; otherwise the field's text, which must be 4 to 6 digits.
    Q_INVOKABLE void setPin(qint64 id, const QString &username, const QString &pin, bool remove);
    QCoro::Task<bool> setPinAsync(qint64 id, QString username, QString pin, bool remove);

    [[nodiscard]] bool loading() const { return loading_; }
    [[nodiscard]] QString error() const { return error_; }
    [[nodiscard]] QVariantList rows() const { return rows_; }

    [[nodiscard]] static QString roleTone(const QString &role);

Q_SIGNALS:
    void stateChanged();
    void loaded();

private:
    void build();

    bool loading_ = true;
    QString error_;
    QVariantList employees_;
    QVariantList rows_;
    quint64 generation_ = 0;
};
