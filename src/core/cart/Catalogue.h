#pragma once

#include "core/cart/ProductSearchIndex.h"
#include "core/cart/ProductTable.h"
#include "core/cart/StockTable.h"
#include "core/db/Customer.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <coroutine>
#include <optional>
#include <vector>

class AppDb;
class AuthProvider;
class QTimer;

// What the till sells from: the active products with their search index, the current store's stock and
// the active customers, read from the local database and read again when a pull or a sale changed it.
class Catalogue : public QObject {
    Q_OBJECT

public:
    static constexpr int maxVisible = 200;

    Catalogue(AuthProvider &auth, AppDb &db, QObject *parent = nullptr);
    ~Catalogue() override;

    // Reads products, stocks and customers. Calls made while one runs join it and cause one more read
    // after it, so a burst of sync notifications costs two.
    QCoro::Task<> load();
    // A load, at most once a second while a pull brings page after page.
    void requestLoad();
    // No read running and none waiting for its turn.
    [[nodiscard]] bool settled() const;
    // Reads the customers alone, after one was added on this device.
    QCoro::Task<> loadCustomers();

    [[nodiscard]] const ProductTable &products() const { return products_; }
    [[nodiscard]] const StockTable &stocks() const { return stocks_; }
    [[nodiscard]] const std::vector<Customer> &customers() const { return customers_; }

    // Indices into `products()` of a search: the favourites first, name order kept within both groups,
    // at most `maxVisible`. An empty query lists everything; `favOnly` then lists the favourites alone.
    [[nodiscard]] std::vector<int> search(const QString &query, const QSet<qint64> &favorites, bool favOnly) const;
    // Index into `products()` of the first product (in name order) that carries the barcode, or -1.
    [[nodiscard]] int byBarcode(const QString &barcode) const { return products_.byBarcode(barcode); }
    [[nodiscard]] const StockTable::Level *stockOf(qint64 productId) const { return stocks_.find(productId); }
    // A sale of this device took `qty` from the stored stock: the held figure follows without a re-read.
    void take(qint64 productId, double qty);

Q_SIGNALS:
    // The product list itself was replaced by a load.
    void productsChanged();
    // Anything held changed: products, stocks or customers.
    void changed();
    // A load and the reloads it gathered have ended, well or not.
    void loadSettled();

private:
    QCoro::Task<> loadOnce();

    AuthProvider &auth_;
    AppDb &db_;
    ProductTable products_;
    ProductSearchIndex index_;
    StockTable stocks_;
    std::vector<Customer> customers_;
    // What the held products, stocks and customers were read at.
    std::optional<quint64> loadedVersion_;
    std::optional<qint64> loadedStore_;
    bool loading_ = false;
    bool loadAgain_ = false;
    static constexpr int reloadEveryMs = 1000;
    QElapsedTimer sinceLoadRequest_;
    // How long the last read took, from the database to the index.
    qint64 lastReadMs_ = 0;
    QTimer *reloadTimer_ = nullptr;
    // Callers of `load` that joined a running one; resumed when it ends. (Awaiting a signal
    // in a loop is unsafe with QCoro 0.8, whose signal awaiter can outlive its timer.)
    std::vector<std::coroutine_handle<>> loadWaiters_;
    struct LoadDone {
        Catalogue *catalogue;
        [[nodiscard]] bool await_ready() const noexcept { return !catalogue->loading_; }
        void await_suspend(std::coroutine_handle<> waiter) { catalogue->loadWaiters_.push_back(waiter); }
        void await_resume() const noexcept {}
    };
};
