#pragma once

#include "SettingsBase.h"

#include <QVariantList>

// The new-employee dialog: account, names, role and the stores the employee works in.
class NewEmployeeController : public SettingsBase {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString username MEMBER username_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString password MEMBER password_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString firstName MEMBER firstName_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString lastName MEMBER lastName_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString phone MEMBER phone_ NOTIFY fieldsChanged)
    // Each {value, label}; an owner may also hire managers.
    Q_PROPERTY(QVariantList roles READ roles NOTIFY servicesChanged)
    Q_PROPERTY(QString role MEMBER role_ NOTIFY fieldsChanged)
    // Each {id, name, selected}.
    Q_PROPERTY(QVariantList storeChips READ storeChips NOTIFY fieldsChanged)

public:
    using SettingsBase::SettingsBase;

    Q_INVOKABLE void open();
    Q_INVOKABLE void toggleStore(qint64 id);
    Q_INVOKABLE void save();
    QCoro::Task<bool> saveAsync();

    [[nodiscard]] QStringList roleCodes() const;
    [[nodiscard]] QVariantList roles() const;
    [[nodiscard]] QVariantList storeChips() const;

Q_SIGNALS:
    void fieldsChanged();
    void saved();

private:
    QString username_, password_, firstName_, lastName_, phone_;
    QString role_ = QStringLiteral("KASSIR");
    QList<qint64> selected_;
    bool busy_ = false;
};
