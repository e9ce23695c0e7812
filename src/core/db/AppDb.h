#pragma once

#include "core/db/Customer.h"
#include "core/db/CustomersCompanion.h"
#include "core/db/DbTable.h"
#include "core/db/DbWorker.h"
#include "core/db/KvCompanion.h"
#include "core/db/KvData.h"
#include "core/db/LocalReceipt.h"
#include "core/db/LocalReceiptsCompanion.h"
#include "core/db/OutboxCompanion.h"
#include "core/db/OutboxCounts.h"
#include "core/db/OutboxData.h"
#include "core/db/Product.h"
#include "core/db/ProductsCompanion.h"
#include "core/db/Stock.h"
#include "core/db/StockAdjustment.h"
#include "core/db/StocksCompanion.h"

#include <QHash>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <nlohmann/json.hpp>

// The local database: a read copy of the server's products, stocks and customers, the outbox
// of operations, the receipts made on this device and the synchronisation state, in one
// SQLite file. Every statement runs on the one database worker; every call is a coroutine and
// fails with DbError.
class AppDb : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application root creates the database")

public:
    static constexpr int schemaVersion = DbConnection::schemaVersion;

    // Nothing touches the file until the first statement runs.
    explicit AppDb(QString path, QObject *parent = nullptr);
    ~AppDb() override;

    // "zarivo.sqlite" in the documents folder.
    [[nodiscard]] static QString defaultPath();
    [[nodiscard]] const QString &path() const { return path_; }

    [[nodiscard]] DbTable<Product> &products() { return products_; }
    [[nodiscard]] DbTable<Stock> &stocks() { return stocks_; }
    [[nodiscard]] DbTable<Customer> &customers() { return customers_; }
    [[nodiscard]] DbTable<OutboxData> &outbox() { return outbox_; }
    [[nodiscard]] DbTable<LocalReceipt> &localReceipts() { return localReceipts_; }
    [[nodiscard]] DbTable<KvData> &kv() { return kv_; }

    // The statements in one transaction: all of them or none.
    QCoro::Task<> batch(std::vector<SqlStatement> statements);
    // A statement with bound parameters that changes `tables`; returns the rows changed.
    QCoro::Task<qint64> customUpdate(std::string sql, std::vector<SqlValue> params, QStringList tables);

    // Pages of the pull: lists of server objects as they arrived. Products and stocks are
    // written all or nothing; customers one by one, so those before a failing one stay. The
    // lists are read into rows, and freed, on the calling thread before the worker writes them.
    QCoro::Task<> upsertProducts(nlohmann::ordered_json list);
    QCoro::Task<> upsertStocks(nlohmann::ordered_json list);
    QCoro::Task<> upsertCustomers(nlohmann::ordered_json list);
    // A whole pull page as the three upserts do it, and the cursor `cursorKey` → `cursor` with
    // it, in one durable commit. The cursor moves only when the whole page is written.
    QCoro::Task<> applyPullPage(nlohmann::ordered_json products, nlohmann::ordered_json stocks,
                                nlohmann::ordered_json customers, QString cursorKey, QString cursor);

    QCoro::Task<std::optional<QString>> kvGet(QString key);
    QCoro::Task<> kvSet(QString key, QString value);
    QCoro::Task<> kvRemove(QString key);

    // Grows with every change to products, stocks or customers (see DbConnection).
    QCoro::Task<quint64> catalogueVersion();
    // Active products by name (binary collation), and the stock rows of a store by product. Read
    // on a connection of their own, beside the worker: they see every write that has completed,
    // not one still waiting on the worker.
    QCoro::Task<std::vector<Product>> activeProducts();
    QCoro::Task<QHash<qint64, Stock>> stockMap(qint64 store);
    QCoro::Task<> adjustStock(qint64 store, qint64 product, double delta);
    // Empties products, stocks, customers and kv; the outbox and the local receipts stay.
    QCoro::Task<> clearAll();

    // Outbox. An insert has completed only once it is on disk.
    QCoro::Task<> insertOutbox(OutboxCompanion op);
    // The oldest pending operations, in the order they were queued.
    QCoro::Task<std::vector<OutboxData>> pendingOutbox(qint64 limit = 100);
    // Records the server's answer for one operation: "sent" when accepted, else "error".
    QCoro::Task<> markOutbox(QString clientOpId, bool accepted, QString error, QString result);
    QCoro::Task<qint64> deleteSentBefore(qint64 createdBeforeMs);
    QCoro::Task<qint64> deleteFailedOutbox();
    QCoro::Task<OutboxCounts> outboxCounts();

    // Local receipts. Saving replaces a receipt with the same local number.
    QCoro::Task<> saveLocalReceipt(LocalReceiptsCompanion receipt);
    QCoro::Task<> setServerNumber(QString localNumber, QString serverNumber);
    // The highest device sequence among the local receipts numbered `prefix`-N; 0 when none.
    QCoro::Task<qint64> highestLocalSeq(QString prefix);
    // The receipt numbered `prefix`-N with the highest N: this device's last sale.
    QCoro::Task<std::optional<LocalReceipt>> latestLocalReceipt(QString prefix);
    // The latest queue time in the outbox; 0 when it is empty.
    QCoro::Task<qint64> latestOutboxTime();

    // A completed sale in one transaction: its "sale.create" operation, the stock changes and
    // the local receipt. After any failure or crash either all of it is stored or none.
    QCoro::Task<> recordSale(OutboxCompanion op, std::vector<StockAdjustment> stock, LocalReceiptsCompanion receipt);

    // "ok" for a sound file.
    QCoro::Task<QString> integrityCheck();

private:
    static SqlStatement adjustStatement(const StockAdjustment &a);

    QString path_;
    DbWorker worker_;
    // The till's whole-catalogue reads: 100,000 products take most of a second, and on the worker
    // they held up the pages of a first pull that long. The file's log lets them read meanwhile.
    DbWorker reader_;
    DbTable<Product> products_{worker_};
    DbTable<Stock> stocks_{worker_};
    DbTable<Customer> customers_{worker_};
    DbTable<OutboxData> outbox_{worker_};
    DbTable<LocalReceipt> localReceipts_{worker_};
    DbTable<KvData> kv_{worker_};
};
