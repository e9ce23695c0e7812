/*
 * Serves the visible products to a QML list without storing any of them: a view row is followed
 * through the tab's visible indexes to an item, its stock, and its favourite and selection state.
 * The tab drives the updates, calling resetAll once it has rebuilt the visible list and touch when
 * the look of one product may have changed.
 */
#include "ProductRowsModel.h"

#include "ProductsTabController.h"
#include "core/utils/Fmt.h"

// The tab creates this model in its own initialiser list, before its product lists are
// constructed, so nothing may be read from tab_ here.
ProductRowsModel::ProductRowsModel(ProductsTabController &tab)
    : QAbstractListModel(&tab)
    , tab_(tab)
{
}

int ProductRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(tab_.visible().size());
}

QVariant ProductRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    // A row is looked up in two steps: with visible {0, 3}, row 1 is item 3 of the loaded
    // products.
    const auto &item = tab_.items()[static_cast<size_t>(tab_.visible()[static_cast<size_t>(index.row())])];
    const auto *stock = tab_.stockOf(item.id);
    switch (role) {
    case ProductIdRole:
        return item.id;
    case NameRole:
        return item.name;
    case SubtitleRole: {
        QStringList parts;
        const S s = tab_.strings();
        // Empty parts are dropped before the join, so a product with only a barcode shows no
        // separator.
        for (const QString &part : {item.barcode, item.category, item.unit.isEmpty() ? QString() : s.unit(item.unit),
                                    item.supplier})
            if (!part.isEmpty())
                parts << part;
        return parts.join(QStringLiteral(" · "));
    }
    case PriceRole:
        return Fmt::n(item.price);
    case StockTextRole:
        return stock ? tab_.strings().t(QStringLiteral("stock")) + QStringLiteral(": ") + Fmt::n(stock->qty, 3)
                     : QString();
    case ToneRole:
        return stock ? ProductsTabController::tone(stock->qty, stock->low) : QString();
    case FavoriteRole:
        return tab_.isFavorite(item.id);
    case InactiveRole:
        return !item.active;
    case SelectedRole:
        return tab_.isSelected(item.id);
    case ImageRole:
        return item.image;
    default:
        return {};
    }
}

QHash<int, QByteArray> ProductRowsModel::roleNames() const
{
    return {{ProductIdRole, "productId"}, {NameRole, "name"},         {SubtitleRole, "subtitle"},
            {PriceRole, "price"},         {StockTextRole, "stockText"}, {ToneRole, "tone"},
            {FavoriteRole, "favorite"},   {InactiveRole, "inactive"},  {SelectedRole, "selected"},
            {ImageRole, "image"}};
}

void ProductRowsModel::resetAll()
{
    beginResetModel();
    endResetModel();
}

// A product that is filtered out matches no row and sends nothing. The signal names no roles, so a
// view rereads them all.
void ProductRowsModel::touch(qint64 productId)
{
    const auto &visible = tab_.visible();
    for (size_t row = 0; row < visible.size(); ++row) {
        if (tab_.items()[static_cast<size_t>(visible[row])].id == productId) {
            const QModelIndex at = index(static_cast<int>(row));
            Q_EMIT dataChanged(at, at);
        }
    }
}
