#pragma once

#include <QStringList>

#include "B2bBase.h"

#include <QCoro/QCoroTask>
#include <QVariantList>

// A producer's offer, new or existing: the product (new only), wholesale price, minimum quantity,
// region and whether shops see it.
class OfferEditorController : public B2bBase {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool isNew READ isNew NOTIFY opened)
    Q_PROPERTY(QString title READ title NOTIFY opened)
    Q_PROPERTY(QString productName READ productName NOTIFY opened)
    // Each {id, label}: the producer's active products.
    Q_PROPERTY(QVariantList products READ products NOTIFY opened)
    Q_PROPERTY(QStringList productLabels READ productLabels NOTIFY opened)
    Q_PROPERTY(int productIndex MEMBER productIndex_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString price MEMBER price_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString minQty MEMBER minQty_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString region MEMBER region_ NOTIFY fieldsChanged)
    Q_PROPERTY(bool active MEMBER active_ NOTIFY fieldsChanged)

public:
    using B2bBase::B2bBase;

    // An empty map for a new offer. Fails (toast, no `opened`) when the products cannot be read.
    Q_INVOKABLE void open(const QVariantMap &offer);
    QCoro::Task<bool> openAsync(QVariantMap offer);
    Q_INVOKABLE void save();
    QCoro::Task<bool> saveAsync();

    [[nodiscard]] bool isNew() const { return offer_.isEmpty(); }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString productName() const { return offer_.value(QStringLiteral("product_name")).toString(); }
    [[nodiscard]] QVariantList products() const { return products_; }
    [[nodiscard]] QStringList productLabels() const
    {
        QStringList out;
        for (const QVariant &p : products_)
            out << p.toMap().value(QStringLiteral("label")).toString();
        return out;
    }

Q_SIGNALS:
    void opened();
    void fieldsChanged();
    void saved();

private:
    QVariantMap offer_;
    QVariantList products_;
    int productIndex_ = -1;
    QString price_, minQty_, region_;
    bool active_ = true;
    bool busy_ = false;
    QString saveKey_;
};
