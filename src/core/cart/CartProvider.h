#pragma once

#include "core/cart/Cart.h"
#include "core/cart/Catalogue.h"
#include "core/cart/CustomerDisplay.h"
#include "core/db/Customer.h"
#include "core/db/Product.h"
#include "core/db/Stock.h"
#include "core/printer/RLine.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

class ApiClient;
class AppDb;
class AuthProvider;
class PreferencesStore;
class QTimer;
class S;
class SettingsController;
class SyncService;

// The till's model: the open carts, search and barcode lookup (weighing-scale labels included) in
// the catalogue it sells from, the price, quantity and discount rules, the customer of a sale and
// the completion of a sale. Works on the local database alone; the server hears of a sale through
// the outbox and, when enabled, the customer display.
class CartProvider : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application root creates the one CartProvider")

    Q_PROPERTY(int active READ active NOTIFY changed)
    Q_PROPERTY(int cartCount READ cartCount NOTIFY changed)
    // Number of lines of every open cart, in order.
    Q_PROPERTY(QList<int> cartSizes READ cartSizes NOTIFY changed)
    // The active cart's lines as maps: productId, name, unit, byWeight, qty, price, discount,
    // amount, and stockLeft (absent when the store keeps no stock of the product).
    Q_PROPERTY(QVariantList lines READ lineMaps NOTIFY changed)
    Q_PROPERTY(bool hasLines READ hasLines NOTIFY changed)
    Q_PROPERTY(double linesTotal READ linesTotal NOTIFY changed)
    Q_PROPERTY(double total READ total NOTIFY changed)
    Q_PROPERTY(double discount READ discount NOTIFY changed)
    Q_PROPERTY(QString discountNote READ discountNote NOTIFY changed)
    Q_PROPERTY(double expectedProfit READ expectedProfit NOTIFY changed)
    Q_PROPERTY(bool hasCustomer READ hasCustomer NOTIFY changed)
    Q_PROPERTY(QString customerName READ customerName NOTIFY changed)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(bool favOnly READ favOnly NOTIFY changed)
    Q_PROPERTY(int productCount READ productCount NOTIFY productsChanged)
    Q_PROPERTY(bool hasLastReceipt READ hasLastReceipt NOTIFY changed)
    // A sale is being completed; a second pay action is ignored meanwhile.
    Q_PROPERTY(bool completing READ completing NOTIFY changed)

public:
    using Json = nlohmann::ordered_json;

    static constexpr int maxVisible = Catalogue::maxVisible;
    static constexpr int displayDelayMs = CustomerDisplay::delayMs;

    CartProvider(AuthProvider &auth, AppDb &db, SettingsController &settings, SyncService &sync, ApiClient &api,
                 PreferencesStore &prefs, QObject *parent = nullptr);
    ~CartProvider() override;

    // Reloads products, stocks and customers from the database. Calls made while one runs
    // join it and cause one more run after it, so a burst of sync notifications costs two.
    QCoro::Task<> load();
    Q_INVOKABLE void requestLoad();

    [[nodiscard]] std::optional<qint64> storeId() const;
    [[nodiscard]] SettingsController &settings() const { return settings_; }
    [[nodiscard]] SyncService &sync() const { return sync_; }

    [[nodiscard]] Catalogue &catalogue() const { return *catalogue_; }
    [[nodiscard]] const ProductTable &products() const { return catalogue_->products(); }
    [[nodiscard]] const StockTable &stocks() const { return catalogue_->stocks(); }
    [[nodiscard]] const std::vector<Customer> &customers() const { return catalogue_->customers(); }
    [[nodiscard]] const std::vector<Cart> &carts() const { return carts_; }
    [[nodiscard]] const Cart &activeCart() const { return carts_[size_t(active_)]; }
    [[nodiscard]] const std::optional<Json> &lastReceipt() const { return lastReceipt_; }
    // This device's last sale: the one completed in this run, else the newest stored receipt,
    // so that a restart does not forget it. None when the device has sold nothing.
    QCoro::Task<std::optional<Json>> latestReceipt();

    // Indices into `products()` of what the grid shows: favourites first, name order kept
    // within both groups, at most 200.
    [[nodiscard]] std::vector<int> visibleIndices() const;
    [[nodiscard]] QList<Product> visibleProducts() const;
    [[nodiscard]] bool isFavorite(qint64 productId) const;

    Q_INVOKABLE void setQuery(const QString &query);
    Q_INVOKABLE void toggleFav();

    void add(const Product &product, double qty = 1.0);
    // For QML: the product at that index of `products()`.
    Q_INVOKABLE void addAt(int productIndex, double qty = 1.0);
    // Finds the product by barcode, weighing-scale labels included, and adds it.
    std::optional<Product> scan(const QString &code);

    // Lines are indices into the active cart.
    Q_INVOKABLE void setQty(int line, double qty);
    Q_INVOKABLE void setPrice(int line, double price);
    Q_INVOKABLE void setLineDiscount(int line, double amount);
    Q_INVOKABLE void remove(int line);
    Q_INVOKABLE void setCartDiscount(double amount, const QString &note);
    Q_INVOKABLE void clear();
    Q_INVOKABLE void newCart();
    Q_INVOKABLE void switchCart(int index);
    Q_INVOKABLE void closeCart();

    void setCustomer(const std::optional<Customer> &customer);
    // For QML: by local row id; a negative id detaches.
    Q_INVOKABLE void setCustomerByLocalId(qint64 localId);
    [[nodiscard]] std::optional<Customer> currentCustomer() const;
    // {"id": …} or {"client_ref": …}, as the server expects it.
    [[nodiscard]] std::optional<Json> customerRef() const;
    // Queues "customer.create" and stores the customer locally; works offline.
    QCoro::Task<Customer> createCustomer(QString name, QString phone);

    [[nodiscard]] std::optional<double> stockLeft(qint64 productId) const;
    [[nodiscard]] double inCart(qint64 productId) const;
    [[nodiscard]] std::optional<double> costOf(qint64 productId) const;

    // Completes the active cart's sale on the device and returns its receipt. `payments` is a
    // list of {"method", "amount"}; `change` and `given` come from the cash dialog.
    QCoro::Task<Json> finishSale(Json payments, std::optional<double> change, std::optional<double> given);
    // The printed form of a receipt map (a sale of this device or one converted from the server).
    [[nodiscard]] RLines receiptLines(const QVariantMap &receipt, const S &strings) const;
    // The customer display's state of the active cart.
    [[nodiscard]] Json _displayPayload(const QString &state, std::optional<double> given = std::nullopt,
                                       std::optional<double> change = std::nullopt) const;
    // The same for any open cart.
    [[nodiscard]] Json displayPayloadOf(const Cart &cart, const QString &state,
                                        std::optional<double> given = std::nullopt,
                                        std::optional<double> change = std::nullopt) const;

    // The device receipt number's prefix: the platform word, upper-cased, three letters.
    [[nodiscard]] QString platformPrefix() const;

    [[nodiscard]] int active() const { return active_; }
    [[nodiscard]] int cartCount() const { return int(carts_.size()); }
    [[nodiscard]] QList<int> cartSizes() const;
    [[nodiscard]] QVariantList lineMaps() const;
    [[nodiscard]] bool hasLines() const { return !activeCart().lines.isEmpty(); }
    [[nodiscard]] double linesTotal() const { return activeCart().linesTotal(); }
    [[nodiscard]] double total() const { return activeCart().total(); }
    [[nodiscard]] double discount() const { return activeCart().discount; }
    [[nodiscard]] QString discountNote() const { return activeCart().discountNote; }
    [[nodiscard]] double expectedProfit() const;
    [[nodiscard]] bool hasCustomer() const { return currentCustomer().has_value(); }
    [[nodiscard]] QString customerName() const;
    [[nodiscard]] QString query() const { return query_; }
    [[nodiscard]] bool favOnly() const { return favOnly_; }
    [[nodiscard]] int productCount() const { return int(products().size()); }
    [[nodiscard]] bool hasLastReceipt() const { return lastReceipt_.has_value(); }
    [[nodiscard]] bool completing() const { return completing_; }

Q_SIGNALS:
    // After every change of the carts, the search or the loaded data.
    void changed();
    // The product list itself was replaced by a load.
    void productsChanged();
    // A customer display request was sent; for tests and diagnostics.
    void displaySent(const QString &state);
    // A load and the reloads it gathered have ended, well or not.
    void loadSettled();

private:
    void notifyListeners();
    [[nodiscard]] std::optional<Product> scanWeighed(const QString &code);
    [[nodiscard]] Cart &cart() { return carts_[size_t(active_)]; }
    [[nodiscard]] bool validLine(int line) const;

    AuthProvider &auth_;
    AppDb &db_;
    SettingsController &settings_;
    SyncService &sync_;
    ApiClient &api_;
    PreferencesStore &prefs_;

    std::vector<Cart> carts_{Cart{}};
    quint64 lastCartSerial_ = 0;
    // The highest device number this run has used or found among the stored receipts.
    std::optional<qint64> seqFloor_;
    int active_ = 0;
    Catalogue *catalogue_ = nullptr;
    std::optional<Json> lastReceipt_;
    // The stored receipts have been asked for the last one.
    bool lastReceiptRead_ = false;
    QString query_;
    bool favOnly_ = false;
    bool completing_ = false;
    static constexpr int seqWriteDelayMs = 1000;
    QTimer *seqWriteTimer_ = nullptr;
    void writeSeq();
    CustomerDisplay *display_ = nullptr;
};
