/*
 * Holds the fields of the store dialog between open(), which fills them, and save(), which sends
 * them; opened() follows a newly loaded record and saved() a successful save.
 */
#pragma once

#include "SettingsBase.h"

#include <QVariantMap>

// The store dialog: a new store or the edit of one.
class StoreEditorController : public SettingsBase {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool isNew READ isNew NOTIFY opened)
    Q_PROPERTY(QString name MEMBER name_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString address MEMBER address_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString phone MEMBER phone_ NOTIFY fieldsChanged)
    Q_PROPERTY(bool active MEMBER active_ NOTIFY fieldsChanged)

public:
    using SettingsBase::SettingsBase;

    Q_INVOKABLE void open(const QVariantMap &store);
    Q_INVOKABLE void save();
    QCoro::Task<bool> saveAsync();
    [[nodiscard]] bool isNew() const { return store_.isEmpty(); }

Q_SIGNALS:
    void opened();
    void fieldsChanged();
    void saved();

private:
    // The record given to open(); an empty map means a new store, which is what isNew tests.
    QVariantMap store_;
    QString name_, address_, phone_;
    bool active_ = true;
    bool busy_ = false;
};
