#include "core/cart/Catalogue.h"

#include "core/auth/AuthProvider.h"
#include "core/db/AppDb.h"
#include "core/utils/HeapTrim.h"

#include <QCoroFuture>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <exception>
#include <memory>

Catalogue::Catalogue(AuthProvider &auth, AppDb &db, QObject *parent) : QObject(parent), auth_(auth), db_(db)
{
    reloadTimer_ = new QTimer(this);
    reloadTimer_->setSingleShot(true);
    connect(reloadTimer_, &QTimer::timeout, this, &Catalogue::requestLoad);
}

Catalogue::~Catalogue() = default;

QCoro::Task<> Catalogue::load()
{
    QPointer<Catalogue> self(this);
    if (loading_) {
        // Join the running load, which reads once more for us before it ends.
        loadAgain_ = true;
        co_await LoadDone{this};
        co_return;
    }
    loading_ = true;
    std::exception_ptr failure;
    try {
        do {
            loadAgain_ = false;
            co_await loadOnce();
        } while (self && loadAgain_);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        loading_ = false;
        Q_EMIT loadSettled();
        for (const std::coroutine_handle<> waiter : std::exchange(loadWaiters_, {}))
            waiter.resume();
    }
    if (failure)
        std::rethrow_exception(failure);
}

bool Catalogue::settled() const
{
    return !loading_ && !reloadTimer_->isActive();
}

void Catalogue::requestLoad()
{
    if (reloadTimer_->isActive())
        return;
    // A read of a big catalogue holds the one database worker for a while: pages of a pull
    // waiting behind it would slow the pull, so the reads keep to a third of the time.
    const qint64 every = std::max<qint64>(reloadEveryMs, 3 * lastReadMs_);
    const qint64 since = sinceLoadRequest_.isValid() ? sinceLoadRequest_.elapsed() : every;
    if (since < every) {
        reloadTimer_->start(int(every - since));
        return;
    }
    sinceLoadRequest_.start();
    QCoro::connect(load(), this, [] {});
}

namespace {

// A catalogue as the till holds it.
struct Loaded {
    ProductTable products;
    ProductSearchIndex index;
    StockTable stocks;
};

// The pool-thread steps of a load. Plain functions: lambdas that take the coroutine's locals by
// move capture were miscompiled inside it (GCC 12), leaving two owners of one block.
QFuture<std::shared_ptr<Loaded>> packProducts(std::vector<Product> rows)
{
    return QtConcurrent::run([rows = std::move(rows)]() mutable {
        auto loaded = std::make_shared<Loaded>();
        loaded->products = ProductTable(std::move(rows));
        // The source rows go before the index is built, keeping the peak lower.
        std::vector<Product>().swap(rows);
        loaded->index = ProductSearchIndex(loaded->products);
        return loaded;
    });
}

QFuture<std::shared_ptr<StockTable>> packStocks(qint64 store, QHash<qint64, Stock> rows)
{
    return QtConcurrent::run([store, rows = std::move(rows)] { return std::make_shared<StockTable>(store, rows); });
}

// Freeing a replaced catalogue is itself milliseconds of work at 100,000 products.
void releaseLater(std::shared_ptr<Loaded> old)
{
    (void)QtConcurrent::run([old = std::move(old)]() mutable {
        old.reset();
        HeapTrim::release();
    });
}

} // namespace

QCoro::Task<> Catalogue::loadOnce()
{
    QPointer<Catalogue> self(this);
    // Read before the data: a write in between only causes one more read later.
    const quint64 version = co_await db_.catalogueVersion();
    if (!self)
        co_return;
    const std::optional<qint64> store = auth_.storeId();
    // The sync service notifies several times a run, mostly with nothing pulled; re-reading
    // 100,000 unchanged products each time would only burn the till's processor and memory.
    if (loadedVersion_ == version && loadedStore_ == store)
        co_return;
    QElapsedTimer reading;
    reading.start();
    // Packed and indexed on a pool thread while the stocks are read.
    QFuture<std::shared_ptr<Loaded>> packing = packProducts(co_await db_.activeProducts());
    if (!self)
        co_return;
    QHash<qint64, Stock> stockRows;
    if (store)
        stockRows = co_await db_.stockMap(*store);
    if (!self)
        co_return;
    std::shared_ptr<StockTable> stocks = co_await packStocks(store.value_or(0), std::move(stockRows));
    if (!self)
        co_return;
    std::vector<Customer> customers =
        co_await db_.customers().select(Query::matching("\"is_active\" = 1").orderedBy("\"local_id\""));
    if (!self)
        co_return;
    std::shared_ptr<Loaded> fresh = co_await packing;
    if (!self)
        co_return;
    std::swap(fresh->stocks, *stocks);
    std::swap(products_, fresh->products);
    std::swap(index_, fresh->index);
    std::swap(stocks_, fresh->stocks);
    customers_ = std::move(customers);
    lastReadMs_ = reading.elapsed();
    loadedVersion_ = version;
    loadedStore_ = store;
    Q_EMIT productsChanged();
    Q_EMIT changed();
    releaseLater(std::move(fresh));
}

QCoro::Task<> Catalogue::loadCustomers()
{
    QPointer<Catalogue> self(this);
    std::vector<Customer> customers =
        co_await db_.customers().select(Query::matching("\"is_active\" = 1").orderedBy("\"local_id\""));
    if (!self)
        co_return;
    customers_ = std::move(customers);
    Q_EMIT changed();
}

namespace {

// Walks the products whose entry in `text` contains `needle`, in product order.
class EntryHits {
public:
    EntryHits(const QString &text, const std::vector<quint32> &starts, QString needle)
        : text_(text), starts_(starts), needle_(std::move(needle))
    {
    }

    // The first matching product in [from, before), or -1. Remembers what it has searched,
    // so that walking forward reads each part of the text once.
    int next(int from, int before)
    {
        before = std::min(before, int(starts_.size()) - 1);
        if (hit_ >= from)
            return hit_ < before ? hit_ : -1;
        from = std::max(from, clearUntil_);
        if (from >= before)
            return -1;
        const QStringView window = QStringView(text_).left(starts_[size_t(before)]);
        const qsizetype pos = window.indexOf(needle_, starts_[size_t(from)]);
        if (pos < 0) {
            clearUntil_ = before;
            return -1;
        }
        const auto it = std::upper_bound(starts_.begin(), starts_.end(), quint32(pos));
        hit_ = int(it - starts_.begin()) - 1;
        return hit_;
    }

private:
    const QString &text_;
    const std::vector<quint32> &starts_;
    QString needle_;
    int hit_ = -1;
    int clearUntil_ = 0;
};

} // namespace

// --- search ------------------------------------------------------------------------------

std::vector<int> Catalogue::search(const QString &query, const QSet<qint64> &favs, bool favOnly) const
{
    const bool favFilter = favOnly && query.isEmpty();
    const QString q = query.trimmed().toLower();
    // A separator typed into the search matches nothing rather than joining two entries.
    const bool impossible = q.contains(ProductSearchIndex::separator);
    auto matches = [&](size_t i) {
        if (q.isEmpty())
            return true;
        if (impossible)
            return false;
        if (index_.name(i).contains(q))
            return true;
        return products_.barcodeView(i).startsWith(q);
    };

    // Favourites are few: find them directly, keeping name order.
    std::vector<int> out;
    if (!favs.isEmpty()) {
        QHash<qint64, int> found;
        for (size_t i = 0; i < products_.size() && found.size() < favs.size(); ++i)
            if (favs.contains(products_.id(i)))
                found.insert(products_.id(i), int(i));
        for (const int i : std::as_const(found))
            if (matches(size_t(i)))
                out.push_back(i);
        std::sort(out.begin(), out.end());
        if (out.size() > size_t(maxVisible))
            out.resize(size_t(maxVisible));
    }
    if (favFilter || impossible)
        return out;
    const int count = int(products_.size());
    if (q.isEmpty()) {
        for (int i = 0; i < count && out.size() < size_t(maxVisible); ++i)
            if (!favs.contains(products_.id(size_t(i))))
                out.push_back(i);
        return out;
    }
    // The name hits and the barcode-prefix hits, merged in name order.
    EntryHits byName(index_.names(), index_.nameStarts(), q);
    EntryHits byBarcode(products_.barcodes(), products_.barcodeStarts(), ProductSearchIndex::separator + q);
    int at = 0;
    while (at < count && out.size() < size_t(maxVisible)) {
        const int a = byName.next(at, count);
        // Only up to the next name hit: a barcode search must not read the whole list per key.
        const int b = byBarcode.next(at, a < 0 ? count : a + 1);
        const int i = a < 0 ? b : (b < 0 ? a : std::min(a, b));
        if (i < 0)
            break;
        if (!favs.contains(products_.id(size_t(i))))
            out.push_back(i);
        at = i + 1;
    }
    return out;
}

void Catalogue::take(qint64 productId, double qty)
{
    if (StockTable::Level *level = stocks_.find(productId))
        level->qty -= qty;
}
