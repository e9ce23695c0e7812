#pragma once

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

class ProductsTabController;

// The visible rows of the products tab, as the list draws them.
class ProductRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Roles {
        ProductIdRole = Qt::UserRole + 1,
        NameRole,
        SubtitleRole,
        PriceRole,
        // "" without a stock record in the store.
        StockTextRole,
        ToneRole,
        FavoriteRole,
        InactiveRole,
        SelectedRole,
        ImageRole,
    };

    explicit ProductRowsModel(ProductsTabController &tab);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    void resetAll();
    // Redraws the rows of these products where they are visible.
    void touch(qint64 productId);

private:
    ProductsTabController &tab_;
};
