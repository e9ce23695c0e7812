#pragma once

#include "B2bBase.h"

#include <QCoro/QCoroTask>
#include <QVariantList>

// The shop's restock tab: the products at or below their low-stock level with the offers that match
// them, one pick per product (the cheapest offer) to order at once, split per producer by the server.
class RestockController : public B2bBase {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(bool hasStore READ hasStore NOTIFY servicesChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY servicesChanged)
    // Each {name, pillText, pillTone, offers: [{text, record}], record}.
    Q_PROPERTY(QVariantList suggestions READ suggestions NOTIFY stateChanged)
    // Each {name, line, qtyText, selected}.
    Q_PROPERTY(QVariantList picks READ picks NOTIFY picksChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY picksChanged)

public:
    using B2bBase::B2bBase;

    Q_INVOKABLE void load();
    QCoro::Task<> loadAsync();
    Q_INVOKABLE void setPickSelected(int index, bool selected);
    // The typed number, raised to the offer's minimum.
    Q_INVOKABLE void setPickQty(int index, const QString &text);
    Q_INVOKABLE void createOrders();
    QCoro::Task<bool> createOrdersAsync();
    // One offer of a suggestion into the marketplace's cart.
    Q_INVOKABLE bool addToCart(int suggestion, int offer);

    // What to order of an offer: enough to reach twice the low-stock level, never below its minimum.
    [[nodiscard]] static double wantedQty(double minQty, double lowStock, double qty);

    [[nodiscard]] bool loading() const { return loading_; }
    [[nodiscard]] QString error() const { return error_; }
    [[nodiscard]] bool hasStore() const { return storeId().has_value(); }
    [[nodiscard]] QString heading() const;
    [[nodiscard]] QVariantList suggestions() const { return suggestions_; }
    [[nodiscard]] QVariantList picks() const;
    [[nodiscard]] QString totalText() const;

Q_SIGNALS:
    void stateChanged();
    void picksChanged();
    void loaded();
    void ordersCreated(const QVariantList &orders);

private:
    struct Pick {
        QVariantMap suggestion;
        QVariantMap offer;
        double qty = 0;
        bool selected = true;
    };

    bool loading_ = true;
    bool busy_ = false;
    QString error_;
    QVariantList raw_;
    QVariantList suggestions_;
    QList<Pick> picks_;
    quint64 generation_ = 0;
};
