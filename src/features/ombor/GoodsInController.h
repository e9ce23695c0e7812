#pragma once

#include "OmborBase.h"

#include <QVariantList>
#include <QVariantMap>

#include "core/db/AppDb.h"

// The goods-in dialog: a quantity of one product at a unit cost, optionally from a supplier who
// is paid now all, part or nothing. Online it is posted at once; offline it goes into the outbox
// and raises the local stock so that the till sees the goods.
class GoodsInController : public OmborBase {
    Q_OBJECT
    QML_ELEMENT

    // The local database whose stock the offline path raises.
    Q_PROPERTY(AppDb *db READ db WRITE setDb NOTIFY servicesChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY opened)
    Q_PROPERTY(QString qty MEMBER qty_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString unitCost MEMBER unitCost_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString sellPrice MEMBER sellPrice_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString paidNow MEMBER paidNow_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString note MEMBER note_ NOTIFY fieldsChanged)
    Q_PROPERTY(bool fromCash MEMBER fromCash_ NOTIFY fieldsChanged)
    // Index into `supplierChoices`: 0 is no supplier.
    Q_PROPERTY(int supplierIndex MEMBER supplierIndex_ NOTIFY fieldsChanged)
    // {value (id or 0), label}: no supplier first, then the active suppliers.
    Q_PROPERTY(QVariantList supplierChoices READ supplierChoices NOTIFY opened)
    Q_PROPERTY(bool withSupplier READ withSupplier NOTIFY fieldsChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY fieldsChanged)
    Q_PROPERTY(QString paymentLine READ paymentLine NOTIFY fieldsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit GoodsInController(QObject *parent = nullptr);

    // False, with the toast `noStores`, when no store is selected; `opened` follows otherwise.
    Q_INVOKABLE bool open(const QVariantMap &product, const QVariant &stock);
    QCoro::Task<bool> openAsync(QVariantMap product, QVariant stock);
    Q_INVOKABLE void submit();
    QCoro::Task<bool> submitAsync();

    [[nodiscard]] AppDb *db() const { return db_; }
    void setDb(AppDb *db);
    [[nodiscard]] QString heading() const;
    [[nodiscard]] QVariantList supplierChoices() const;
    [[nodiscard]] bool withSupplier() const { return supplierIndex_ > 0 && supplierIndex_ <= suppliers_.size(); }
    [[nodiscard]] QString summary() const;
    [[nodiscard]] QString paymentLine() const;
    [[nodiscard]] bool busy() const { return busy_; }
    // The body as it is sent or queued.
    [[nodiscard]] Json body() const;

Q_SIGNALS:
    void opened();
    void fieldsChanged();
    void busyChanged();
    // After a successful goods in: the caller reloads.
    void done();

private:
    // One key per opening of the dialog: a retry after a lost answer is not a second creation.
    QString saveKey_;
    QPointer<AppDb> db_;
    QVariantMap product_;
    QVariantMap stock_;
    QVariantList suppliers_;
    QString qty_, unitCost_, sellPrice_, paidNow_, note_;
    bool fromCash_ = true;
    int supplierIndex_ = 0;
    bool busy_ = false;
};
