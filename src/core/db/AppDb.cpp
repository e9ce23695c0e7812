#include "core/db/AppDb.h"

#include <QDateTime>
#include <QDir>
#include <QStandardPaths>

namespace {

KvCompanion kvRecord(const QString &key, const QString &value)
{
    KvCompanion record;
    record.key = key;
    record.value = value;
    record.updatedAt = QDateTime::currentMSecsSinceEpoch();
    return record;
}

// Conditions are built outside the coroutines: g++ 12 miscompiles string literals that
// initialise temporaries inside a coroutine.
Query keyIs(const QString &key) { return Query::matching(R"("key" = ?)", {key}); }
Query activeByName() { return Query::matching(R"("is_active" = 1)").orderedBy(R"("name")"); }
Query storeIs(qint64 store) { return Query::matching(R"("store" = ?)", {store}); }
// Operations queued within the same millisecond keep their queue order.
Query oldestPending(qint64 limit)
{
    return Query::matching(R"("status" = 'pending')").orderedBy(R"("created_at", rowid)", limit);
}
Query opIs(const QString &id) { return Query::matching(R"("client_op_id" = ?)", {id}); }
Query sentBefore(qint64 ms) { return Query::matching(R"("status" = 'sent' AND "created_at" < ?)", {ms}); }
Query failedOps() { return Query::matching(R"("status" = 'error')"); }
std::vector<SqlStatement> clearStatements()
{
    return {DbTable<Product>::deleteStatement({}), DbTable<Stock>::deleteStatement({}),
            DbTable<Customer>::deleteStatement({}), DbTable<KvData>::deleteStatement({})};
}
OutboxCompanion serverAnswer(bool accepted, QString error, QString result)
{
    OutboxCompanion answer;
    answer.status = accepted ? QStringLiteral("sent") : QStringLiteral("error");
    answer.error = accepted ? QString() : std::move(error);
    answer.result = std::move(result);
    answer.attempts = 1;
    return answer;
}
Query receiptIs(const QString &number) { return Query::matching(R"("local_number" = ?)", {number}); }

} // namespace

AppDb::AppDb(QString path, QObject *parent)
    : QObject(parent)
    , path_(std::move(path))
    , worker_(path_)
{
}

AppDb::~AppDb() = default;

QString AppDb::defaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("zarivo.sqlite"));
}

QCoro::Task<> AppDb::batch(std::vector<SqlStatement> statements)
{
    co_await worker_.run([statements = std::move(statements)](DbConnection &c) { c.batch(statements); });
}

QCoro::Task<qint64> AppDb::customUpdate(std::string sql, std::vector<SqlValue> params, QStringList tables)
{
    // The tables are named for readers of the call; SQLite itself tracks what changes.
    Q_UNUSED(tables);
    co_return co_await worker_.run([s = SqlStatement{std::move(sql), std::move(params)}](DbConnection &c) {
        return c.execute(s);
    });
}

QCoro::Task<> AppDb::upsertProducts(nlohmann::ordered_json list)
{
    co_await worker_.run([list = std::move(list)](DbConnection &c) { c.upsertProducts(list); });
}

QCoro::Task<> AppDb::upsertStocks(nlohmann::ordered_json list)
{
    co_await worker_.run([list = std::move(list)](DbConnection &c) { c.upsertStocks(list); });
}

QCoro::Task<> AppDb::upsertCustomers(nlohmann::ordered_json list)
{
    co_await worker_.run([list = std::move(list)](DbConnection &c) { c.upsertCustomers(list); });
}

QCoro::Task<std::optional<QString>> AppDb::kvGet(QString key)
{
    const std::optional<KvData> row = co_await kv_.selectOne(keyIs(key));
    if (!row)
        co_return std::nullopt;
    co_return row->value;
}

QCoro::Task<> AppDb::kvSet(QString key, QString value)
{
    co_await kv_.insertOrUpdate(kvRecord(key, value));
}

QCoro::Task<> AppDb::kvRemove(QString key)
{
    co_await kv_.remove(keyIs(key));
}

QCoro::Task<std::vector<Product>> AppDb::activeProducts()
{
    co_return co_await products_.select(activeByName());
}

QCoro::Task<QHash<qint64, Stock>> AppDb::stockMap(qint64 store)
{
    SqlStatement s = DbTable<Stock>::selectStatement(storeIs(store));
    co_return co_await worker_.run([s = std::move(s)](DbConnection &c) {
        QHash<qint64, Stock> map;
        for (Stock &row : c.select<Stock>(s))
            map.insert(row.product, std::move(row));
        return map;
    });
}

SqlStatement AppDb::adjustStatement(const StockAdjustment &a)
{
    return SqlStatement{R"(UPDATE stocks SET qty = qty + ? WHERE store = ? AND product = ?)",
                        {a.delta, a.store, a.product}};
}

QCoro::Task<> AppDb::adjustStock(qint64 store, qint64 product, double delta)
{
    SqlStatement s = adjustStatement(StockAdjustment{store, product, delta});
    co_await worker_.run([s = std::move(s)](DbConnection &c) { c.execute(s); });
}

QCoro::Task<> AppDb::clearAll()
{
    co_await batch(clearStatements());
}

QCoro::Task<> AppDb::insertOutbox(OutboxCompanion op)
{
    co_await outbox_.insert(std::move(op));
}

QCoro::Task<std::vector<OutboxData>> AppDb::pendingOutbox(qint64 limit)
{
    co_return co_await outbox_.select(oldestPending(limit));
}

QCoro::Task<> AppDb::markOutbox(QString clientOpId, bool accepted, QString error, QString result)
{
    co_await outbox_.update(serverAnswer(accepted, std::move(error), std::move(result)), opIs(clientOpId));
}

QCoro::Task<qint64> AppDb::deleteSentBefore(qint64 createdBeforeMs)
{
    co_return co_await outbox_.remove(sentBefore(createdBeforeMs));
}

QCoro::Task<qint64> AppDb::deleteFailedOutbox()
{
    co_return co_await outbox_.remove(failedOps());
}

QCoro::Task<OutboxCounts> AppDb::outboxCounts()
{
    co_return co_await worker_.run([](DbConnection &c) {
        SQLite::Statement &q = c.prepared(
            R"(SELECT COALESCE(SUM("status" = 'pending'), 0), COALESCE(SUM("status" = 'error'), 0) FROM "outbox")");
        DbConnection::Reset reset{q};
        OutboxCounts counts;
        if (q.executeStep()) {
            counts.pending = q.getColumn(0).getInt64();
            counts.failed = q.getColumn(1).getInt64();
        }
        return counts;
    });
}

QCoro::Task<> AppDb::saveLocalReceipt(LocalReceiptsCompanion receipt)
{
    co_await localReceipts_.insertOrUpdate(std::move(receipt));
}

QCoro::Task<> AppDb::setServerNumber(QString localNumber, QString serverNumber)
{
    LocalReceiptsCompanion change;
    change.serverNumber = serverNumber;
    co_await localReceipts_.update(change, receiptIs(localNumber));
}

QCoro::Task<> AppDb::recordSale(OutboxCompanion op, std::vector<StockAdjustment> stock, LocalReceiptsCompanion receipt)
{
    // Both records are checked before anything runs.
    std::vector<SqlStatement> statements;
    statements.reserve(stock.size() + 2);
    statements.push_back(DbTable<OutboxData>::insertStatement(op));
    for (const StockAdjustment &a : stock)
        statements.push_back(adjustStatement(a));
    statements.push_back(DbTable<LocalReceipt>::insertOrUpdateStatement(receipt));
    co_await batch(std::move(statements));
}

QCoro::Task<QString> AppDb::integrityCheck()
{
    co_return co_await worker_.run([](DbConnection &c) { return c.integrityCheck(); });
}
