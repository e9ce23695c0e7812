#pragma once

#include "OmborBase.h"

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// The product editor: a new product (with, for a shop, its first goods in) or an existing one.
// The fields are the dialog's texts; `save` checks them after the dialog has closed.
class ProductEditorController : public OmborBase {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool isNew READ isNew NOTIFY opened)
    // A new product of a shop: the cost, quantity and paid-now fields are shown.
    Q_PROPERTY(bool withGoodsIn READ withGoodsIn NOTIFY opened)
    Q_PROPERTY(QString name MEMBER name_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString barcode MEMBER barcode_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString category MEMBER category_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString unit MEMBER unit_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString sellPrice MEMBER sellPrice_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString supplier MEMBER supplier_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString unitCost MEMBER unitCost_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString qtyIn MEMBER qtyIn_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString paidNow MEMBER paidNow_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY fieldsChanged)
    // Up to five names of the loaded suppliers that contain the supplier text.
    Q_PROPERTY(QStringList suggestions READ suggestions NOTIFY fieldsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit ProductEditorController(QObject *parent = nullptr);

    // Loads the suppliers (a failure leaves none) and fills the fields; `opened` follows.
    Q_INVOKABLE void open(const QVariantMap &product);
    QCoro::Task<> openAsync(QVariantMap product);
    // Checks and saves; `saved` after a success, one toast in every case.
    Q_INVOKABLE void save();
    QCoro::Task<bool> saveAsync();

    [[nodiscard]] bool isNew() const { return product_.isEmpty(); }
    [[nodiscard]] bool withGoodsIn() const { return isNew() && !producer(); }
    [[nodiscard]] QString summary() const;
    [[nodiscard]] QStringList suggestions() const;
    [[nodiscard]] bool busy() const { return busy_; }
    // The loaded suppliers, as {"id", "name"}.
    [[nodiscard]] const QVariantList &suppliers() const { return suppliers_; }

Q_SIGNALS:
    void opened();
    void fieldsChanged();
    void busyChanged();
    void saved();

private:
    // One key per opening of the dialog: a retry after a lost answer is not a second creation.
    QString saveKey_;
    QString goodsInKey_;
    QVariantMap product_;
    QVariantList suppliers_;
    QString name_, barcode_, category_, unit_ = QStringLiteral("DONA"), sellPrice_, supplier_, unitCost_, qtyIn_,
        paidNow_;
    bool busy_ = false;
};
