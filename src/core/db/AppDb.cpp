/*
 * Wraps the till's SQLite database in asynchronous calls, each handing over a query or a lambda to
 * be run on a connection. The two big reads, products and a store's stock, go through reader_,
 * while the lambdas that write go through worker_. A sale enters by recordSale(), is picked up by
 * pendingOutbox(), gets its answer in markOutbox(), and is removed later by deleteSentBefore() or
 * deleteFailedOutbox(). The small helpers on top keep the conditions and records these calls are
 * built from.
 */
#include "core/db/AppDb.h"

#include <QDateTime>
#include <QDir>
#include <QSet>
#include <QStandardPaths>

namespace {

// Stamps the current time when called, so updatedAt is the moment of the request, not of the
// write.
KvCompanion kvRecord(const QString &key, const QString &value)
{
    KvCompanion record;
    record.key = key;
    record.value = value;
    record.updatedAt = QDateTime::currentMSecsSinceEpoch();
    return record;
}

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
// The outbox and the local receipts are not in this list, so clearAll() leaves unsent sales
// queued.
std::vector<SqlStatement> clearStatements()
{
    return {DbTable<Product>::deleteStatement({}), DbTable<Stock>::deleteStatement({}),
            DbTable<Customer>::deleteStatement({}), DbTable<KvData>::deleteStatement({})};
}
// An error text is dropped when the operation was accepted, while the result is kept either way.
// attempts is set to 1, not counted up.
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

// Members are initialised in the order of their declaration, so path_ has to be declared ahead of
// worker_ and reader_, which are made from it; the parameter itself has been moved from by then.
AppDb::AppDb(QString path, QObject *parent)
    : QObject(parent)
    , path_(std::move(path))
    , worker_(path_)
    , reader_(path_)
{
}

AppDb::~AppDb() = default;

// Only puts the path together; neither the folder nor the file is created here.
QString AppDb::defaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("zarivo.sqlite"));
}

// Not a coroutine itself: it returns the worker's task, and its parameters are gone after that.
// The lambda must therefore own all it uses, which is why this and the methods below move or copy
// values into the capture instead of referring to them.
QCoro::Task<> AppDb::batch(std::vector<SqlStatement> statements)
{
    return worker_.run([statements = std::move(statements)](DbConnection &c) { c.batch(statements); });
}

QCoro::Task<qint64> AppDb::customUpdate(std::string sql, std::vector<SqlValue> params, QStringList tables)
{
    // The tables are named for the readers of the call; SQLite itself knows what changes.
    Q_UNUSED(tables);
    return worker_.run([s = SqlStatement{std::move(sql), std::move(params)}](DbConnection &c) { return c.execute(s); });
}

// Each list is read into rows here, and its JSON freed here, on the caller's thread (see PulledRows).
QCoro::Task<> AppDb::upsertProducts(nlohmann::ordered_json list)
{
    return worker_.run([page = PulledRows::read(&list, nullptr, nullptr)](DbConnection &c) { c.upsertProducts(page); });
}

QCoro::Task<> AppDb::upsertStocks(nlohmann::ordered_json list)
{
    return worker_.run([page = PulledRows::read(nullptr, &list, nullptr)](DbConnection &c) { c.upsertStocks(page); });
}

QCoro::Task<> AppDb::upsertCustomers(nlohmann::ordered_json list)
{
    return worker_.run([page = PulledRows::read(nullptr, nullptr, &list)](DbConnection &c) { c.upsertCustomers(page); });
}

QCoro::Task<> AppDb::applyPullPage(nlohmann::ordered_json products, nlohmann::ordered_json stocks,
                                   nlohmann::ordered_json customers, QString cursorKey, QString cursor)
{
    // The cursor travels in one call with the rows it belongs to. Were it stored first by a
    // kvSet() of its own, a stop in between would leave a cursor past rows that never arrived.
    return worker_.run([page = PulledRows::read(&products, &stocks, &customers),
                        record = kvRecord(cursorKey, cursor)](DbConnection &c) {
        c.applyPullPage(page, DbTable<KvData>::insertOrUpdateStatement(record));
    });
}

QCoro::Task<std::optional<QString>> AppDb::kvGet(QString key)
{
    return worker_.run([key = std::move(key)](DbConnection &c) -> std::optional<QString> {
        std::vector<KvData> rows = c.select<KvData>(DbTable<KvData>::selectStatement(keyIs(key)));
        // No row gives nullopt, which callers can tell from a key stored with an empty value.
        if (rows.empty())
            return std::nullopt;
        return std::move(rows.front().value);
    });
}

QCoro::Task<> AppDb::kvSet(QString key, QString value)
{
    return worker_.run([record = kvRecord(key, value)](DbConnection &c) {
        c.execute(DbTable<KvData>::insertOrUpdateStatement(record));
    });
}

QCoro::Task<> AppDb::kvRemove(QString key)
{
    return worker_.run([key = std::move(key)](DbConnection &c) { c.execute(DbTable<KvData>::deleteStatement(keyIs(key))); });
}

QCoro::Task<quint64> AppDb::catalogueVersion()
{
    return worker_.run([](DbConnection &c) { return c.catalogueVersion(); });
}

QCoro::Task<std::vector<Product>> AppDb::activeProducts()
{
    return reader_.run([](DbConnection &c) {
        std::vector<Product> rows = c.select<Product>(DbTable<Product>::selectStatement(activeByName()));
        // A big catalogue repeats a few units, categories and suppliers 100,000 times: one shared
        // copy of each. The server's change time is never read at the till.
        QSet<QString> seen;
        // QString shares its data implicitly, so the assignment swaps the row's own block for the
        // first one seen, and the spare is freed. One set serves all three fields, so a text used
        // both as category and as supplier is also held once.
        auto shared = [&seen](QString &text) {
            const auto it = seen.constFind(text);
            if (it != seen.constEnd())
                text = *it;
            else
                seen.insert(text);
        };
        for (Product &p : rows) {
            shared(p.unit);
            shared(p.category);
            shared(p.supplier);
            p.updatedAt = QString();
        }
        return rows;
    });
}

QCoro::Task<QHash<qint64, Stock>> AppDb::stockMap(qint64 store)
{
    return reader_.run([store](DbConnection &c) {
        QHash<qint64, Stock> map;
        for (Stock &row : c.select<Stock>(DbTable<Stock>::selectStatement(storeIs(store)))) {
            row.updatedAt = QString(); // never read at the till
            // insert() replaces, so if a store had two rows for one product, the one read later
            // would stand.
            map.insert(row.product, std::move(row));
        }
        return map;
    });
}

// Adds to the stored quantity instead of setting it, so changes add up in any order: 10 with -3
// and then -2 ends at 5. A product without a row in that store matches nothing, and no row is made
// for it.
SqlStatement AppDb::adjustStatement(const StockAdjustment &a)
{
    return SqlStatement{R"(UPDATE stocks SET qty = qty + ? WHERE store = ? AND product = ?)",
                        {a.delta, a.store, a.product}};
}

// Changes the quantity alone: unlike recordSale(), it notes nothing in outbox_stock, so the change
// is tied to no queued operation.
QCoro::Task<> AppDb::adjustStock(qint64 store, qint64 product, double delta)
{
    return worker_.run([a = StockAdjustment{store, product, delta}](DbConnection &c) { c.execute(adjustStatement(a)); });
}

QCoro::Task<> AppDb::clearAll()
{
    return batch(clearStatements());
}

QCoro::Task<> AppDb::insertOutbox(OutboxCompanion op)
{
    return worker_.run([op = std::move(op)](DbConnection &c) { c.insert(DbTable<OutboxData>::insertStatement(op)); });
}

// Oldest first, up to the limit. Operations marked as failed are not pending and so don't come
// back here.
QCoro::Task<std::vector<OutboxData>> AppDb::pendingOutbox(qint64 limit)
{
    return outbox_.select(oldestPending(limit));
}

// Both answers take the operation out of the pending ones. The quantity in stocks is left as it
// is; only the note of the operation's stock change goes, in the same batch as the new status.
QCoro::Task<> AppDb::markOutbox(QString clientOpId, bool accepted, QString error, QString result)
{
    return worker_.run([answer = serverAnswer(accepted, std::move(error), std::move(result)),
                        where = opIs(clientOpId), id = clientOpId](DbConnection &c) {
        // Answered either way: a pulled stock row from now on counts the operation or never will.
        c.batch({DbTable<OutboxData>::updateStatement(answer, where),
                 SqlStatement{R"(DELETE FROM "outbox_stock" WHERE "client_op_id" = ?)", {id}}});
    });
}

// Goes by when the operation was created, not when it was sent. Pending and failed ones stay,
// however old they are.
QCoro::Task<qint64> AppDb::deleteSentBefore(qint64 createdBeforeMs)
{
    return outbox_.remove(sentBefore(createdBeforeMs));
}

QCoro::Task<qint64> AppDb::deleteFailedOutbox()
{
    return outbox_.remove(failedOps());
}

QCoro::Task<OutboxCounts> AppDb::outboxCounts()
{
    return worker_.run([](DbConnection &c) {
        // Two counts over the status index: the sent operations kept for a week are never read.
        SQLite::Statement &q = c.prepared(R"(SELECT (SELECT COUNT(*) FROM "outbox" WHERE "status" = 'pending'), )"
                                          R"((SELECT COUNT(*) FROM "outbox" WHERE "status" = 'error'))");
        // The statement is held by reference and outlives this lambda. The guard resets it on
        // every way out, an exception included; left in mid-row it would keep its read open.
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
    return worker_.run([receipt = std::move(receipt)](DbConnection &c) {
        c.execute(DbTable<LocalReceipt>::insertOrUpdateStatement(receipt));
    });
}

QCoro::Task<> AppDb::setServerNumber(QString localNumber, QString serverNumber)
{
    // Only the field to change is filled in. A local number that isn't stored matches no row, and
    // nothing happens.
    LocalReceiptsCompanion change;
    change.serverNumber = std::move(serverNumber);
    return worker_.run([change = std::move(change), where = receiptIs(localNumber)](DbConnection &c) {
        c.execute(DbTable<LocalReceipt>::updateStatement(change, where));
    });
}

// Finds the highest number used after a prefix, 0 if there is none. For "A1" the text becomes
// "A1-", three characters long; substr counts from 1, so the number starts at 4 and "A1-0042"
// gives 42. The dash keeps "A12-7" out, and the cast compares numbers, since as text "9" would
// beat "10".
QCoro::Task<qint64> AppDb::highestLocalSeq(QString prefix)
{
    return worker_.run([prefix = prefix.toStdString() + "-"](DbConnection &c) -> qint64 {
        SQLite::Statement &q = c.prepared(
            R"(SELECT COALESCE(MAX(CAST(substr("local_number", ?) AS INTEGER)), 0) FROM "local_receipts" )"
            R"(WHERE substr("local_number", 1, ?) = ?)");
        // SQLite refuses to bind to a statement that has been stepped and not reset. Resetting
        // first also covers an earlier run that left by an exception before its closing reset.
        q.reset();
        q.bind(1, int(prefix.size()) + 1);
        q.bind(2, int(prefix.size()));
        q.bind(3, prefix);
        const qint64 highest = q.executeStep() ? q.getColumn(0).getInt64() : 0;
        q.reset();
        return highest;
    });
}

QCoro::Task<std::optional<LocalReceipt>> AppDb::latestLocalReceipt(QString prefix)
{
    const QString head = prefix + u'-';
    // By the device number, not by the clock: a clock set back must not hide the newest sale.
    Query q = Query::matching(R"(substr("local_number", 1, ?) = ?)", {qint64(head.size()), head})
                  .orderedBy(R"(CAST(substr("local_number", ?) AS INTEGER) DESC, "created_at" DESC)", 1);
    // Placeholders are filled by position: the two of the condition come first, then this one of
    // the ordering, so it has to be appended after them. The + 1 steps past the dash to the first
    // digit.
    q.params.push_back(qint64(head.size()) + 1);
    std::vector<LocalReceipt> rows = co_await localReceipts_.select(std::move(q));
    if (rows.empty())
        co_return std::nullopt;
    co_return std::move(rows.front());
}

QCoro::Task<qint64> AppDb::latestOutboxTime()
{
    return worker_.run([](DbConnection &c) -> qint64 {
        // Looks at all operations, whatever their status, and gives 0 for an empty outbox.
        SQLite::Statement &q = c.prepared(R"(SELECT COALESCE(MAX("created_at"), 0) FROM "outbox")");
        q.reset();
        const qint64 latest = q.executeStep() ? q.getColumn(0).getInt64() : 0;
        q.reset();
        return latest;
    });
}

QCoro::Task<> AppDb::recordSale(OutboxCompanion op, std::vector<StockAdjustment> stock, LocalReceiptsCompanion receipt)
{
    return worker_.run([op = std::move(op), stock = std::move(stock), receipt = std::move(receipt)](DbConnection &c) {
        // Both records are checked before anything runs.
        std::vector<SqlStatement> statements;
        // Two statements per stock change, plus the operation and the receipt: three changes make
        // 8.
        statements.reserve(2 * stock.size() + 2);
        statements.push_back(DbTable<OutboxData>::insertStatement(op));
        for (const StockAdjustment &a : stock) {
            statements.push_back(adjustStatement(a));
            // Keeps the change under the operation's id until markOutbox() deletes it by that same
            // id, so a change not yet answered by the server can be told from the rest of the
            // quantity.
            statements.push_back(SqlStatement{
                R"(INSERT INTO "outbox_stock" ("client_op_id", "store", "product", "delta") VALUES (?, ?, ?, ?))",
                {op.clientOpId.value_or(QString()), a.store, a.product, a.delta}});
        }
        statements.push_back(DbTable<LocalReceipt>::insertOrUpdateStatement(receipt));
        // Handed over as one batch, so that the operation, its stock changes and the receipt stay
        // together; run as separate calls, a stop in between could leave a queued sale without its
        // receipt.
        c.batch(statements);
    });
}

QCoro::Task<QString> AppDb::integrityCheck()
{
    return worker_.run([](DbConnection &c) { return c.integrityCheck(); });
}
