#pragma once

#include "OmborBase.h"

#include <QVariantMap>

// The supplier editor: a new supplier or the edit of one.
class SupplierEditorController : public OmborBase {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool isNew READ isNew NOTIFY opened)
    Q_PROPERTY(QString name MEMBER name_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString category MEMBER category_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString phone MEMBER phone_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString address MEMBER address_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString note MEMBER note_ NOTIFY fieldsChanged)

public:
    using OmborBase::OmborBase;

    Q_INVOKABLE void open(const QVariantMap &supplier);
    Q_INVOKABLE void save();
    QCoro::Task<bool> saveAsync();
    [[nodiscard]] bool isNew() const { return supplier_.isEmpty(); }

Q_SIGNALS:
    void opened();
    void fieldsChanged();
    void saved();

private:
    // One key per opening of the dialog: a retry after a lost answer is not a second creation.
    QString saveKey_;
    QVariantMap supplier_;
    QString name_, category_, phone_, address_, note_;
    bool busy_ = false;
};
