#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <vector>

#include "core/cart/CartProvider.h"

// The till's product tiles. "search" shows what the cart model's search and favourites
// filter let through (at most 200); "all" shows every loaded product in name order. Rows are
// indices into the cart model's product list, so a filter costs no copies.
class ProductGridModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(CartProvider *cart READ cart WRITE setCart NOTIFY cartChanged)
    Q_PROPERTY(bool showAll READ showAll WRITE setShowAll NOTIFY showAllChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        ProductIdRole = Qt::UserRole + 1,
        NameRole,
        PriceRole,
        HasStockRole,
        StockLeftRole,
        FavoriteRole,
        ImageRole,
    };

    explicit ProductGridModel(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] CartProvider *cart() const { return cart_; }
    void setCart(CartProvider *cart);
    [[nodiscard]] bool showAll() const { return showAll_; }
    void setShowAll(bool showAll);

    // Index into the cart model's products of the row, or -1.
    Q_INVOKABLE [[nodiscard]] int productIndex(int row) const;
    // A tile's picture as a data URL: the Base64 text after the last "," of the stored text,
    // so that a data URL and bare Base64 both work; "" when there is none.
    [[nodiscard]] static QString imageUrl(const QString &imageData);

Q_SIGNALS:
    void cartChanged();
    void showAllChanged();
    void countChanged();

private:
    // Every row anew: the product list itself was replaced.
    void rebuild();
    // The filter changed over the same products.
    void refilter();
    void refreshFigures();

    QPointer<CartProvider> cart_;
    bool showAll_ = false;
    std::vector<int> rows_;
    // What the rows were computed from, so that a cart change only repaints figures.
    QString lastQuery_;
    bool lastFavOnly_ = false;
    QList<int> lastFavorites_;
};
