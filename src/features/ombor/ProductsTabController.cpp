/*
 * Loads the products and the stock of the selected store, keeps them in memory and derives the
 * visible rows from them by filtering. A load replaces products_, byId_ and stocks_ together, then
 * refilter rebuilds visible_ as indexes into products_ and resets the row model. Selection and
 * favourites are held by product id, so they survive both a reload and a change of filter. Network
 * work runs in coroutines that check after an await that the controller still exists, and a
 * generation counter lets the newest load win.
 */
#include "ProductsTabController.h"

#include "ProductRowsModel.h"
#include "core/utils/Fmt.h"
#include "core/utils/JsonFields.h"
#include "shared/ui/ErrorText.h"
#include "shared/ui/JsonVariant.h"
#include "shared/ui/SaveAndOpen.h"
#include "shared/ui/Toaster.h"

#include <QCoroTask>
#include <QSet>
#include <algorithm>

namespace {

// Reads a number the server may send as a JSON number or as text: 12.5 and "12.5" both take a path
// to a double. A missing key, null or another type gives 0, so one odd field does not fail the
// load.
double number(const nlohmann::ordered_json &j, const char *key)
{
    const auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return 0;
    if (it->is_number())
        return it->get<double>();
    if (it->is_string())
        return Fmt::toDouble(QString::fromStdString(it->get<std::string>()));
    return 0;
}

} // namespace

ProductsTabController::ProductsTabController(QObject *parent)
    : OmborBase(parent)
    , rows_(new ProductRowsModel(*this))
{
    // Favourites are the till's setting; a change there redraws the stars and the favourites filter.
    connect(this, &OmborBase::servicesChanged, this, [this] {
        // The old connection is dropped first, because servicesChanged can come again with the
        // same settings object and the handler would then run twice for one change.
        if (SettingsController *s = settings()) {
            disconnect(s, nullptr, this, nullptr);
            connect(s, &SettingsController::changed, this, [this] {
                // With the favourites filter on, a change can add or remove rows, so the list is
                // rebuilt. Otherwise only the stars differ and a redraw keeps the rows. The row
                // count check avoids an index of -1 on an empty list.
                if (favoritesOnly_)
                    refilter();
                else if (rows_->rowCount() > 0)
                    Q_EMIT rows_->dataChanged(rows_->index(0), rows_->index(rows_->rowCount() - 1));
            });
        }
    });
}

ProductsTabController::~ProductsTabController() = default;

QAbstractListModel *ProductsTabController::rows() const
{
    return rows_;
}

QVariantList ProductsTabController::labelSizes()
{
    QVariantList out;
    // The labels hold a middle dot outside ASCII and are read as UTF-8, while the values are plain
    // ASCII keys sent to the server as the size.
    for (const auto &[value, label] : {std::pair{"A4-40", "A4 · 40"}, {"A4-24", "A4 · 24"}, {"A4-65", "A4 · 65"},
                                       {"58mm", "58 mm"}})
        out << QVariantMap{{QStringLiteral("value"), QString::fromLatin1(value)},
                           {QStringLiteral("label"), QString::fromUtf8(label)}};
    return out;
}

// The test for nothing left comes first, so a zero or negative quantity is "hard" whatever the
// level is. With a level of 5, a quantity of 5 is "medium" and 5.5 is "easy".
QString ProductsTabController::tone(double qty, double low)
{
    if (qty <= 0)
        return QStringLiteral("hard");
    if (qty <= low)
        return QStringLiteral("medium");
    return QStringLiteral("easy");
}

void ProductsTabController::load()
{
    QCoro::connect(loadAsync(), this, [] {});
}

QCoro::Task<> ProductsTabController::loadAsync()
{
    QPointer<ProductsTabController> self(this);
    QPointer<ApiClient> api = this->api();
    // Each load takes its own number, which is compared with the member again once the answers are
    // in.
    const quint64 generation = ++generation_;
    loading_ = true;
    error_.clear();
    Q_EMIT stateChanged();
    const auto store = storeId();
    std::exception_ptr failure;
    Json products, stocks;
    try {
        if (!api)
            throw std::runtime_error("no server");
        // Both reads run at once.
        ApiQuery productsQuery;
        productsQuery.append({QStringLiteral("page_size"), pageSize});
        auto productsTask = api->all(QStringLiteral("/products/"), productsQuery);
        // Without a store there is no stock read; stocks stays null, the array test below fails
        // and stocks_ ends up empty.
        if (store) {
            ApiQuery stocksQuery;
            stocksQuery.append({QStringLiteral("store"), *store});
            stocksQuery.append({QStringLiteral("page_size"), pageSize});
            auto stocksTask = api->all(QStringLiteral("/stocks/"), stocksQuery);
            products = co_await std::move(productsTask);
            stocks = co_await std::move(stocksTask);
        } else {
            products = co_await std::move(productsTask);
        }
    } catch (...) {
        // The error is only kept here and is described after the check below, since turning it
        // into text needs a living controller.
        failure = std::current_exception();
    }
    // With loads 4 and 5 running, 4 stops here without touching the lists or loading_, and 5
    // finishes the state. The self test must stay first, because generation_ is a member of an
    // object that may be gone.
    if (!self || generation != generation_)
        co_return;
    if (failure) {
        // After a failure the earlier products and stocks stay in place and only the error text
        // changes.
        error_ = describeErrorText(failure);
    } else {
        products_.clear();
        byId_.clear();
        stocks_.clear();
        QStringList cats;
        if (products.is_array()) {
            products_.reserve(products.size());
            for (auto &p : products) {
                if (!p.is_object())
                    continue;
                Item item;
                try {
                    // A record without a usable id is skipped, as selection, stock and favourites
                    // are all looked up by it.
                    item.id = JsonFields::integer(p, "id");
                } catch (const std::exception &) {
                    continue;
                }
                item.name = JsonFields::text(p, "name");
                item.barcode = JsonFields::text(p, "barcode");
                item.category = JsonFields::text(p, "category");
                item.unit = JsonFields::text(p, "unit");
                item.supplier = JsonFields::text(p, "supplier");
                item.image = JsonFields::text(p, "image_data");
                item.price = number(p, "sell_price");
                const auto active = p.find("is_active");
                // Only an explicit false makes a product inactive; a missing flag or one of
                // another type leaves it active.
                item.active = !(active != p.end() && active->is_boolean() && !active->get<bool>());
                // The spaces keep the fields apart, so "Cola" with barcode "47" becomes "cola 47 "
                // plus the category, and a search for "cola47" does not match.
                item.hay = (item.name + QLatin1Char(' ') + item.barcode + QLatin1Char(' ') + item.category).toLower();
                // The move empties the source record, so it has to follow the last read from p.
                item.raw = std::move(p);
                if (!item.category.isEmpty())
                    cats << item.category;
                // The index is taken before the push, when the current size is the position the
                // item is about to get.
                byId_.insert(item.id, static_cast<int>(products_.size()));
                products_.push_back(std::move(item));
            }
        }
        if (stocks.is_array()) {
            for (auto &s : stocks) {
                if (!s.is_object())
                    continue;
                StockInfo info;
                qint64 product = 0;
                try {
                    product = JsonFields::integer(s, "product");
                    info.id = JsonFields::integer(s, "id", 0);
                } catch (const std::exception &) {
                    continue;
                }
                info.qty = number(s, "qty");
                info.low = number(s, "low_stock");
                info.avg = number(s, "avg_cost");
                info.raw = std::move(s);
                // Keyed by product id, so a second stock record for the same product replaces the
                // first.
                stocks_.insert(product, std::move(info));
            }
        }
        cats.removeDuplicates();
        std::sort(cats.begin(), cats.end());
        categories_ = cats;
    }
    loading_ = false;
    // Runs after a failure too; visible_ must be rebuilt whenever products_ has changed, since its
    // old indexes would point at other items or past the end.
    refilter();
    Q_EMIT stateChanged();
    Q_EMIT loaded();
}

QString ProductsTabController::describeErrorText(const std::exception_ptr &e) const
{
    return ::describeError(e, strings());
}

// A product has to pass every filter that is set, and the load order is kept. Without settings the
// favourites set is empty, so the favourites filter then shows no rows.
void ProductsTabController::refilter()
{
    const QString needle = search_.toLower();
    QList<int> favs = settings() ? settings()->favorites() : QList<int>{};
    const QSet<int> favSet(favs.begin(), favs.end());
    visible_.clear();
    for (size_t i = 0; i < products_.size(); ++i) {
        const Item &p = products_[i];
        if (!showInactive_ && !p.active)
            continue;
        if (favoritesOnly_ && !favSet.contains(static_cast<int>(p.id)))
            continue;
        if (!category_.isEmpty() && p.category != category_)
            continue;
        if (!needle.isEmpty() && !p.hay.contains(needle))
            continue;
        visible_.push_back(static_cast<int>(i));
    }
    rows_->resetAll();
    Q_EMIT filterChanged();
}

void ProductsTabController::setSearch(const QString &text)
{
    if (search_ == text)
        return;
    search_ = text;
    refilter();
}

void ProductsTabController::setCategory(const QString &category)
{
    if (category_ == category)
        return;
    category_ = category;
    refilter();
}

void ProductsTabController::setFavoritesOnly(bool on)
{
    if (favoritesOnly_ == on)
        return;
    favoritesOnly_ = on;
    refilter();
}

void ProductsTabController::setShowInactive(bool on)
{
    if (showInactive_ == on)
        return;
    showInactive_ = on;
    refilter();
}

void ProductsTabController::setLabelSize(const QString &size)
{
    if (labelSize_ == size)
        return;
    labelSize_ = size;
    // The size affects only the label request, so the rows are not filtered again.
    Q_EMIT filterChanged();
}

QVariantList ProductsTabController::categories() const
{
    QVariantList out;
    // The empty value is what refilter takes as no category filter.
    out << QVariantMap{{QStringLiteral("value"), QString()},
                       {QStringLiteral("label"), strings().t(QStringLiteral("allCategories"))}};
    for (const QString &c : categories_)
        out << QVariantMap{{QStringLiteral("value"), c}, {QStringLiteral("label"), c}};
    return out;
}

void ProductsTabController::toggleSelected(qint64 id)
{
    // Removing first tells whether the id was selected. A new id goes to the end, which gives the
    // labels the order of picking.
    if (!selection_.removeOne(id))
        selection_.append(id);
    rows_->touch(id);
    Q_EMIT selectionChanged();
}

void ProductsTabController::clearSelection()
{
    if (selection_.isEmpty())
        return;
    // The ids are copied because the selection must already be empty when touch makes a view ask
    // isSelected again.
    const QList<qint64> was = selection_;
    selection_.clear();
    for (const qint64 id : was)
        rows_->touch(id);
    Q_EMIT selectionChanged();
}

void ProductsTabController::toggleFavorite(qint64 id)
{
    if (SettingsController *s = settings())
        s->toggleFavorite(static_cast<int>(id));
    rows_->touch(id);
}

bool ProductsTabController::isFavorite(qint64 id) const
{
    return settings() && settings()->favorites().contains(static_cast<int>(id));
}

// The pointer leads into stocks_ and holds only until the next load refills it, so it must not be
// kept across an await.
const ProductsTabController::StockInfo *ProductsTabController::stockOf(qint64 id) const
{
    const auto it = stocks_.constFind(id);
    return it == stocks_.constEnd() ? nullptr : &*it;
}

// An unknown id gives an empty map, which a caller can tell from a loaded product.
QVariantMap ProductsTabController::product(qint64 id) const
{
    const auto it = byId_.constFind(id);
    if (it == byId_.constEnd())
        return {};
    return jsonToVariant(products_[static_cast<size_t>(*it)].raw).toMap();
}

QVariant ProductsTabController::stock(qint64 id) const
{
    const StockInfo *s = stockOf(id);
    return s ? jsonToVariant(s->raw) : QVariant();
}

QString ProductsTabController::sheetLine(qint64 id) const
{
    const auto it = byId_.constFind(id);
    if (it == byId_.constEnd())
        return {};
    const S s = strings();
    QString line = Fmt::money(products_[static_cast<size_t>(*it)].price);
    if (const StockInfo *st = stockOf(id))
        line += QStringLiteral(" · ") + s.t(QStringLiteral("stock")) + QStringLiteral(": ") + Fmt::n(st->qty, 3)
                + QStringLiteral(" · ") + s.t(QStringLiteral("avgCost")) + QStringLiteral(": ") + Fmt::n(st->avg);
    return line;
}

void ProductsTabController::setActive(qint64 id, bool active)
{
    QCoro::connect(setActiveAsync(id, active), this, [] {});
}

QCoro::Task<> ProductsTabController::setActiveAsync(qint64 id, bool active)
{
    QPointer<ProductsTabController> self(this);
    QPointer<ApiClient> api = this->api();
    // Without a server connection the call ends with no toast and no change.
    if (!api)
        co_return;
    // Built before the await: gcc 12 cannot keep a braced JSON literal across it.
    Json body = Json::object();
    body["is_active"] = active;
    std::exception_ptr failure;
    try {
        co_await api->patch(QStringLiteral("/products/%1/").arg(id), body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        sayError(failure);
        co_return;
    }
    // The toast comes before the reload: the change is already stored by then, and a reload that
    // fails shows up in error_ instead.
    say(strings().t(QStringLiteral("saved")), QStringLiteral("ok"));
    co_await loadAsync();
    // The reload is a further suspension in which the controller can be destroyed, so the check is
    // repeated before follow.
    if (!self)
        co_return;
    co_await follow();
}

// A selected product counts even when the current filter hides it.
QList<qint64> ProductsTabController::labelIds() const
{
    if (!selection_.isEmpty())
        return selection_;
    QList<qint64> ids;
    ids.reserve(static_cast<qsizetype>(visible_.size()));
    for (const int i : visible_)
        ids << products_[static_cast<size_t>(i)].id;
    return ids;
}

void ProductsTabController::labels()
{
    QCoro::connect(labelsAsync(), this, [] {});
}

QCoro::Task<> ProductsTabController::labelsAsync()
{
    QPointer<ProductsTabController> self(this);
    QPointer<ApiClient> api = this->api();
    const QList<qint64> ids = labelIds();
    const S s = strings();
    if (ids.isEmpty()) {
        say(s.t(QStringLiteral("nothingFound")), QStringLiteral("warn"));
        co_return;
    }
    // Exactly 200 ids pass and 201 are refused before any request is made.
    if (ids.size() > maxLabels) {
        say(s.t(QStringLiteral("labelsMax")), QStringLiteral("warn"));
        co_return;
    }
    if (!api || downloading_)
        co_return;
    QStringList parts;
    for (const qint64 id : ids)
        parts << QString::number(id);
    // Set before the await, so a second call during the download returns at the check above.
    downloading_ = true;
    Q_EMIT stateChanged();
    std::exception_ptr failure;
    std::pair<QByteArray, QString> file;
    ApiQuery query;
    // The ids travel as one parameter, for example "3,17,5", in the order of labelIds.
    query.append({QStringLiteral("ids"), parts.join(QLatin1Char(','))});
    query.append({QStringLiteral("size"), labelSize_});
    query.append({QStringLiteral("copies"), 1});
    try {
        file = co_await api->download(QStringLiteral("/products/labels/"), query);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Cleared before the failure is looked at, so a failed download does not block the next one.
    downloading_ = false;
    Q_EMIT stateChanged();
    if (failure) {
        sayError(failure);
        co_return;
    }
    const QString name = file.second.isEmpty() ? QStringLiteral("labels.pdf") : file.second;
    Q_EMIT labelsSaved(name, file.first);
    saveAndOpen(file.first, name, shareSheet_, Toaster::of(this), s);
}
