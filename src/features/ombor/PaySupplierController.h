#pragma once

#include "OmborBase.h"

#include <QVariantMap>

// Money paid to a supplier, from the cash drawer or not.
class PaySupplierController : public OmborBase {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString title READ title NOTIFY opened)
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY opened)
    Q_PROPERTY(QString amount MEMBER amount_ NOTIFY fieldsChanged)
    Q_PROPERTY(bool fromCash MEMBER fromCash_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString note MEMBER note_ NOTIFY fieldsChanged)

public:
    using OmborBase::OmborBase;

    Q_INVOKABLE void open(const QVariantMap &supplier);
    Q_INVOKABLE void pay();
    QCoro::Task<bool> payAsync();

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString balanceText() const;

Q_SIGNALS:
    void opened();
    void fieldsChanged();
    void paid();

private:
    // One key per opening of the dialog: a retry after a lost answer is not a second creation.
    QString saveKey_;
    QVariantMap supplier_;
    QString amount_, note_;
    bool fromCash_ = true;
    bool busy_ = false;
};
