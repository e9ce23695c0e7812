#pragma once

#include "OmborBase.h"

#include <QVariantMap>

// A correction of one product's stock in the selected store: plus or minus, or a return of
// goods to the supplier (always minus).
class AdjustDialogController : public OmborBase {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool supplierReturn READ supplierReturn NOTIFY opened)
    Q_PROPERTY(QString productName READ productName NOTIFY opened)
    // The "−" segment is chosen (adjustment mode only).
    Q_PROPERTY(bool minus MEMBER minus_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString qty MEMBER qty_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString reason MEMBER reason_ NOTIFY fieldsChanged)

public:
    using OmborBase::OmborBase;

    // False, and nothing opens, when no store is selected.
    Q_INVOKABLE bool open(const QVariantMap &product, bool supplierReturn);
    Q_INVOKABLE void save();
    QCoro::Task<bool> saveAsync();

    // The body as it is sent.
    [[nodiscard]] Json body() const;
    [[nodiscard]] bool supplierReturn() const { return supplierReturn_; }
    [[nodiscard]] QString productName() const { return product_.value(QStringLiteral("name")).toString(); }

Q_SIGNALS:
    void opened();
    void fieldsChanged();
    void done();

private:
    // One key per opening of the dialog: a retry after a lost answer is not a second creation.
    QString saveKey_;
    QVariantMap product_;
    bool supplierReturn_ = false;
    bool minus_ = false;
    QString qty_, reason_;
    bool busy_ = false;
};
