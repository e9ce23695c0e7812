#include "core/cart/CartProvider.h"

#include "core/api/ApiClient.h"
#include "core/auth/AuthProvider.h"
#include "core/db/AppDb.h"
#include "core/db/CustomersCompanion.h"
#include "core/db/LocalReceiptsCompanion.h"
#include "core/db/StockAdjustment.h"
#include "core/l10n/S.h"
#include "core/platform/PreferencesStore.h"
#include "core/printer/DocumentHeader.h"
#include "core/settings/SettingsController.h"
#include "core/storage/PrefKeys.h"
#include "core/sync/SyncService.h"
#include "core/utils/Fmt.h"
#include "core/utils/HeapTrim.h"
#include "core/utils/WireText.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QtConcurrent/QtConcurrentRun>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTimer>
#include <QUuid>
#include <algorithm>

Q_LOGGING_CATEGORY(lcCart, "zarivo.cart")

namespace {

std::string std8(const QString &text)
{
    return text.toStdString();
}

// Absent and null both count as absent: a server map may carry either.
bool present(const QVariantMap &map, const QString &key)
{
    const auto it = map.constFind(key);
    return it != map.constEnd() && it->isValid() && !it->isNull();
}

QString textOf(const QVariantMap &map, const QString &key)
{
    return present(map, key) ? map.value(key).toString() : QString();
}

} // namespace

CartProvider::CartProvider(AuthProvider &auth, AppDb &db, SettingsController &settings, SyncService &sync,
                           ApiClient &api, PreferencesStore &prefs, QObject *parent)
    : QObject(parent), auth_(auth), db_(db), settings_(settings), sync_(sync), api_(api), prefs_(prefs)
{
    displayTimer_ = new QTimer(this);
    displayTimer_->setSingleShot(true);
    displayTimer_->setInterval(displayDelayMs);
    connect(displayTimer_, &QTimer::timeout, this, [this] { postDisplay(std::exchange(pendingDisplay_, Json())); });
    seqWriteTimer_ = new QTimer(this);
    seqWriteTimer_->setSingleShot(true);
    seqWriteTimer_->setInterval(seqWriteDelayMs);
    connect(seqWriteTimer_, &QTimer::timeout, this, &CartProvider::writeSeq);
    reloadTimer_ = new QTimer(this);
    reloadTimer_->setSingleShot(true);
    connect(reloadTimer_, &QTimer::timeout, this, &CartProvider::requestLoad);
    // Favourites live in the settings; the grid's order follows them.
    connect(&settings_, &SettingsController::changed, this, &CartProvider::changed);
}

CartProvider::~CartProvider()
{
    if (seqWriteTimer_->isActive())
        writeSeq();
}

void CartProvider::writeSeq()
{
    seqWriteTimer_->stop();
    if (!seqFloor_ || prefs_.value(PrefKeys::localSeq).toLongLong() >= *seqFloor_)
        return;
    try {
        prefs_.setValue(PrefKeys::localSeq, *seqFloor_);
    } catch (const std::exception &) {
        // The stored receipts keep the numbers; the next sale tries again.
    }
}

std::optional<qint64> CartProvider::storeId() const
{
    return auth_.storeId();
}

// --- loading -----------------------------------------------------------------------------

QCoro::Task<> CartProvider::load()
{
    QPointer<CartProvider> self(this);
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

void CartProvider::requestLoad()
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

// A catalogue read from the database and its search index.
struct Loaded {
    std::vector<Product> products;
    ProductSearchIndex index;
    QHash<qint64, Stock> stocks;
};

} // namespace

QCoro::Task<> CartProvider::loadOnce()
{
    QPointer<CartProvider> self(this);
    // Read before the data: a write in between only causes one more read later.
    const quint64 version = co_await db_.catalogueVersion();
    if (!self)
        co_return;
    if (!lastReceiptRead_)
        co_await latestReceipt();
    if (!self)
        co_return;
    const std::optional<qint64> store = storeId();
    // The sync service notifies several times a run, mostly with nothing pulled; re-reading
    // 100,000 unchanged products each time would only burn the till's processor and memory.
    if (loadedVersion_ == version && loadedStore_ == store)
        co_return;
    QElapsedTimer reading;
    reading.start();
    std::vector<Product> products = co_await db_.activeProducts();
    if (!self)
        co_return;
    QHash<qint64, Stock> stocks;
    if (store)
        stocks = co_await db_.stockMap(*store);
    if (!self)
        co_return;
    std::vector<Customer> customers =
        co_await db_.customers().select(Query::matching("\"is_active\" = 1").orderedBy("\"local_id\""));
    if (!self)
        co_return;
    // Indexed on a pool thread; shared, so that the data outlives this frame if the program ends meanwhile.
    auto fresh = std::make_shared<Loaded>(std::move(products), ProductSearchIndex{}, std::move(stocks));
    QFuture<void> indexing = QtConcurrent::run([fresh] { fresh->index = ProductSearchIndex(fresh->products); });
    co_await indexing;
    if (!self)
        co_return;
    products_.swap(fresh->products);
    std::swap(index_, fresh->index);
    stocks_.swap(fresh->stocks);
    customers_ = std::move(customers);
    lastReadMs_ = reading.elapsed();
    loadedVersion_ = version;
    loadedStore_ = store;
    Q_EMIT productsChanged();
    notifyListeners();
    // Freeing the replaced catalogue is itself milliseconds of work at 100,000 products.
    (void)QtConcurrent::run([old = std::move(fresh)]() mutable {
        old.reset();
        HeapTrim::release();
    });
}

QCoro::Task<> CartProvider::loadCustomers()
{
    QPointer<CartProvider> self(this);
    std::vector<Customer> customers =
        co_await db_.customers().select(Query::matching("\"is_active\" = 1").orderedBy("\"local_id\""));
    if (!self)
        co_return;
    customers_ = std::move(customers);
    notifyListeners();
}

namespace {

// Walks the products whose entry in `text` contains `needle`, in product order.
class EntryHits {
public:
    EntryHits(const QString &text, const std::vector<qsizetype> &starts, QString needle)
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
        const auto it = std::upper_bound(starts_.begin(), starts_.end(), pos);
        hit_ = int(it - starts_.begin()) - 1;
        return hit_;
    }

private:
    const QString &text_;
    const std::vector<qsizetype> &starts_;
    QString needle_;
    int hit_ = -1;
    int clearUntil_ = 0;
};

} // namespace

// --- search ------------------------------------------------------------------------------

bool CartProvider::isFavorite(qint64 productId) const
{
    return settings_.favorites().contains(int(productId));
}

std::vector<int> CartProvider::visibleIndices() const
{
    const QList<int> favList = settings_.favorites();
    const QSet<qint64> favs(favList.cbegin(), favList.cend());
    const bool favFilter = favOnly_ && query_.isEmpty();
    const QString q = query_.trimmed().toLower();
    // A separator typed into the search matches nothing rather than joining two entries.
    const bool impossible = q.contains(ProductSearchIndex::separator);
    auto matches = [&](size_t i) {
        if (q.isEmpty())
            return true;
        if (impossible)
            return false;
        if (index_.name(i).contains(q))
            return true;
        const auto &barcode = products_[i].barcode;
        return barcode && barcode->startsWith(q);
    };

    // Favourites are few: find them directly, keeping name order.
    std::vector<int> out;
    if (!favs.isEmpty()) {
        QHash<qint64, int> found;
        for (size_t i = 0; i < products_.size() && found.size() < favs.size(); ++i)
            if (favs.contains(products_[i].id))
                found.insert(products_[i].id, int(i));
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
            if (!favs.contains(products_[size_t(i)].id))
                out.push_back(i);
        return out;
    }
    // The name hits and the barcode-prefix hits, merged in name order.
    EntryHits byName(index_.names(), index_.nameStarts(), q);
    EntryHits byBarcode(index_.barcodes(), index_.barcodeStarts(), ProductSearchIndex::separator + q);
    int at = 0;
    while (at < count && out.size() < size_t(maxVisible)) {
        const int a = byName.next(at, count);
        // Only up to the next name hit: a barcode search must not read the whole list per key.
        const int b = byBarcode.next(at, a < 0 ? count : a + 1);
        const int i = a < 0 ? b : (b < 0 ? a : std::min(a, b));
        if (i < 0)
            break;
        if (!favs.contains(products_[size_t(i)].id))
            out.push_back(i);
        at = i + 1;
    }
    return out;
}

QList<Product> CartProvider::visibleProducts() const
{
    QList<Product> out;
    for (const int i : visibleIndices())
        out.append(products_[size_t(i)]);
    return out;
}

void CartProvider::setQuery(const QString &query)
{
    if (query_ == query)
        return;
    query_ = query;
    notifyListeners();
}

void CartProvider::toggleFav()
{
    favOnly_ = !favOnly_;
    notifyListeners();
}

// --- lines -------------------------------------------------------------------------------

void CartProvider::add(const Product &product, double qty)
{
    Cart &c = cart();
    const qsizetype at = c.indexOf(product.id);
    if (at >= 0) {
        c.lines[at].qty = WireText::round3(c.lines[at].qty + qty);
    } else {
        CartLine line;
        line.productId = product.id;
        line.name = product.name;
        line.unit = product.unit;
        line.qty = qty;
        line.price = product.sellPrice;
        c.lines.append(line);
    }
    notifyListeners();
}

void CartProvider::addAt(int productIndex, double qty)
{
    if (productIndex >= 0 && size_t(productIndex) < products_.size())
        add(products_[size_t(productIndex)], qty);
}

const Product *CartProvider::byBarcode(const QString &barcode) const
{
    const int at = index_.byBarcode(barcode);
    return at < 0 ? nullptr : &products_[size_t(at)];
}

std::optional<Product> CartProvider::scanWeighed(const QString &code)
{
    static const QRegularExpression thirteenDigits(QStringLiteral("^\\d{13}$"));
    const QString mode = settings_.scaleMode();
    if (mode == QLatin1String("off") || !thirteenDigits.match(code).hasMatch()
        || !code.startsWith(settings_.scalePrefix()))
        return std::nullopt;

    // The item code sits at positions 3–7 whatever the prefix's length; the check digit is unread.
    const QString item = code.mid(2, 5);
    const int value = code.mid(7, 5).toInt();
    const QString candidates[] = {item, QString::number(item.toLongLong()), code.left(7)};
    const Product *found = nullptr;
    for (const QString &candidate : candidates) {
        const Product *p = byBarcode(candidate);
        if (p && (!found || p < found))
            found = p;
    }
    if (!found)
        return std::nullopt;

    double qty = 0.0;
    if (mode == QLatin1String("price"))
        qty = WireText::round3(value / (found->sellPrice > 0 ? found->sellPrice : 1.0));
    else
        qty = value / 1000.0;
    if (qty <= 0)
        return std::nullopt;
    const Product product = *found;
    add(product, qty);
    return product;
}

std::optional<Product> CartProvider::scan(const QString &code)
{
    if (auto weighed = scanWeighed(code))
        return weighed;
    if (const Product *p = byBarcode(code)) {
        const Product product = *p;
        add(product, 1.0);
        return product;
    }
    return std::nullopt;
}

bool CartProvider::validLine(int line) const
{
    return line >= 0 && line < activeCart().lines.size();
}

void CartProvider::setQty(int line, double qty)
{
    if (!validLine(line))
        return;
    if (qty > 0)
        cart().lines[line].qty = WireText::round3(qty);
    else
        cart().lines.removeAt(line);
    notifyListeners();
}

void CartProvider::setPrice(int line, double price)
{
    if (!validLine(line))
        return;
    // Money as it is printed and sent, so that the server's total is the till's.
    cart().lines[line].price = WireText::money(price);
    notifyListeners();
}

void CartProvider::setLineDiscount(int line, double amount)
{
    if (!validLine(line))
        return;
    CartLine &l = cart().lines[line];
    l.discount = WireText::money(std::clamp(amount, 0.0, std::max(0.0, l.qty * l.price)));
    notifyListeners();
}

void CartProvider::remove(int line)
{
    if (!validLine(line))
        return;
    cart().lines.removeAt(line);
    notifyListeners();
}

void CartProvider::setCartDiscount(double amount, const QString &note)
{
    Cart &c = cart();
    c.discount = WireText::money(std::clamp(amount, 0.0, std::max(0.0, c.linesTotal())));
    c.discountNote = note;
    notifyListeners();
}

void CartProvider::clear()
{
    Cart &c = cart();
    c.lines.clear();
    c.discount = 0.0;
    c.discountNote.clear();
    notifyListeners();
}

// --- carts -------------------------------------------------------------------------------

void CartProvider::newCart()
{
    carts_.emplace_back();
    carts_.back().serial = ++lastCartSerial_;
    active_ = int(carts_.size()) - 1;
    notifyListeners();
}

void CartProvider::switchCart(int index)
{
    if (index < 0 || size_t(index) >= carts_.size())
        return;
    active_ = index;
    notifyListeners();
}

void CartProvider::closeCart()
{
    if (carts_.size() <= 1)
        return;
    carts_.erase(carts_.begin() + active_);
    active_ = std::clamp(active_ - 1, 0, int(carts_.size()) - 1);
    notifyListeners();
}

// --- customers ---------------------------------------------------------------------------

void CartProvider::setCustomer(const std::optional<Customer> &customer)
{
    QString key;
    if (customer && customer->id)
        key = QStringLiteral("id:") + QString::number(*customer->id);
    else if (customer)
        key = QStringLiteral("ref:") + customer->clientRef.value_or(QString());
    cart().customerKey = key;
    notifyListeners();
}

void CartProvider::setCustomerByLocalId(qint64 localId)
{
    if (localId < 0) {
        setCustomer(std::nullopt);
        return;
    }
    for (const Customer &c : customers_)
        if (c.localId == localId) {
            setCustomer(c);
            return;
        }
}

std::optional<Customer> CartProvider::currentCustomer() const
{
    const QString &key = activeCart().customerKey;
    if (key.isEmpty())
        return std::nullopt;
    const qsizetype colon = key.indexOf(u':');
    const QString kind = colon < 0 ? key : key.left(colon);
    const QString value = colon < 0 ? QString() : key.mid(colon + 1);
    for (const Customer &c : customers_) {
        if (kind == QLatin1String("id") ? (c.id && QString::number(*c.id) == value) : (c.clientRef == value))
            return c;
    }
    return std::nullopt;
}

std::optional<CartProvider::Json> CartProvider::customerRef() const
{
    const auto c = currentCustomer();
    if (!c)
        return std::nullopt;
    if (c->id)
        return Json{{"id", *c->id}};
    return Json{{"client_ref", std8(c->clientRef.value_or(QString()))}};
}

QCoro::Task<Customer> CartProvider::createCustomer(QString name, QString phone)
{
    QPointer<CartProvider> self(this);
    const QString ref = QUuid::createUuid().toString(QUuid::WithoutBraces);
    Json payload{{"client_ref", std8(ref)}, {"name", std8(name)}, {"phone", std8(phone)}};
    const QString type = QStringLiteral("customer.create");
    co_await sync_.queueOp(type, std::move(payload));

    CustomersCompanion row;
    row.clientRef = std::optional<QString>(ref);
    row.name = name;
    row.phone = phone;
    const qint64 localId = co_await db_.customers().insert(std::move(row));

    Customer created;
    created.clientRef = ref;
    created.name = name;
    created.phone = phone;
    created.localId = localId;
    if (!self)
        co_return created;
    // Only the customers changed; the products and stocks stay as loaded.
    co_await loadCustomers();
    if (!self)
        co_return created;
    for (const Customer &c : customers_)
        if (c.localId == localId)
            co_return Customer(c);
    co_return created;
}

// --- stock figures -----------------------------------------------------------------------

double CartProvider::inCart(qint64 productId) const
{
    double sum = 0.0;
    for (const CartLine &line : activeCart().lines)
        if (line.productId == productId)
            sum += line.qty;
    return sum;
}

std::optional<double> CartProvider::stockLeft(qint64 productId) const
{
    const auto it = stocks_.constFind(productId);
    if (it == stocks_.constEnd())
        return std::nullopt;
    return it->qty - inCart(productId);
}

std::optional<double> CartProvider::costOf(qint64 productId) const
{
    const auto it = stocks_.constFind(productId);
    if (it == stocks_.constEnd())
        return std::nullopt;
    return it->avgCost;
}

double CartProvider::expectedProfit() const
{
    double sum = 0.0;
    for (const CartLine &line : activeCart().lines)
        sum += line.amount() - line.qty * costOf(line.productId).value_or(0.0);
    return sum;
}

// --- sale completion ---------------------------------------------------------------------

QString CartProvider::platformPrefix() const
{
    return auth_.platformWord().toUpper().left(3);
}

QCoro::Task<CartProvider::Json> CartProvider::finishSale(Json payments, std::optional<double> change,
                                                         std::optional<double> given)
{
    if (completing_)
        throw std::logic_error("a sale is already being completed");
    QPointer<CartProvider> self(this);
    completing_ = true;
    Q_EMIT changed();
    struct Done {
        QPointer<CartProvider> self;
        ~Done()
        {
            if (self) {
                self->completing_ = false;
                Q_EMIT self->changed();
            }
        }
    } done{self};

    // The cart is held by its serial: the cashier may switch, open or close carts while the disk works.
    const Cart cart = carts_[size_t(active_)];
    const std::optional<qint64> store = storeId();
    const std::optional<Json> customerOfSale = customerRef();
    const auto customer = currentCustomer();

    // The preferences and the database are kept apart and either may be lost alone: a number
    // that either of them has seen is never used again.
    if (!seqFloor_) {
        std::optional<qint64> highest;
        try {
            highest = co_await db_.highestLocalSeq(platformPrefix());
        } catch (const std::exception &) {
            // A database that cannot be read fails the sale's own write below, which reports it.
        }
        if (!self)
            throw std::runtime_error("the till closed during the sale");
        if (highest)
            seqFloor_ = std::max(seqFloor_.value_or(0), *highest);
    }
    // The number is used up even if the sale then fails, so numbers never repeat. The sale's own
    // transaction stores it with its receipt; the preferences learn it a little later, as a second
    // record should the database be lost, so that a sale never waits for a second file.
    const qint64 seq = std::max(prefs_.value(PrefKeys::localSeq).toLongLong(), seqFloor_.value_or(0)) + 1;
    seqFloor_ = seq;
    if (!seqWriteTimer_->isActive())
        seqWriteTimer_->start();
    const QString number = platformPrefix() + u'-' + QString::number(seq);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString soldAt = WireText::utc(now);

    Json lines = Json::array();
    for (const CartLine &line : cart.lines)
        lines.push_back({{"product_id", line.productId},
                         {"qty", std8(WireText::quantity(line.qty))},
                         {"unit_price", std8(Fmt::fixed(line.price))},
                         {"discount", std8(Fmt::fixed(line.discount))}});
    Json payload{{"store_id", store ? Json(*store) : Json(nullptr)},
                 {"local_number", std8(number)},
                 {"sold_at", std8(soldAt)},
                 {"lines", std::move(lines)},
                 {"payments", payments},
                 {"discount", std8(Fmt::fixed(cart.discount))},
                 {"discount_note", std8(cart.discountNote)}};
    if (customerOfSale)
        payload["customer"] = *customerOfSale;

    std::vector<StockAdjustment> stock;
    if (store)
        for (const CartLine &line : cart.lines)
            if (stocks_.contains(line.productId))
                stock.push_back({*store, line.productId, -line.qty});

    Json receiptLines = Json::array();
    for (const CartLine &line : cart.lines)
        receiptLines.push_back(line.toJson());
    Json receipt{{"number", std8(number)},
                 {"local_number", std8(number)},
                 {"at", std8(soldAt)},
                 {"lines", std::move(receiptLines)},
                 {"payments", payments},
                 {"total", cart.total()},
                 {"discount", cart.discount},
                 {"discount_note", std8(cart.discountNote)},
                 {"customer", customer ? std8(customer->name) : std::string()},
                 {"given", given ? Json(*given) : Json(nullptr)},
                 {"change", change ? Json(*change) : Json(nullptr)},
                 // The person, not the account: first and last name when the account has them.
                 {"cashier", std8(auth_.displayName())}};

    LocalReceiptsCompanion local;
    local.localNumber = number;
    local.data = QString::fromStdString(receipt.dump());
    local.createdAt = QDateTime::currentMSecsSinceEpoch();
    // The operation, the stock changes and the receipt land together or not at all.
    co_await sync_.queueSale(std::move(payload), std::move(stock), std::move(local));
    if (!self)
        co_return receipt;

    lastReceipt_ = receipt;
    if (displayEnabled()) {
        displayTimer_->stop();
        // The cart that was paid, not whichever cart the cashier has turned to since.
        postDisplay(displayPayloadOf(cart, QStringLiteral("paid"), given.value_or(0.0), change.value_or(0.0)));
    }

    const auto soldCart = std::find_if(carts_.begin(), carts_.end(),
                                       [&](const Cart &c) { return c.serial == cart.serial; });
    if (soldCart != carts_.end()) {
        const int index = int(soldCart - carts_.begin());
        Cart &sold = *soldCart;
        sold.lines.clear();
        sold.customerKey.clear();
        sold.discount = 0.0;
        sold.discountNote.clear();
        if (carts_.size() > 1) {
            carts_.erase(carts_.begin() + index);
            if (active_ >= index)
                active_ = std::clamp(active_ - 1, 0, int(carts_.size()) - 1);
        }
    }

    // The stored stock moved by exactly these amounts; applying them here gives the figures a
    // re-read would, without reading every stock row of the store after each sale. A pull
    // that changes stock notifies, and the till then loads afresh.
    if (store && storeId() == store)
        for (const CartLine &line : cart.lines)
            if (auto it = stocks_.find(line.productId); it != stocks_.end())
                it->qty -= line.qty;
    if (self)
        notifyListeners();
    co_return receipt;
}

QCoro::Task<std::optional<CartProvider::Json>> CartProvider::latestReceipt()
{
    // Copies: QCoro moves whatever is handed to co_return.
    if (lastReceipt_ || lastReceiptRead_)
        co_return std::optional<Json>(lastReceipt_);
    QPointer<CartProvider> self(this);
    std::optional<LocalReceipt> row;
    try {
        row = co_await db_.latestLocalReceipt(platformPrefix());
    } catch (const std::exception &e) {
        // Asked again next time; the till sells on without it.
        qCDebug(lcCart) << "last receipt unreadable:" << e.what();
        co_return std::nullopt;
    }
    if (!self)
        co_return std::nullopt;
    lastReceiptRead_ = true;
    // A sale completed meanwhile is newer than anything stored before it.
    if (lastReceipt_ || !row)
        co_return std::optional<Json>(lastReceipt_);
    Json receipt = Json::parse(row->data.toStdString(), nullptr, false);
    if (!receipt.is_object()) {
        qCDebug(lcCart) << "last receipt" << row->localNumber << "is not a receipt";
        co_return std::nullopt;
    }
    lastReceipt_ = std::move(receipt);
    Q_EMIT changed();
    co_return std::optional<Json>(lastReceipt_);
}

// --- customer display --------------------------------------------------------------------

bool CartProvider::displayEnabled() const
{
    return settings_.displayRemote() && storeId().has_value() && sync_.online();
}

CartProvider::Json CartProvider::_displayPayload(const QString &state, std::optional<double> given,
                                                 std::optional<double> change) const
{
    return displayPayloadOf(activeCart(), state, given, change);
}

CartProvider::Json CartProvider::displayPayloadOf(const Cart &c, const QString &state, std::optional<double> given,
                                                  std::optional<double> change) const
{
    Json lines = Json::array();
    for (const CartLine &line : c.lines)
        lines.push_back({{"name", std8(line.name)},
                         {"qty", line.qty},
                         {"unit", line.byWeight() ? "kg" : ""},
                         {"price", line.price},
                         {"total", line.amount()}});
    Json out{{"state", std8(state)}, {"lines", std::move(lines)}, {"discount", c.discount}, {"total", c.total()}};
    if (given)
        out["given"] = *given;
    if (change)
        out["change"] = *change;
    out["store"] = std8(auth_.storeName());
    out["currency"] = std8(settings_.currency());
    out["at"] = QDateTime::currentMSecsSinceEpoch();
    return out;
}

void CartProvider::_displayPush(Json state)
{
    if (!displayEnabled())
        return;
    displayTimer_->stop();
    pendingDisplay_ = std::move(state);
    displayTimer_->start();
}

void CartProvider::postDisplay(Json state)
{
    const auto store = storeId();
    if (!store || !state.is_object())
        return;
    const QString name = QString::fromStdString(state.value("state", std::string()));
    auto send = [](QPointer<CartProvider> self, ApiClient *api, Json body) -> QCoro::Task<> {
        const QString path = QStringLiteral("/display/state/");
        try {
            co_await api->post(path, std::move(body));
        } catch (...) {
            // The display is a courtesy; it never stands in the way of a sale.
        }
        Q_UNUSED(self);
    };
    Json body{{"store_id", *store}, {"payload", std::move(state)}};
    QCoro::connect(send(QPointer<CartProvider>(this), &api_, std::move(body)), this, [] {});
    Q_EMIT displaySent(name);
}

void CartProvider::notifyListeners()
{
    Q_EMIT changed();
    if (displayEnabled())
        _displayPush(_displayPayload(hasLines() ? QStringLiteral("cart") : QStringLiteral("idle")));
}

// --- QML views ---------------------------------------------------------------------------

QList<int> CartProvider::cartSizes() const
{
    QList<int> sizes;
    for (const Cart &c : carts_)
        sizes << int(c.lines.size());
    return sizes;
}

QVariantList CartProvider::lineMaps() const
{
    QVariantList out;
    for (const CartLine &line : activeCart().lines) {
        QVariantMap m{{QStringLiteral("productId"), line.productId}, {QStringLiteral("name"), line.name},
                      {QStringLiteral("unit"), line.unit},           {QStringLiteral("byWeight"), line.byWeight()},
                      {QStringLiteral("qty"), line.qty},             {QStringLiteral("price"), line.price},
                      {QStringLiteral("discount"), line.discount},   {QStringLiteral("amount"), line.amount()}};
        if (const auto left = stockLeft(line.productId))
            m.insert(QStringLiteral("stockLeft"), *left);
        out.append(m);
    }
    return out;
}

QString CartProvider::customerName() const
{
    const auto c = currentCustomer();
    return c ? c->name : QString();
}

// --- receipt layout ----------------------------------------------------------------------

RLines CartProvider::receiptLines(const QVariantMap &receipt, const S &s) const
{
    RLines out;
    out << RLine::textLine(DocumentHeader::text(settings_, auth_), QStringLiteral("C"), true);
    out << RLine::textLine(auth_.storeName(), QStringLiteral("C"));
    if (const QString phone = DocumentHeader::companyPhone(auth_); !phone.isEmpty())
        out << RLine::textLine(phone, QStringLiteral("C"));
    out << RLine::separatorLine();
    out << RLine::pair(s.t(QStringLiteral("receipt")), textOf(receipt, QStringLiteral("number")));
    out << RLine::textLine(Fmt::dateTime(receipt.value(QStringLiteral("at"))));
    if (const QString customer = textOf(receipt, QStringLiteral("customer")); !customer.isEmpty())
        out << RLine::textLine(s.t(QStringLiteral("customer")) + QStringLiteral(": ") + customer);
    const QString cashier = present(receipt, QStringLiteral("cashier")) ? textOf(receipt, QStringLiteral("cashier"))
                                                                        : auth_.displayName();
    out << RLine::textLine(s.t(QStringLiteral("cashier")) + QStringLiteral(": ") + cashier);
    out << RLine::separatorLine();

    const QVariantList lines = receipt.value(QStringLiteral("lines")).toList();
    for (const QVariant &item : lines) {
        const QVariantMap line = item.toMap();
        const QString name = present(line, QStringLiteral("name")) ? textOf(line, QStringLiteral("name"))
                                                                   : textOf(line, QStringLiteral("name_snapshot"));
        const double price = Fmt::toDouble(present(line, QStringLiteral("price")) ? line.value(QStringLiteral("price"))
                                                                                 : line.value(QStringLiteral("unit_price")));
        const double qty = Fmt::toDouble(line.value(QStringLiteral("qty")));
        const double lineDiscount = Fmt::toDouble(line.value(QStringLiteral("discount")));
        out << RLine::textLine(name);
        out << RLine::pair(QStringLiteral("  ") + Fmt::n(qty, 3) + QStringLiteral(" x ") + Fmt::n(price),
                           Fmt::n(qty * price - lineDiscount));
        if (lineDiscount > 0)
            out << RLine::pair(QStringLiteral("  ") + s.t(QStringLiteral("discount")),
                               QStringLiteral("-") + Fmt::n(lineDiscount));
    }
    out << RLine::separatorLine();

    const double discount = Fmt::toDouble(receipt.value(QStringLiteral("discount")));
    if (discount > 0) {
        QString left = s.t(QStringLiteral("discount"));
        if (const QString note = textOf(receipt, QStringLiteral("discount_note")); !note.isEmpty())
            left += QStringLiteral(" (") + note + u')';
        out << RLine::pair(left, QStringLiteral("-") + Fmt::n(discount));
    }
    out << RLine::pair(s.t(QStringLiteral("total")), Fmt::money(receipt.value(QStringLiteral("total")), settings_.currency()),
                       true, true);
    const QVariantList payments = receipt.value(QStringLiteral("payments")).toList();
    for (const QVariant &item : payments) {
        const QVariantMap payment = item.toMap();
        out << RLine::pair(s.method(textOf(payment, QStringLiteral("method"))),
                           Fmt::n(payment.value(QStringLiteral("amount"))));
    }
    if (Fmt::toDouble(receipt.value(QStringLiteral("given"))) > 0) {
        out << RLine::pair(s.t(QStringLiteral("cashGiven")), Fmt::n(receipt.value(QStringLiteral("given"))));
        out << RLine::pair(s.t(QStringLiteral("change")), Fmt::n(receipt.value(QStringLiteral("change"))), true);
    }
    out << RLine::separatorLine();
    const QString footer = settings_.receiptFooter();
    out << RLine::textLine(footer.isEmpty() ? s.t(QStringLiteral("thanks")) : footer, QStringLiteral("C"));
    out << RLine::cutLine();
    return out;
}
