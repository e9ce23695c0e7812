#include "core/db/DbConnection.h"

#include "core/db/ServerJson.h"

#include <QDir>
#include <QFileInfo>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string_view>
#include <unordered_set>
#include <sqlite3.h>
#include <QStringList>

namespace {

// The stock changes of operations the server has not confirmed yet: a pulled stock row was read
// on the server without them, so they are applied again on top of it.
constexpr const char *pendingStockSql =
    R"(CREATE TABLE "outbox_stock" ("client_op_id" TEXT NOT NULL, "store" INTEGER NOT NULL, )"
    R"("product" INTEGER NOT NULL, "delta" REAL NOT NULL))";
constexpr const char *pendingStockByOpSql = R"(CREATE INDEX "outbox_stock_op" ON "outbox_stock" ("client_op_id"))";
constexpr const char *pendingStockByItemSql =
    R"(CREATE INDEX "outbox_stock_item" ON "outbox_stock" ("store", "product"))";
// A sale changes its lines' stock rows by (store, product); without this each line scans them all.
constexpr const char *stocksByItemSql = R"(CREATE INDEX "stocks_item" ON "stocks" ("store", "product"))";
// The counts and the push read the pending and failed operations only.
constexpr const char *outboxByStatusSql = R"(CREATE INDEX "outbox_status" ON "outbox" ("status", "created_at"))";

// Tables in the order they are created, then their indices. No views or triggers.
constexpr const char *schemaSql[] = {
    R"(CREATE TABLE "products" ("id" INTEGER NOT NULL, "name" TEXT NOT NULL, "barcode" TEXT NULL, )"
    R"("unit" TEXT NOT NULL DEFAULT 'DONA', "category" TEXT NOT NULL DEFAULT '', )"
    R"("supplier" TEXT NOT NULL DEFAULT '', "sell_price" REAL NOT NULL DEFAULT 0.0, )"
    R"("image_data" TEXT NOT NULL DEFAULT '', "quick_slot" INTEGER NULL, )"
    R"("is_active" INTEGER NOT NULL DEFAULT 1 CHECK ("is_active" IN (0, 1)), )"
    R"("updated_at" TEXT NOT NULL DEFAULT '', PRIMARY KEY ("id")))",

    R"(CREATE TABLE "stocks" ("id" INTEGER NOT NULL, "store" INTEGER NOT NULL, "product" INTEGER NOT NULL, )"
    R"("qty" REAL NOT NULL DEFAULT 0.0, "avg_cost" REAL NOT NULL DEFAULT 0.0, )"
    R"("low_stock" REAL NOT NULL DEFAULT 5.0, "updated_at" TEXT NOT NULL DEFAULT '', PRIMARY KEY ("id")))",

    R"(CREATE TABLE "customers" ("id" INTEGER NULL, "client_ref" TEXT NULL, "name" TEXT NOT NULL, )"
    R"("phone" TEXT NOT NULL DEFAULT '', "debt" REAL NOT NULL DEFAULT 0.0, "balance" REAL NOT NULL DEFAULT 0.0, )"
    R"("is_active" INTEGER NOT NULL DEFAULT 1 CHECK ("is_active" IN (0, 1)), )"
    R"("updated_at" TEXT NOT NULL DEFAULT '', "local_id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT))",

    R"(CREATE TABLE "outbox" ("client_op_id" TEXT NOT NULL, "type" TEXT NOT NULL, "payload" TEXT NOT NULL, )"
    R"("status" TEXT NOT NULL DEFAULT 'pending', "error" TEXT NOT NULL DEFAULT '', )"
    R"("result" TEXT NOT NULL DEFAULT '', "attempts" INTEGER NOT NULL DEFAULT 0, )"
    R"("created_at" INTEGER NOT NULL, "user_id" INTEGER NULL, PRIMARY KEY ("client_op_id")))",

    R"(CREATE TABLE "local_receipts" ("local_number" TEXT NOT NULL, "server_number" TEXT NOT NULL DEFAULT '', )"
    R"("data" TEXT NOT NULL, "created_at" INTEGER NOT NULL, PRIMARY KEY ("local_number")))",

    R"(CREATE TABLE "kv" ("key" TEXT NOT NULL, "value" TEXT NOT NULL, "updated_at" INTEGER NOT NULL, )"
    R"(PRIMARY KEY ("key")))",

    pendingStockSql,
    pendingStockByOpSql,
    pendingStockByItemSql,
    stocksByItemSql,
    outboxByStatusSql,
};

// Steps from one version to the next: entry i turns version i + 1 into version i + 2. Append only.
const std::vector<std::vector<const char *>> &migrationSteps()
{
    static const std::vector<std::vector<const char *>> steps = {
        // 2: who queued each operation, so that it is applied as that user whoever pushes it.
        {R"(ALTER TABLE "outbox" ADD COLUMN "user_id" INTEGER NULL)"},
        // 3: the stock changes of unsent operations, and the lookups a sale and the counts make.
        {pendingStockSql, pendingStockByOpSql, pendingStockByItemSql, stocksByItemSql, outboxByStatusSql},
    };
    Q_ASSERT(steps.size() + 1 == DbConnection::schemaVersion);
    return steps;
}

constexpr const char *upsertProductSql =
    R"(INSERT INTO "products" ("id", "name", "barcode", "unit", "category", "supplier", "sell_price", )"
    R"("image_data", "quick_slot", "is_active", "updated_at") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) )"
    R"(ON CONFLICT ("id") DO UPDATE SET "name" = excluded."name", "barcode" = excluded."barcode", )"
    R"("unit" = excluded."unit", "category" = excluded."category", "supplier" = excluded."supplier", )"
    R"("sell_price" = excluded."sell_price", "image_data" = excluded."image_data", )"
    R"("quick_slot" = excluded."quick_slot", "is_active" = excluded."is_active", )"
    R"("updated_at" = excluded."updated_at")";

constexpr const char *upsertStockSql =
    R"(INSERT INTO "stocks" ("id", "store", "product", "qty", "avg_cost", "low_stock", "updated_at") )"
    R"(VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT ("id") DO UPDATE SET "store" = excluded."store", )"
    R"("product" = excluded."product", "qty" = excluded."qty", "avg_cost" = excluded."avg_cost", )"
    R"("low_stock" = excluded."low_stock", "updated_at" = excluded."updated_at")";

constexpr const char *customerColumnsSql =
    R"("id", "client_ref", "name", "phone", "debt", "balance", "is_active", "updated_at")";

void bindInt(SQLite::Statement &q, int index, const std::optional<qint64> &v)
{
    if (v)
        q.bind(index, int64_t(*v));
    else
        q.bind(index);
}

// Bound without a copy: the page outlives every use of the statement before `Unbind`. Each text
// of the page ends in a NUL; one that holds a NUL itself is bound as a copy.
void bindView(SQLite::Statement &q, int index, std::string_view v)
{
    if (std::memchr(v.data(), 0, v.size()) == nullptr)
        q.bindNoCopy(index, v.data());
    else
        q.bind(index, std::string(v));
}

void bindView(SQLite::Statement &q, int index, const std::optional<std::string_view> &v)
{
    if (v)
        bindView(q, index, *v);
    else
        q.bind(index);
}

// Drops the bindings that point into a page before the page goes.
struct Unbind {
    SQLite::Statement &q;
    ~Unbind()
    {
        try {
            q.clearBindings();
        } catch (...) {
        }
    }
};


} // namespace

DbConnection::DbConnection(QString path)
    : path_(std::move(path))
{
}

DbConnection::~DbConnection()
{
    cache_.clear();
    db_.reset();
}

SQLite::Database &DbConnection::db()
{
    if (!db_)
        open();
    return *db_;
}

void DbConnection::open()
{
    // SQLite reads this global before any connection exists; it is set once per process.
    static std::once_flag tempDirOnce;
    std::call_once(tempDirOnce, [] {
        const QByteArray tmp = QDir::tempPath().toUtf8();
        if (!tmp.isEmpty())
            sqlite3_temp_directory = sqlite3_mprintf("%s", tmp.constData());
    });

    // A fresh installation may not have its documents folder yet.
    QDir().mkpath(QFileInfo(path_).absolutePath());

    std::unique_ptr<SQLite::Database> db;
    int version = 0;
    try {
        db = std::make_unique<SQLite::Database>(path_.toUtf8().toStdString(),
                                                SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 5000);
        // Read before anything writes: a file of another version must stay exactly as it is.
        version = db->execAndGet("PRAGMA user_version").getInt();
    } catch (const SQLite::Exception &e) {
        throw DbError(DbError::Kind::Open, QStringLiteral("cannot open the database %1: %2")
                                               .arg(path_, QString::fromUtf8(e.what())));
    }
    if (version < 0 || version > schemaVersion) {
        throw DbError(DbError::Kind::Open,
                      QStringLiteral("the database %1 has schema version %2; this program reads version %3 "
                                     "only, so the file is left untouched")
                          .arg(path_)
                          .arg(version)
                          .arg(schemaVersion));
    }
    try {
        db->exec("PRAGMA journal_mode = WAL");
        // Every commit reaches the disk before the call that made it completes; fullfsync
        // makes that hold on macOS too (no effect elsewhere).
        db->exec("PRAGMA synchronous = FULL");
        db->exec("PRAGMA fullfsync = ON");
        if (version == 0)
            createSchema(*db);
        else if (version < schemaVersion)
            migrate(*db);
    } catch (const SQLite::Exception &e) {
        throw DbError(DbError::Kind::Open, QStringLiteral("cannot prepare the database %1: %2")
                                               .arg(path_, QString::fromUtf8(e.what())));
    }
    db_ = std::move(db);
    sqlite3_update_hook(db_->getHandle(), &DbConnection::onRowChanged, this);
}

void DbConnection::onRowChanged(void *self, int, const char *, const char *table, long long)
{
    auto *c = static_cast<DbConnection *>(self);
    ++c->rowsReported_;
    if (std::strcmp(table, "products") == 0 || std::strcmp(table, "stocks") == 0 || std::strcmp(table, "customers") == 0)
        ++c->catalogueVersion_;
}

void DbConnection::createSchema(SQLite::Database &db)
{
    db.exec("BEGIN IMMEDIATE");
    try {
        // Another process may have created it between our read and our lock.
        if (db.execAndGet("PRAGMA user_version").getInt() == 0) {
            for (const char *sql : schemaSql)
                db.exec(sql);
            db.exec("PRAGMA user_version = " + std::to_string(schemaVersion));
        }
        db.exec("COMMIT");
    } catch (...) {
        try {
            db.exec("ROLLBACK");
        } catch (...) {
        }
        throw;
    }
}

void DbConnection::migrate(SQLite::Database &db)
{
    db.exec("BEGIN IMMEDIATE");
    try {
        // Another process may have migrated it between our read and our lock.
        for (int version = db.execAndGet("PRAGMA user_version").getInt(); version < schemaVersion; ++version)
            for (const char *sql : migrationSteps()[size_t(version - 1)])
                db.exec(sql);
        db.exec("PRAGMA user_version = " + std::to_string(schemaVersion));
        db.exec("COMMIT");
    } catch (...) {
        try {
            db.exec("ROLLBACK");
        } catch (...) {
        }
        throw;
    }
}

SQLite::Statement &DbConnection::prepared(const std::string &sql)
{
    SQLite::Database &d = db();
    auto it = cache_.find(sql);
    if (it == cache_.end())
        it = cache_.emplace(sql, std::make_unique<SQLite::Statement>(d, sql)).first;
    return *it->second;
}

void DbConnection::bindAll(SQLite::Statement &q, const std::vector<SqlValue> &params)
{
    int index = 1;
    for (const SqlValue &v : params) {
        if (const auto *i = std::get_if<qint64>(&v))
            q.bind(index, int64_t(*i));
        else if (const auto *d = std::get_if<double>(&v))
            q.bind(index, *d);
        else if (const auto *s = std::get_if<QString>(&v))
            q.bind(index, s->toUtf8().toStdString());
        else
            q.bind(index);
        ++index;
    }
}

qint64 DbConnection::execute(const SqlStatement &statement)
{
    SQLite::Statement &q = prepared(statement.sql);
    Reset reset{q};
    bindAll(q, statement.params);
    const quint64 reported = rowsReported_;
    q.exec();
    const qint64 changed = sqlite3_changes64(db_->getHandle());
    // A DELETE without WHERE empties a table without telling the update hook.
    if (changed > 0 && rowsReported_ == reported)
        ++catalogueVersion_;
    return changed;
}

qint64 DbConnection::insert(const SqlStatement &statement)
{
    execute(statement);
    return db_->getLastInsertRowid();
}

void DbConnection::begin()
{
    db().exec("BEGIN IMMEDIATE");
}

void DbConnection::commit()
{
    db_->exec("COMMIT");
}

void DbConnection::rollback() noexcept
{
    // After some errors SQLite has already rolled back; then there is nothing left to do.
    if (db_ && !sqlite3_get_autocommit(db_->getHandle())) {
        try {
            db_->exec("ROLLBACK");
        } catch (...) {
        }
    }
}

void DbConnection::batch(const std::vector<SqlStatement> &statements)
{
    transaction([&] {
        for (const SqlStatement &s : statements)
            execute(s);
    });
}

void DbConnection::upsertProducts(const PulledRows &page)
{
    page.products.check();
    if (!page.products.rows.empty())
        transaction([&] { writeProducts(page); });
}

void DbConnection::writeProducts(const PulledRows &page)
{
    page.products.check();
    if (page.products.rows.empty())
        return;
    SQLite::Statement &q = prepared(upsertProductSql);
    Unbind unbind{q};
    for (const PulledRows::Product &p : page.products.rows) {
        Reset reset{q};
        q.bind(1, int64_t(p.id));
        bindView(q, 2, page.view(p.name));
        bindView(q, 3, page.optionalView(p.barcode));
        bindView(q, 4, page.view(p.unit));
        bindView(q, 5, page.view(p.category));
        bindView(q, 6, page.view(p.supplier));
        q.bind(7, p.sellPrice);
        bindView(q, 8, page.view(p.imageData));
        bindInt(q, 9, p.quickSlot);
        q.bind(10, p.isActive ? 1 : 0);
        bindView(q, 11, page.view(p.updatedAt));
        q.exec();
    }
}

void DbConnection::upsertStocks(const PulledRows &page)
{
    page.stocks.check();
    if (!page.stocks.rows.empty())
        transaction([&] { writeStocks(page); });
}

void DbConnection::writeStocks(const PulledRows &page)
{
    page.stocks.check();
    if (page.stocks.rows.empty())
        return;
    {
        SQLite::Statement &q = prepared(upsertStockSql);
        Unbind unbind{q};
        for (const PulledRows::Stock &s : page.stocks.rows) {
            Reset reset{q};
            q.bind(1, int64_t(s.id));
            q.bind(2, int64_t(s.store));
            q.bind(3, int64_t(s.product));
            q.bind(4, s.qty);
            q.bind(5, s.avgCost);
            q.bind(6, s.lowStock);
            bindView(q, 7, page.view(s.updatedAt));
            q.exec();
        }
    }
    reapplyPendingStock(page);
}

void DbConnection::reapplyPendingStock(const PulledRows &page)
{
    SQLite::Statement &any = prepared(R"(SELECT EXISTS (SELECT 1 FROM "outbox_stock"))");
    bool pending = false;
    {
        Reset reset{any};
        pending = any.executeStep() && any.getColumn(0).getInt() != 0;
    }
    if (!pending)
        return;
    SQLite::Statement &sum = prepared(R"(SELECT SUM("delta") FROM "outbox_stock" WHERE "store" = ? AND "product" = ?)");
    SQLite::Statement &apply = prepared(R"(UPDATE "stocks" SET "qty" = "qty" + ? WHERE "id" = ?)");
    for (const PulledRows::Stock &s : page.stocks.rows) {
        double delta = 0;
        {
            Reset reset{sum};
            sum.bind(1, int64_t(s.store));
            sum.bind(2, int64_t(s.product));
            if (!sum.executeStep() || sum.getColumn(0).isNull())
                continue;
            delta = sum.getColumn(0).getDouble();
        }
        Reset reset{apply};
        apply.bind(1, delta);
        apply.bind(2, int64_t(s.id));
        apply.exec();
    }
}

void DbConnection::upsertCustomers(const PulledRows &page)
{
    if (page.customers.rows.empty()) {
        page.customers.check();
        return;
    }
    begin();
    try {
        writeCustomers(page);
        page.customers.check();
    } catch (...) {
        // Objects are written one by one: those before the failing one stay written.
        try {
            commit();
        } catch (...) {
            rollback();
        }
        throw;
    }
    commit();
}

void DbConnection::writeCustomers(const PulledRows &page)
{
    if (page.customers.rows.empty())
        return;

    // The table has no index, so a search per object would scan it once per object. One scan
    // per page builds the same lookups in memory; they follow every row this page writes. Only
    // rows an object of this page can match are kept: the scan then allocates next to nothing,
    // where keeping all of them made the pages of a first pull cost more the more came before.
    const std::vector<PulledRows::Customer> &list = page.customers.rows;
    std::unordered_set<qint64> pageIds;
    std::unordered_set<std::string_view> pageRefs;
    for (const PulledRows::Customer &o : list) {
        if (o.id)
            pageIds.insert(*o.id);
        // Without an id the object is looked for by its client_ref, an absent one as "".
        if (!o.clientRef.isNull() || !o.id)
            pageRefs.insert(page.view(o.clientRef));
    }
    struct Ident {
        std::optional<qint64> id;
        std::optional<std::string> ref;
    };
    std::unordered_map<qint64, Ident> rows;
    std::unordered_map<qint64, std::vector<qint64>> byId;
    std::unordered_map<std::string, std::vector<qint64>> byRef;
    auto forget = [&](qint64 localId) {
        const Ident &old = rows[localId];
        auto drop = [localId](std::vector<qint64> &v) { std::erase(v, localId); };
        if (old.id)
            drop(byId[*old.id]);
        if (old.ref)
            drop(byRef[*old.ref]);
    };
    auto remember = [&](qint64 localId, Ident ident) {
        if (ident.id)
            byId[*ident.id].push_back(localId);
        if (ident.ref)
            byRef[*ident.ref].push_back(localId);
        rows[localId] = std::move(ident);
    };

    {
        SQLite::Statement &scan = prepared(R"(SELECT "local_id", "id", "client_ref" FROM "customers")");
        Reset reset{scan};
        while (scan.executeStep()) {
            const SQLite::Column id = scan.getColumn(1);
            const SQLite::Column ref = scan.getColumn(2);
            const bool hasId = !id.isNull();
            const bool hasRef = !ref.isNull();
            std::string_view refText;
            if (hasRef) {
                const auto *text = static_cast<const char *>(ref.getBlob());
                refText = std::string_view(text, std::size_t(ref.getBytes()));
            }
            if (!(hasId && pageIds.contains(id.getInt64())) && !(hasRef && pageRefs.contains(refText)))
                continue;
            Ident ident;
            if (hasId)
                ident.id = id.getInt64();
            if (hasRef)
                ident.ref = std::string(refText);
            remember(scan.getColumn(0).getInt64(), std::move(ident));
        }
    }
    SQLite::Statement &update = prepared(std::string(R"(UPDATE "customers" SET "id" = ?, "client_ref" = ?, )")
                                         + R"("name" = ?, "phone" = ?, "debt" = ?, "balance" = ?, )"
                                         + R"("is_active" = ?, "updated_at" = ? WHERE "local_id" = ?)");
    SQLite::Statement &insert = prepared(std::string(R"(INSERT INTO "customers" ()") + customerColumnsSql
                                         + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    Unbind unbindUpdate{update};
    Unbind unbindInsert{insert};

    for (std::size_t i = 0; i < list.size(); ++i) {
        const PulledRows::Customer &o = list[i];
        const ServerJson::Place at{"customers", i};
        Ident ident{o.id, {}};
        if (const std::optional<std::string_view> ref = page.optionalView(o.clientRef))
            ident.ref = std::string(*ref);

        auto single = [&](const std::vector<qint64> *found, const QString &by) -> std::optional<qint64> {
            if (!found || found->empty())
                return std::nullopt;
            if (found->size() > 1)
                throw DbError(DbError::Kind::Invalid, QStringLiteral("%1: %2 local customers match its %3")
                                                          .arg(at.text())
                                                          .arg(found->size())
                                                          .arg(by));
            return found->front();
        };
        auto lookup = [](auto &map, const auto &key) -> const std::vector<qint64> * {
            const auto it = map.find(key);
            return it == map.end() ? nullptr : &it->second;
        };

        std::optional<qint64> localId;
        if (ident.id)
            localId = single(lookup(byId, *ident.id), QStringLiteral("id"));
        else
            localId = single(lookup(byRef, ident.ref.value_or(std::string())), QStringLiteral("client_ref"));
        if (!localId && ident.ref)
            localId = single(lookup(byRef, *ident.ref), QStringLiteral("client_ref"));

        SQLite::Statement &q = localId ? update : insert;
        Reset reset{q};
        bindInt(q, 1, ident.id);
        bindView(q, 2, page.optionalView(o.clientRef));
        bindView(q, 3, page.view(o.name));
        bindView(q, 4, page.view(o.phone));
        q.bind(5, o.debt);
        q.bind(6, o.balance);
        q.bind(7, o.isActive ? 1 : 0);
        bindView(q, 8, page.view(o.updatedAt));
        if (localId) {
            q.bind(9, int64_t(*localId));
            q.exec();
            forget(*localId);
            remember(*localId, std::move(ident));
        } else {
            q.exec();
            remember(db_->getLastInsertRowid(), std::move(ident));
        }
    }
}

void DbConnection::applyPullPage(const PulledRows &page, const SqlStatement &cursor)
{
    begin();
    // Each list as before on its own: products and stocks all or nothing, customers one by one.
    // What a failing list left stays written; the cursor moves only with the whole page.
    auto step = [&](auto &&write) {
        db_->exec("SAVEPOINT list");
        try {
            write();
        } catch (...) {
            try {
                db_->exec("ROLLBACK TO list");
                db_->exec("RELEASE list");
                commit();
            } catch (...) {
                rollback();
            }
            throw;
        }
        db_->exec("RELEASE list");
    };
    step([&] { writeProducts(page); });
    step([&] { writeStocks(page); });
    try {
        writeCustomers(page);
        page.customers.check();
        execute(cursor);
    } catch (...) {
        try {
            commit();
        } catch (...) {
            rollback();
        }
        throw;
    }
    commit();
}

QString DbConnection::integrityCheck()
{
    SQLite::Statement q(db(), "PRAGMA integrity_check");
    QStringList lines;
    while (q.executeStep())
        lines << QString::fromStdString(q.getColumn(0).getString());
    return lines.join(u'\n');
}
