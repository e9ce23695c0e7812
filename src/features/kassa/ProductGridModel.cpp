#include "ProductGridModel.h"

#include "core/cart/CartProvider.h"
#include "core/settings/SettingsController.h"

ProductGridModel::ProductGridModel(QObject *parent) : QAbstractListModel(parent) {}

int ProductGridModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !cart_)
        return 0;
    return showAll_ ? cart_->productCount() : int(rows_.size());
}

int ProductGridModel::productIndex(int row) const
{
    if (!cart_ || row < 0 || row >= rowCount())
        return -1;
    return showAll_ ? row : rows_[size_t(row)];
}

QString ProductGridModel::imageUrl(const QString &imageData)
{
    if (imageData.isEmpty())
        return {};
    return QStringLiteral("data:image;base64,") + imageData.mid(imageData.lastIndexOf(u',') + 1);
}

QVariant ProductGridModel::data(const QModelIndex &index, int role) const
{
    const int at = productIndex(index.row());
    if (at < 0)
        return {};
    const ProductTable &products = cart_->products();
    const auto row = size_t(at);
    const qint64 id = products.id(row);
    switch (role) {
    case ProductIdRole:
        return id;
    case NameRole:
        return products.name(row);
    case PriceRole:
        return products.sellPrice(row);
    case HasStockRole:
        return cart_->stocks().contains(id);
    case StockLeftRole:
        return cart_->stockLeft(id).value_or(0.0);
    case FavoriteRole:
        return cart_->isFavorite(id);
    case ImageRole:
        return imageUrl(products.imageData(row));
    default:
        return {};
    }
}

QHash<int, QByteArray> ProductGridModel::roleNames() const
{
    return {{ProductIdRole, "productId"}, {NameRole, "name"},          {PriceRole, "price"},
            {HasStockRole, "hasStock"},   {StockLeftRole, "stockLeft"}, {FavoriteRole, "favorite"},
            {ImageRole, "image"}};
}

void ProductGridModel::setCart(CartProvider *cart)
{
    if (cart_ == cart)
        return;
    if (cart_)
        disconnect(cart_, nullptr, this, nullptr);
    cart_ = cart;
    if (cart_) {
        connect(cart_, &CartProvider::productsChanged, this, &ProductGridModel::rebuild);
        connect(cart_, &CartProvider::changed, this, &ProductGridModel::refreshFigures);
    }
    rebuild();
    Q_EMIT cartChanged();
}

void ProductGridModel::setShowAll(bool showAll)
{
    if (showAll_ == showAll)
        return;
    showAll_ = showAll;
    rebuild();
    Q_EMIT showAllChanged();
}

void ProductGridModel::rebuild()
{
    beginResetModel();
    rows_.clear();
    if (cart_) {
        lastQuery_ = cart_->query();
        lastFavOnly_ = cart_->favOnly();
        lastFavorites_ = cart_->settings().favorites();
        if (!showAll_)
            rows_ = cart_->visibleIndices();
    }
    endResetModel();
    Q_EMIT countChanged();
}

void ProductGridModel::refilter()
{
    lastQuery_ = cart_->query();
    lastFavOnly_ = cart_->favOnly();
    lastFavorites_ = cart_->settings().favorites();
    std::vector<int> next = cart_->visibleIndices();
    // Rows keep their place and so their tiles: the tail is added or removed, and the rows that
    // now show another product are repainted. A reset would make every tile anew at each key.
    const size_t before = rows_.size();
    const size_t kept = std::min(before, next.size());
    if (next.size() < rows_.size()) {
        beginRemoveRows({}, int(next.size()), int(rows_.size()) - 1);
        rows_.resize(next.size());
        endRemoveRows();
    } else if (next.size() > rows_.size()) {
        beginInsertRows({}, int(rows_.size()), int(next.size()) - 1);
        rows_.insert(rows_.end(), next.begin() + qsizetype(rows_.size()), next.end());
        endInsertRows();
    }
    size_t first = 0;
    while (first < kept && rows_[first] == next[first])
        ++first;
    size_t last = kept;
    while (last > first && rows_[last - 1] == next[last - 1])
        --last;
    rows_.swap(next);
    if (first < last)
        Q_EMIT dataChanged(index(int(first)), index(int(last) - 1));
    if (rows_.size() != before)
        Q_EMIT countChanged();
}

void ProductGridModel::refreshFigures()
{
    if (!cart_)
        return;
    // A new filter means new rows; otherwise only stock figures and stars may have moved.
    const QList<int> favorites = cart_->settings().favorites();
    if (!showAll_ && (cart_->query() != lastQuery_ || cart_->favOnly() != lastFavOnly_ || favorites != lastFavorites_)) {
        refilter();
        return;
    }
    lastFavorites_ = favorites;
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {StockLeftRole, FavoriteRole});
}
