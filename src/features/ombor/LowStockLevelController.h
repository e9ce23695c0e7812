/*
 * Declares the controller that holds one row's id and its level as editable text between opening
 * and saving.
 */
#pragma once

#include "OmborBase.h"

#include <QVariantMap>

// The low-stock level of one stock row.
class LowStockLevelController : public OmborBase {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString level MEMBER level_ NOTIFY fieldsChanged)

public:
    using OmborBase::OmborBase;

    Q_INVOKABLE void open(const QVariantMap &stockRow);
    Q_INVOKABLE void save();
    QCoro::Task<bool> saveAsync();

Q_SIGNALS:
    void fieldsChanged();
    void saved();

private:
    // Set by open(); it forms the address that saveAsync() patches.
    qint64 stockId_ = 0;
    QString level_;
};
