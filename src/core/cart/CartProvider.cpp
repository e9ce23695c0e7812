#include "core/cart/CartProvider.h"

#include "core/api/ApiClient.h"
#include "core/auth/AuthProvider.h"
#include "core/cart/CustomerDisplay.h"
#include "core/cart/ReceiptLayout.h"
#include "core/db/AppDb.h"
#include "core/db/CustomersCompanion.h"
#include "core/db/LocalReceiptsCompanion.h"
#include "core/db/StockAdjustment.h"
#include "core/platform/PreferencesStore.h"
#include "core/settings/SettingsController.h"
#include "core/storage/PrefKeys.h"
#include "core/sync/SyncService.h"
#include "core/utils/Fmt.h"
#include "core/utils/WireText.h"

#include <QDateTime>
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

} // namespace

CartProvider::CartProvider(AuthProvider &auth, AppDb &db, SettingsController &settings, SyncService &sync,
                           ApiClient &api, PreferencesStore &prefs, QObject *parent)
    : QObject(parent), auth_(auth), db_(db), settings_(settings), sync_(sync), api_(api), prefs_(prefs)
{
    display_ = new CustomerDisplay(auth_, settings_, sync_, api_, this);
    connect(display_, &CustomerDisplay::sent, this, &CartProvider::displaySent);
    seqWriteTimer_ = new QTimer(this);
    seqWriteTimer_->setSingleShot(true);
    seqWriteTimer_->setInterval(seqWriteDelayMs);
    connect(seqWriteTimer_, &QTimer::timeout, this, &CartProvider::writeSeq);
    catalogue_ = new Catalogue(auth_, db_, this);
    connect(catalogue_, &Catalogue::productsChanged, this, &CartProvider::productsChanged);
    connect(catalogue_, &Catalogue::changed, this, &CartProvider::notifyListeners);
    connect(catalogue_, &Catalogue::loadSettled, this, &CartProvider::loadSettled);
    // The device's last sale is read with the first catalogue, once per load until it has been read, as
    // the catalogue loads themselves are spaced out during a pull.
    connect(catalogue_, &Catalogue::loadSettled, this, [this] {
        if (!lastReceiptRead_)
            QCoro::connect(latestReceipt(), this, [](const std::optional<Json> &) {});
    });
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
    if (!lastReceiptRead_)
        co_await latestReceipt();
    if (self)
        co_await catalogue_->load();
}

void CartProvider::requestLoad()
{
    catalogue_->requestLoad();
}

// --- search ------------------------------------------------------------------------------

bool CartProvider::isFavorite(qint64 productId) const
{
    return settings_.favorites().contains(int(productId));
}

std::vector<int> CartProvider::visibleIndices() const
{
    const QList<int> favList = settings_.favorites();
    return catalogue_->search(query_, QSet<qint64>(favList.cbegin(), favList.cend()), favOnly_);
}

QList<Product> CartProvider::visibleProducts() const
{
    QList<Product> out;
    for (const int i : visibleIndices())
        out.append(products()[size_t(i)]);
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
    if (productIndex >= 0 && size_t(productIndex) < products().size())
        add(products()[size_t(productIndex)], qty);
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
    // The first product in name order among the candidates' matches.
    int at = -1;
    for (const QString &candidate : candidates) {
        const int p = catalogue_->byBarcode(candidate);
        if (p >= 0 && (at < 0 || p < at))
            at = p;
    }
    if (at < 0)
        return std::nullopt;
    const double sellPrice = products().sellPrice(size_t(at));

    double qty = 0.0;
    if (mode == QLatin1String("price"))
        qty = WireText::round3(value / (sellPrice > 0 ? sellPrice : 1.0));
    else
        qty = value / 1000.0;
    if (qty <= 0)
        return std::nullopt;
    const Product product = products()[size_t(at)];
    add(product, qty);
    return product;
}

std::optional<Product> CartProvider::scan(const QString &code)
{
    if (auto weighed = scanWeighed(code))
        return weighed;
    if (const int at = catalogue_->byBarcode(code); at >= 0) {
        const Product product = products()[size_t(at)];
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
    for (const Customer &c : customers())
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
    for (const Customer &c : customers()) {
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
    co_await catalogue_->loadCustomers();
    if (!self)
        co_return created;
    for (const Customer &c : customers())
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
    const StockTable::Level *stock = catalogue_->stockOf(productId);
    if (!stock)
        return std::nullopt;
    return stock->qty - inCart(productId);
}

std::optional<double> CartProvider::costOf(qint64 productId) const
{
    const StockTable::Level *stock = catalogue_->stockOf(productId);
    if (!stock)
        return std::nullopt;
    return stock->avgCost;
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
            if (catalogue_->stockOf(line.productId))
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
    // The cart that was paid, not whichever cart the cashier has turned to since.
    display_->showPaid(cart, given.value_or(0.0), change.value_or(0.0));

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
            catalogue_->take(line.productId, line.qty);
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

CartProvider::Json CartProvider::_displayPayload(const QString &state, std::optional<double> given,
                                                 std::optional<double> change) const
{
    return display_->payloadOf(activeCart(), state, given, change);
}

CartProvider::Json CartProvider::displayPayloadOf(const Cart &c, const QString &state, std::optional<double> given,
                                                  std::optional<double> change) const
{
    return display_->payloadOf(c, state, given, change);
}

void CartProvider::notifyListeners()
{
    Q_EMIT changed();
    display_->show(activeCart());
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
    return ReceiptLayout::lines(receipt, s, settings_, auth_);
}
