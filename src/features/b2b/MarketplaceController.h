#pragma once

#include <QStringList>

#include "B2bBase.h"
#include "B2bCart.h"

#include <QCoro/QCoroTask>
#include <QVariantList>
#include <memory>

// The shop's marketplace: the producers' offers with a search and a producer filter, and the
// wholesale cart of one producer that becomes an order.
class MarketplaceController : public B2bBase {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY filterChanged)
    // 0 for every producer.
    Q_PROPERTY(qint64 producerFilter READ producerFilter WRITE setProducerFilter NOTIFY filterChanged)
    // Each {id, name}, in the order the producers first appear in the offers.
    Q_PROPERTY(QVariantList producers READ producers NOTIFY stateChanged)
    // The filter's choices: "all", then the producers' names; the filter's place among them.
    Q_PROPERTY(QStringList producerChoices READ producerChoices NOTIFY stateChanged)
    Q_PROPERTY(int producerFilterIndex READ producerFilterIndex NOTIFY filterChanged)
    // The offers shown, each {title, subtitle, priceText, record}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY filterChanged)
    // Each {name, line} of the cart.
    Q_PROPERTY(QVariantList cartLines READ cartLines NOTIFY cartChanged)
    Q_PROPERTY(int cartCount READ cartCount NOTIFY cartChanged)
    Q_PROPERTY(QString cartHeading READ cartHeading NOTIFY cartChanged)
    Q_PROPERTY(QString cartTotalText READ cartTotalText NOTIFY cartChanged)

public:
    using B2bBase::B2bBase;

    Q_INVOKABLE void load();
    QCoro::Task<> loadAsync();
    // The quantity as typed; answers whether a line was added.
    Q_INVOKABLE bool add(const QVariantMap &offer, const QString &qty);
    Q_INVOKABLE void removeLine(int index);
    Q_INVOKABLE void clearCart();
    Q_INVOKABLE void createOrder(qint64 storeId, const QString &note);
    // The same for the store at that place of the signed-in user's stores; out of range does nothing.
    Q_INVOKABLE void createOrderAt(int storeIndex, const QString &note);
    // The user's stores to deliver to, and the place of the current one (0 without one).
    Q_INVOKABLE QStringList storeNames() const;
    Q_INVOKABLE int currentStoreIndex() const;
    // 0 for all, else the producer at index - 1.
    Q_INVOKABLE void chooseProducerAt(int index);
    QCoro::Task<bool> createOrderAsync(qint64 storeId, QString note);
    // The quantity the dialog starts with: the minimum, without decimals.
    Q_INVOKABLE [[nodiscard]] static QString startQty(const QVariantMap &offer);
    Q_INVOKABLE [[nodiscard]] QString orderTitle();

    [[nodiscard]] bool loading() const { return loading_; }
    [[nodiscard]] QString error() const { return error_; }
    [[nodiscard]] QString search() const { return search_; }
    void setSearch(const QString &text);
    [[nodiscard]] qint64 producerFilter() const { return producerFilter_; }
    void setProducerFilter(qint64 id);
    [[nodiscard]] QVariantList producers() const { return producers_; }
    [[nodiscard]] QStringList producerChoices() const;
    [[nodiscard]] int producerFilterIndex() const;
    [[nodiscard]] QVariantList rows() const;
    [[nodiscard]] QVariantList cartLines();
    [[nodiscard]] int cartCount();
    [[nodiscard]] QString cartHeading();
    [[nodiscard]] QString cartTotalText();
    // Made once, from the preferences the authentication service holds.
    [[nodiscard]] B2bCart *cart();

Q_SIGNALS:
    void stateChanged();
    void filterChanged();
    void cartChanged();
    void loaded();
    // The order the server made from the cart, to be shown.
    void orderCreated(const QVariantMap &order);

private:
    bool loading_ = true;
    bool busy_ = false;
    QString error_;
    QString search_;
    qint64 producerFilter_ = 0;
    QVariantList offers_;
    QVariantList producers_;
    std::unique_ptr<B2bCart> cart_;
    quint64 generation_ = 0;
};
