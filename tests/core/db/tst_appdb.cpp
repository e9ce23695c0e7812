/*
 * Checks AppDb, the SQLite store of a till, by running its coroutine tasks to completion and
 * comparing the results with expected rows. Tests mostly build their own Fixture, a fresh file in
 * a temporary folder, fill it through AppDb or the small record builders, then read back either
 * through AppDb or through a second plain connection that sees what really reached the disk.
 * Expected errors go through failure(), which turns a thrown DbError into a value to inspect.
 * AppDb creates and opens its file only on the first statement, so a test that needs raw() must
 * run one through AppDb first.
 */
#include "core/db/AppDb.h"

#include "support/AwaitTask.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <SQLiteCpp/Database.h>

using Json = nlohmann::ordered_json;

namespace {

// A database over a fresh file in a temporary folder.
struct Fixture {
    // Members are built in this order and destroyed in reverse: path needs the folder, db needs
    // path, and db is closed before the folder is deleted. Reordering them would break
    // construction or leave an open file during the clean-up.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("zarivo.sqlite"));
    std::unique_ptr<AppDb> db = std::make_unique<AppDb>(path);

    // A second, plain connection for looking at the file as it is on disk.
    [[nodiscard]] SQLite::Database raw() const { return SQLite::Database(path.toStdString(), SQLite::OPEN_READWRITE); }

    // Opens a new connection for each call, so it sees only committed rows. The table name is
    // joined into the SQL because SQLite cannot bind identifiers.
    [[nodiscard]] qint64 count(const char *table) const
    {
        // The number is fetched in the same expression that creates the temporary connection,
        // because that connection is gone at the semicolon.
        return raw().execAndGet(std::string("SELECT count(*) FROM ") + table).getInt64();
    }

    // As after a restart of the program.
    void reopen()
    {
        // Without this reset the assignment below would build the new AppDb while the old one is
        // still alive, and the two would overlap instead of one following the other.
        db.reset();
        db = std::make_unique<AppDb>(path);
    }
};

// Gives an empty array when the file cannot be opened, and otherwise the 32-byte SHA-256 of the
// whole content, so a change of a single byte shows.
QByteArray fileDigest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Sets only the four fields given here. Status, error, result, attempts and user stay absent, so a
// stored operation starts with the table's defaults, such as 'pending' and 0 attempts. The id is
// repeated in the payload.
OutboxCompanion op(const QString &id, qint64 createdAt, const QString &type = QStringLiteral("sale.create"))
{
    OutboxCompanion c;
    c.clientOpId = id;
    c.type = type;
    c.payload = QStringLiteral("{\"local_number\":\"%1\"}").arg(id);
    c.createdAt = createdAt;
    return c;
}

// The server number is left absent, so a receipt begins with the empty text until setServerNumber
// fills it.
LocalReceiptsCompanion receipt(const QString &number, const QString &data)
{
    LocalReceiptsCompanion c;
    c.localNumber = number;
    c.data = data;
    c.createdAt = 1700000000000;
    return c;
}

// The name is the one column of this table that an insert must supply. The database assigns
// local_id, and the other columns fall back to null or to their defaults.
CustomersCompanion namedCustomer(const QString &name)
{
    CustomersCompanion c;
    c.name = name;
    return c;
}

// Builds a stock object as upsertStocks takes it. Average cost, low-stock limit and change time
// are left out on purpose, so these rows also rely on the defaults.
Json stock(qint64 id, qint64 store, qint64 product, double qty)
{
    return {{"id", id}, {"store", store}, {"product", product}, {"qty", qty}};
}

// Runs the task and hands back the DbError it throws, so a test can look at both kind and message.
// Exceptions of another type pass through and fail the test. A task that succeeds yields an error
// of kind Sql with the text below, which then shows up in the messages of failed comparisons.
template <class T>
DbError failure(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const DbError &e) {
        return e;
    }
    return DbError(DbError::Kind::Sql, QStringLiteral("<did not fail>"));
}

} // namespace

// Qt Test calls the private slots in the order of declaration. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row and gets its values with
// QFETCH.
class TstAppDb : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the other slots, so the standard paths are already in test mode when the
    // first one asks for them.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Compares only paths and opens no database. File name and folder are checked apart, and QDir
    // brings the folder to the same absolute form as the other side.
    void defaultPathIsInDocuments()
    {
        QCOMPARE(QFileInfo(AppDb::defaultPath()).fileName(), QStringLiteral("zarivo.sqlite"));
        QCOMPARE(QFileInfo(AppDb::defaultPath()).absolutePath(),
                 QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).absolutePath());
    }

    void firstStatementCreatesTheFile()
    {
        QTemporaryDir dir;
        // The documents folder may not exist yet on a fresh installation.
        const QString path = dir.filePath(QStringLiteral("Documents/zarivo.sqlite"));
        AppDb db(path);
        // Constructing AppDb must leave the disk alone. Other tests rely on this when they take a
        // missing file as proof that no SQL ran.
        QVERIFY(!QFile::exists(path));

        // The first statement has to create the missing Documents folder, the file and the schema
        // before it can answer. A key that is not there gives nullopt instead of an error.
        QCOMPARE(awaitTask(db.kvGet(QStringLiteral("sync.cursor"))), std::nullopt);
        QVERIFY(awaitTask(db.activeProducts()).empty());
        QVERIFY(awaitTask(db.customers().select()).empty());

        // A separate connection reads what was stored. WAL mode is kept in the database file
        // itself, so it is visible here although this connection never set it.
        SQLite::Database raw(path.toStdString());
        QCOMPARE(raw.execAndGet("PRAGMA user_version").getInt(), AppDb::schemaVersion);
        QCOMPARE(QString::fromStdString(raw.execAndGet("PRAGMA journal_mode").getString()), QStringLiteral("wal"));
        QStringList tables;
        // Row order in sqlite_master follows the creation of the tables, so the list below also
        // fixes that order. The filter drops SQLite's own tables, such as sqlite_sequence, which
        // AUTOINCREMENT on customers brings along.
        SQLite::Statement q(raw, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid");
        while (q.executeStep())
            tables << QString::fromStdString(q.getColumn(0).getString());
        QCOMPARE(tables, (QStringList{"products", "stocks", "customers", "outbox", "local_receipts", "kv",
                                      "outbox_stock"}));
        QStringList indices;
        // Views and triggers are selected too, so adding one would break the comparison. The
        // automatic indices that SQLite makes for text primary keys are left out.
        SQLite::Statement i(raw, "SELECT name FROM sqlite_master WHERE type IN ('index', 'view', 'trigger') "
                                 "AND name NOT LIKE 'sqlite_autoindex_%' ORDER BY name");
        while (i.executeStep())
            indices << QString::fromStdString(i.getColumn(0).getString());
        QCOMPARE(indices, (QStringList{"outbox_status", "outbox_stock_item", "outbox_stock_op", "stocks_item"}));
    }

    // Each column as "name type notnull default pk", in table order.
    void schemaColumns_data()
    {
        QTest::addColumn<QString>("table");
        // A dash means no default at all. Text defaults appear as SQL source with their quotes, so
        // an empty text default is written as two quote characters and cannot be confused with a
        // missing one.
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("products") << "products"
                                  << QStringList{"id INTEGER 1 - 1",        "name TEXT 1 - 0",
                                                 "barcode TEXT 0 - 0",      "unit TEXT 1 'DONA' 0",
                                                 "category TEXT 1 '' 0",    "supplier TEXT 1 '' 0",
                                                 "sell_price REAL 1 0.0 0", "image_data TEXT 1 '' 0",
                                                 "quick_slot INTEGER 0 - 0", "is_active INTEGER 1 1 0",
                                                 "updated_at TEXT 1 '' 0"};
        QTest::newRow("stocks") << "stocks"
                                << QStringList{"id INTEGER 1 - 1",        "store INTEGER 1 - 0",
                                               "product INTEGER 1 - 0",   "qty REAL 1 0.0 0",
                                               "avg_cost REAL 1 0.0 0",   "low_stock REAL 1 5.0 0",
                                               "updated_at TEXT 1 '' 0"};
        // The primary key is local_id, while id may be null: a customer entered offline has no
        // server id yet and still needs a stable row.
        QTest::newRow("customers") << "customers"
                                   << QStringList{"id INTEGER 0 - 0",     "client_ref TEXT 0 - 0",
                                                  "name TEXT 1 - 0",      "phone TEXT 1 '' 0",
                                                  "debt REAL 1 0.0 0",    "balance REAL 1 0.0 0",
                                                  "is_active INTEGER 1 1 0", "updated_at TEXT 1 '' 0",
                                                  "local_id INTEGER 1 - 1"};
        // user_id is nullable and has no default, because operations queued under the first schema
        // were stored without a user.
        QTest::newRow("outbox") << "outbox"
                                << QStringList{"client_op_id TEXT 1 - 1", "type TEXT 1 - 0",
                                               "payload TEXT 1 - 0",      "status TEXT 1 'pending' 0",
                                               "error TEXT 1 '' 0",       "result TEXT 1 '' 0",
                                               "attempts INTEGER 1 0 0",  "created_at INTEGER 1 - 0",
                                               "user_id INTEGER 0 - 0"};
        QTest::newRow("local_receipts") << "local_receipts"
                                        << QStringList{"local_number TEXT 1 - 1", "server_number TEXT 1 '' 0",
                                                       "data TEXT 1 - 0", "created_at INTEGER 1 - 0"};
        QTest::newRow("kv") << "kv"
                            << QStringList{"key TEXT 1 - 1", "value TEXT 1 - 0", "updated_at INTEGER 1 - 0"};
    }

    void schemaColumns()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        Fixture f;
        // The answer does not matter. Some statement has to run first, since raw() opens without
        // the create flag and would fail on a file that does not exist.
        awaitTask(f.db->kvGet(QStringLiteral("x")));
        SQLite::Database raw = f.raw();
        SQLite::Statement q(raw, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)");
        q.bind(1, table.toStdString());
        QStringList actual;
        while (q.executeStep()) {
            actual << QStringLiteral("%1 %2 %3 %4 %5")
                          .arg(QString::fromStdString(q.getColumn(0).getString()),
                               QString::fromStdString(q.getColumn(1).getString()))
                          .arg(q.getColumn(2).getInt())
                          .arg(q.getColumn(3).isNull() ? QStringLiteral("-")
                                                       : QString::fromStdString(q.getColumn(3).getString()))
                          .arg(q.getColumn(4).getInt());
        }
        QCOMPARE(actual, columns);
        const QString sql = QString::fromStdString(
            raw.execAndGet("SELECT sql FROM sqlite_master WHERE name = '" + table.toStdString() + "'").getString());
        // Comparing two booleans tests both directions: the clause must be present in products and
        // customers and absent from the other tables.
        QCOMPARE(sql.contains(QLatin1String(R"(CHECK ("is_active" IN (0, 1)))")),
                 table == u"products" || table == u"customers");
        // Only customers needs numbers that are never handed out twice.
        // customerDefaultsAndLocalIdsNeverReused shows the effect.
        QCOMPARE(sql.contains(QLatin1String("AUTOINCREMENT")), table == u"customers");
    }

    // A record without a column that an insert requires fails before any SQL runs: on a fresh
    // installation not even the file is created.
    void insertCheckFailsBeforeAnySql_data()
    {
        // Holds the column name that the error message must contain. The start of the row's tag
        // picks the branch in the test, so renaming a tag can silently send it to another branch.
        QTest::addColumn<QString>("missing");
        QTest::newRow("outbox without created_at") << "created_at";
        QTest::newRow("outbox without payload") << "payload";
        QTest::newRow("customer without name") << "name";
        // The text is not a column name. The product branch sets it back to "name" before the
        // message is checked.
        QTest::newRow("product without name") << "products name";
        QTest::newRow("stock without product") << "product";
        QTest::newRow("receipt without data") << "data";
        QTest::newRow("kv without updated_at") << "updated_at";
    }

    void insertCheckFailsBeforeAnySql()
    {
        QFETCH(QString, missing);
        Fixture f;
        AppDb &db = *f.db;
        // Starts with kind Sql, so the check for Invalid below can only pass through what one of
        // the branches assigns.
        DbError e(DbError::Kind::Sql, {});
        const QString row = QString::fromUtf8(QTest::currentDataTag());
        if (row.startsWith(u"outbox")) {
            // Takes a complete record and removes exactly one required field, so the error can
            // have no other cause.
            OutboxCompanion c = op(QStringLiteral("a"), 1);
            (missing == u"created_at" ? c.createdAt.reset() : c.payload.reset());
            e = failure(db.outbox().insert(c));
        } else if (row.startsWith(u"customer")) {
            CustomersCompanion c;
            c.clientRef = std::optional<QString>(QStringLiteral("R"));
            c.phone = QStringLiteral("+998");
            e = failure(db.customers().insert(c));
        } else if (row.startsWith(u"product")) {
            ProductsCompanion c;
            c.id = 1;
            e = failure(db.products().insert(c));
            missing = QStringLiteral("name");
        } else if (row.startsWith(u"stock")) {
            StocksCompanion c;
            c.id = 1;
            c.store = 1;
            e = failure(db.stocks().insert(c));
        } else if (row.startsWith(u"receipt")) {
            // The operation and the stock line are complete and only the receipt lacks its data.
            // The check must therefore cover the whole sale before the first of its writes.
            LocalReceiptsCompanion c = receipt(QStringLiteral("LIN-1"), {});
            c.data.reset();
            // The same check guards the atomic sale write.
            e = failure(db.recordSale(op(QStringLiteral("s"), 1), {{1, 1, -1.0}}, c));
        } else {
            KvCompanion c;
            c.key = QStringLiteral("k");
            c.value = QStringLiteral("v");
            e = failure(db.kv().insert(c));
        }
        QCOMPARE(e.kind(), DbError::Kind::Invalid);
        QVERIFY2(e.message().contains(missing), qPrintable(e.message()));
        // As the first statement would have created the file, its absence shows that the check
        // came before any SQL.
        QVERIFY(!QFile::exists(f.path));
    }

    // Covers what an insert fills in by itself and the rule that a local_id, once given out, is
    // never given to a later customer.
    void customerDefaultsAndLocalIdsNeverReused()
    {
        Fixture f;
        AppDb &db = *f.db;
        CustomersCompanion first = namedCustomer(QStringLiteral("Ali"));
        first.clientRef = std::optional<QString>(QStringLiteral("ref-1"));
        const qint64 a = awaitTask(db.customers().insert(first));
        const qint64 b = awaitTask(db.customers().insert(namedCustomer(QStringLiteral("Vali"))));

        // Finding the row by the returned number proves that insert returns the new local_id and
        // not, for example, a count of rows.
        const std::optional<Customer> ali = awaitTask(db.customers().selectOne(Query::matching(R"("local_id" = ?)", {a})));
        QVERIFY(ali);
        // Only three fields are set. The rest keep the values a new Customer starts with, so the
        // comparison also ties the struct's defaults to those of the table.
        Customer expected;
        expected.clientRef = QStringLiteral("ref-1");
        expected.name = QStringLiteral("Ali");
        expected.localId = a;
        QCOMPARE(*ali, expected);
        // Compares the dumped text, which fixes the names and order of the members as well as the
        // form of the values: an empty id is null and a debt of zero is 0.0.
        QCOMPARE(QString::fromStdString(ali->toJson().dump()),
                 QStringLiteral(R"({"id":null,"clientRef":"ref-1","name":"Ali","phone":"","debt":0.0,"balance":0.0,)"
                                R"("isActive":true,"updatedAt":"","localId":%1})")
                     .arg(a));

        // Deleting the newest row must not hand its number out again, not even after a restart.
        QCOMPARE(awaitTask(db.customers().remove(Query::matching(R"("local_id" = ?)", {b}))), 1);
        f.reopen();
        const qint64 c = awaitTask(f.db->customers().insert(namedCustomer(QStringLiteral("Soli"))));
        // With local ids 1 and 2, deleting 2 and counting on from the largest remaining row would
        // give 2 again. AUTOINCREMENT remembers the highest number ever used in the file, so the
        // next one is 3.
        QVERIFY(c > b);
        // Even an emptied table must go on counting instead of starting again at 1.
        awaitTask(f.db->customers().removeAll());
        QVERIFY(awaitTask(f.db->customers().insert(namedCustomer(QStringLiteral("Dilshod")))) > c);
    }

    void isActiveAcceptsOnlyZeroOrOne_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<qint64>("value");
        QTest::newRow("product 2") << "products" << qint64(2);
        QTest::newRow("product -1") << "products" << qint64(-1);
        QTest::newRow("customer 2") << "customers" << qint64(2);
    }

    void isActiveAcceptsOnlyZeroOrOne()
    {
        QFETCH(QString, table);
        QFETCH(qint64, value);
        Fixture f;
        AppDb &db = *f.db;
        // Both tables get one row, because SQLite evaluates a CHECK only for rows that are
        // written. On an empty table the update would succeed and change nothing.
        awaitTask(db.upsertProducts(Json::parse(R"([{"id": 1, "name": "Non"}])")));
        awaitTask(db.customers().insert(namedCustomer(QStringLiteral("Ali"))));
        const std::string sql = "UPDATE " + table.toStdString() + " SET is_active = ?";
        const DbError e = failure(db.customUpdate(sql, {value}, {table}));
        QCOMPARE(e.kind(), DbError::Kind::Sql);
        QVERIFY2(e.message().contains(u"CHECK"), qPrintable(e.message()));
        // The refused update leaves the old value in place, read here through the second
        // connection.
        QCOMPARE(f.raw().execAndGet("SELECT is_active FROM " + table.toStdString()).getInt(), 1);

        // 0 is allowed: the row stays, but the till no longer offers it.
        QCOMPARE(awaitTask(db.customUpdate(sql, {qint64(0)}, {table})), 1);
        // activeProducts() filters on the flag while a plain select does not, so the product is
        // hidden and not deleted.
        if (table == u"products") {
            QVERIFY(awaitTask(db.activeProducts()).empty());
            QCOMPARE(awaitTask(db.products().select()).size(), 1u);
        }
    }

    // The third statement repeats the product from the first and hits its primary key after two
    // inserts have already succeeded. Both tables must then be empty, which shows that the earlier
    // inserts were rolled back.
    void batchIsAllOrNothing()
    {
        Fixture f;
        AppDb &db = *f.db;
        ProductsCompanion p;
        p.id = 1;
        p.name = QStringLiteral("Non");
        KvCompanion kv;
        kv.key = QStringLiteral("sync.cursor");
        kv.value = QStringLiteral("c1");
        kv.updatedAt = 1;
        std::vector<SqlStatement> statements{DbTable<Product>::insertStatement(p), DbTable<KvData>::insertStatement(kv),
                                             DbTable<Product>::insertStatement(p)};
        QCOMPARE(failure(db.batch(statements)).kind(), DbError::Kind::Sql);
        QCOMPARE(f.count("products"), 0);
        QCOMPARE(f.count("kv"), 0);

        // Without the repeated insert the same two statements pass. They would fail on their
        // primary keys if the first attempt had left a row behind.
        statements.pop_back();
        awaitTask(db.batch(statements));
        QCOMPARE(f.count("products"), 1);
        QCOMPARE(awaitTask(db.kvGet(QStringLiteral("sync.cursor"))), QStringLiteral("c1"));
    }

    // Runs the generic table operations on five operations whose times fall as their numbers rise:
    // op-1 has 99, op-2 98, op-3 97, op-4 96 and op-5 95. The expected counts below follow from
    // these times.
    void statementKinds()
    {
        Fixture f;
        AppDb &db = *f.db;
        for (int i = 1; i <= 5; ++i)
            awaitTask(db.outbox().insert(op(QStringLiteral("op-%1").arg(i), 100 - i)));

        // Below 98 lie op-3, op-4 and op-5. Sorted by time and cut to two, that leaves op-5 with
        // 95 and op-4 with 96.
        const auto firstTwo = awaitTask(db.outbox().select(Query::matching(R"("created_at" < ?)", {qint64(98)})
                                                                .orderedBy(R"("created_at")", 2)));
        QCOMPARE(firstTwo.size(), 2u);
        QCOMPARE(firstTwo[0].clientOpId, QStringLiteral("op-5"));
        QCOMPARE(firstTwo[1].clientOpId, QStringLiteral("op-4"));
        QCOMPARE(firstTwo[0].status, QStringLiteral("pending"));
        QCOMPARE(firstTwo[0].attempts, 0);

        QCOMPARE(awaitTask(db.outbox().selectOne(Query::matching(R"("client_op_id" = ?)", {QStringLiteral("none")}))),
                 std::nullopt);
        // An empty query matches all five rows. selectOne reports that as an error and does not
        // pick a row, whereas no match at all gives nullopt.
        QCOMPARE(failure(db.outbox().selectOne(Query{})).kind(), DbError::Kind::Sql);

        OutboxCompanion change;
        // The quote and the SQL behind it must arrive as plain text. The later reads from outbox
        // also show that the table is still there.
        change.error = QStringLiteral("x'); DROP TABLE outbox; --");
        // Matches op-1 with 99 and op-2 with 98. Only the error column is present in the change,
        // so the other columns of both rows stay as they are.
        QCOMPARE(awaitTask(db.outbox().update(change, Query::matching(R"("created_at" >= ?)", {qint64(98)}))), 2);
        QCOMPARE(f.raw().execAndGet("SELECT count(*) FROM outbox WHERE error LIKE 'x%'").getInt(), 2);

        // Insert-or-update writes the present columns into the existing row.
        OutboxCompanion again = op(QStringLiteral("op-1"), 7);
        again.payload = QStringLiteral("{}");
        awaitTask(db.outbox().insertOrUpdate(again));
        const auto op1 = awaitTask(db.outbox().selectOne(Query::matching(R"("client_op_id" = ?)", {QStringLiteral("op-1")})));
        QCOMPARE(op1->payload, QStringLiteral("{}"));
        QCOMPARE(op1->createdAt, 7);
        // The second record carries no error, and an absent column is left alone, so the text from
        // the earlier update survives.
        QCOMPARE(op1->error, change.error);

        // op-1 now has time 7, so above 96 there are only op-2 and op-3. That leaves op-1, op-4
        // and op-5 for the next line.
        QCOMPARE(awaitTask(db.outbox().remove(Query::matching(R"("created_at" > ?)", {qint64(96)}))), 2);
        QCOMPARE(awaitTask(db.outbox().removeAll()), 3);
    }

    // Server objects as the pull brings them, and the products row each becomes.
    void upsertProductsReadsLeniently_data()
    {
        // The input uses the server's snake_case names, the expected row the camelCase names of
        // Product::toJson().
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<QByteArray>("row");
        // The tail shared by rows whose optional members are missing or unusable. It stands for
        // the column defaults, so a changed default has to be changed here too.
        const QByteArray defaults = R"("barcode":null,"unit":"DONA","category":"","supplier":"","sellPrice":0.0,)"
                                    R"("imageData":"","quickSlot":null,"isActive":true,"updatedAt":"")";
        QTest::newRow("only id and name") << QByteArray(R"({"id":1,"name":"Non"})")
                                          << R"({"id":1,"name":"Non",)" + defaults + "}";
        // An explicit null counts as a missing member. Passing it on would violate NOT NULL in
        // columns such as unit or sell_price.
        QTest::newRow("nulls") << QByteArray(R"({"id":1,"name":"Non","barcode":null,"unit":null,"category":null,)"
                                             R"("supplier":null,"sell_price":null,"image_data":null,)"
                                             R"("quick_slot":null,"is_active":null,"updated_at":null})")
                               << R"({"id":1,"name":"Non",)" + defaults + "}";
        QTest::newRow("every member")
            << QByteArray(R"({"id":7,"name":"Olma","barcode":"4780000000017","unit":"KG","category":"Meva",)"
                          R"("supplier":"Bog'","sell_price":12500,"image_data":"data:x","quick_slot":3,)"
                          R"("is_active":false,"updated_at":"2025-01-02T03:04:05Z"})")
            << QByteArray(R"({"id":7,"name":"Olma","barcode":"4780000000017","unit":"KG","category":"Meva",)"
                          R"("supplier":"Bog'","sellPrice":12500.0,"imageData":"data:x","quickSlot":3,)"
                          R"("isActive":false,"updatedAt":"2025-01-02T03:04:05Z"})");
        // The copy is needed because replace() changes the array it is called on and defaults is
        // const. A price sent as text is read as a number, here 250.50 as 250.5.
        QTest::newRow("price as decimal text") << QByteArray(R"({"id":1,"name":"Non","sell_price":"250.50"})")
                                               << R"({"id":1,"name":"Non",)" + QByteArray(defaults).replace(
                                                      R"("sellPrice":0.0)", R"("sellPrice":250.5)") + "}";
        // An unreadable price becomes 0.0 and does not reject the page. Only a bad id or name does
        // that, as malformedPagesFail shows.
        QTest::newRow("price text not a number") << QByteArray(R"({"id":1,"name":"Non","sell_price":"abc"})")
                                                 << R"({"id":1,"name":"Non",)" + defaults + "}";
        // The value is too large for a double, so it cannot be stored as a finite price and is
        // treated like text that is no number.
        QTest::newRow("price not finite") << QByteArray(R"({"id":1,"name":"Non","sell_price":"1e999"})")
                                          << R"({"id":1,"name":"Non",)" + defaults + "}";
        QTest::newRow("unicode name") << QByteArray(R"({"id":1,"name":"Ўзбек нон"})")
                                      << R"({"id":1,"name":"Ўзбек нон",)" + defaults + "}";
        // Texts are bound straight from the page up to their end marker; one holding that marker keeps all of it.
        QTest::newRow("name with a NUL") << QByteArray(R"({"id":1,"name":"Non\u0000 2","barcode":"47\u00008"})")
                                         << R"({"id":1,"name":"Non\u0000 2",)"
                                                + QByteArray(defaults).replace(R"("barcode":null)", R"("barcode":"47\u00008")")
                                                + "}";
    }

    void upsertProductsReadsLeniently()
    {
        QFETCH(QByteArray, object);
        QFETCH(QByteArray, row);
        Fixture f;
        awaitTask(f.db->upsertProducts(Json::array({Json::parse(object.toStdString())})));
        const std::vector<Product> rows = awaitTask(f.db->products().select());
        QCOMPARE(rows.size(), 1u);
        // Compares parsed values and not text, so spacing, escapes and the spelling of a number
        // play no part. The dump is only for the failure message.
        const Json actual = rows[0].toJson();
        QVERIFY2(actual == Json::parse(row.toStdString()), actual.dump().c_str());
    }

    void upsertProductsUpdatesInPlace()
    {
        Fixture f;
        AppDb &db = *f.db;
        awaitTask(db.upsertProducts(Json::parse(R"([{"id":5,"name":"b","sell_price":1},{"id":9,"name":"a"},
                                                    {"id":3,"name":"B"},{"id":4,"name":"Ёғ"}])")));
        // Id 9 already exists, so its row is changed in place: the new name moves it in the sort
        // order and no fifth product appears.
        awaitTask(db.upsertProducts(Json::parse(R"([{"id":9,"name":"a2","sell_price":"3.5","quick_slot":2}])")));
        QStringList names;
        for (const Product &p : awaitTask(db.activeProducts()))
            names << p.name;
        // Binary collation: capitals before small letters, Cyrillic last.
        QCOMPARE(names, (QStringList{"B", "a2", "b", "Ёғ"}));
        const auto nine = awaitTask(db.products().selectOne(Query::matching(R"("id" = ?)", {qint64(9)})));
        QCOMPARE(nine->sellPrice, 3.5);
        QCOMPARE(nine->quickSlot, 2);

        // The page carries no sell_price for product 5. An upsert writes the whole row, so the
        // earlier price of 1 falls back to 0.0, as the last check shows. The inactive product
        // leaves the active list, 3 of 4, but stays in the table.
        awaitTask(db.upsertProducts(Json::parse(R"([{"id":5,"name":"b","is_active":false}])")));
        QCOMPARE(awaitTask(db.activeProducts()).size(), 3u);
        QCOMPARE(awaitTask(db.products().select()).size(), 4u);
        QCOMPARE(f.raw().execAndGet("SELECT sell_price FROM products WHERE id = 5").getDouble(), 0.0);
    }

    void upsertStocksDefaultsAndOverwrite()
    {
        Fixture f;
        AppDb &db = *f.db;
        // The quantity with a decimal comma does not count as a number and becomes 0.0. A
        // low_stock of 0 is kept as a real limit, while a missing or null one becomes 5.0.
        awaitTask(db.upsertStocks(Json::parse(R"([{"id":1,"store":1,"product":10,"qty":"2,5"},
                                                  {"id":2,"store":1,"product":11,"qty":3,"low_stock":0},
                                                  {"id":3,"store":2,"product":10,"qty":1.25,"avg_cost":"900.5","low_stock":null}])")));
        QHash<qint64, Stock> one = awaitTask(db.stockMap(1));
        QCOMPARE(one.size(), 2);
        QCOMPARE(one[10].lowStock, 5.0);
        QCOMPARE(one[10].qty, 0.0);
        QCOMPARE(one[11].lowStock, 0.0);
        const QHash<qint64, Stock> two = awaitTask(db.stockMap(2));
        QCOMPARE(two[10].avgCost, 900.5);
        QCOMPARE(two[10].lowStock, 5.0);

        // Same id again: every column takes the new value, even the store.
        awaitTask(db.upsertStocks(Json::parse(R"([{"id":1,"store":2,"product":12,"qty":7,"updated_at":"t"}])")));
        one = awaitTask(db.stockMap(1));
        // Row 1 now belongs to store 2, so store 1 keeps product 11 alone. The map is keyed by
        // product, not by row id.
        QCOMPARE(one.keys(), QList<qint64>{11});
        Stock moved;
        moved.id = 1;
        moved.store = 2;
        moved.product = 12;
        moved.qty = 7;
        // The till's map leaves out the change time it never reads; the table keeps it.
        QCOMPARE(awaitTask(db.stockMap(2)).value(12), moved);
        QCOMPARE(awaitTask(db.stocks().select(Query::matching(R"("id" = 1)"))).at(0).updatedAt, QStringLiteral("t"));
    }

    // The schema allows two rows for the same store and product, but the map has one place per
    // product. The rows are inserted with id 8 first, so insertion order would let id 3 win.
    // Reading by id makes the result predictable.
    void stockMapLastRowWins()
    {
        Fixture f;
        awaitTask(f.db->upsertStocks(Json::array({stock(8, 1, 10, 4), stock(3, 1, 10, 6)})));
        // Rows are read in id order, so the row with the larger id is read last.
        QCOMPARE(awaitTask(f.db->stockMap(1)).value(10).id, 8);
    }

    // The till's whole-catalogue reads have a connection of their own: a write waiting on the worker
    // (here for another writer's lock) does not hold them up, and they see every write completed.
    void catalogueReadsPassAWaitingWrite()
    {
        Fixture f;
        awaitTask(f.db->upsertProducts(Json::parse(R"([{"id":1,"name":"a"},{"id":2,"name":"b"}])")));
        awaitTask(f.db->upsertStocks(Json::array({stock(1, 7, 1, 4)})));
        SQLite::Database other = f.raw();
        // Takes the write lock at once, before anything is written. In WAL mode readers can still
        // go on, but AppDb's next write has to wait.
        other.exec("BEGIN IMMEDIATE");
        // Kept as a task and not awaited, since the lock is released only further down. Awaiting
        // it here would block the test on itself.
        QCoro::Task<> waiting = f.db->upsertProducts(Json::parse(R"([{"id":3,"name":"c"}])"));
        QCOMPARE(awaitTask(f.db->activeProducts()).size(), size_t(2));
        QCOMPARE(awaitTask(f.db->stockMap(7)).value(1).qty, 4.0);
        // Shows that the two reads really overtook the write. If the write had already finished,
        // they would prove nothing about waiting.
        QVERIFY(!waiting.isReady());
        other.exec("COMMIT");
        awaitTask(std::move(waiting));
        // The reading connection must pick up the new commit and not stay on the state it saw
        // before.
        QCOMPARE(awaitTask(f.db->activeProducts()).size(), size_t(3));
    }

    // A malformed page fails with a text that names the object and the member; products and
    // stocks keep nothing of that page, customers keep the objects before the failing one.
    void malformedPagesFail_data()
    {
        // In the rows that hold a list, the first object is valid and the second is broken. The
        // error text therefore has to name index 1, and firstKept tells whether the valid object
        // before it stays in the table.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("firstKept");
        QTest::newRow("product without id") << "products" << QByteArray(R"([{"id":1,"name":"a"},{"name":"b"}])")
                                            << R"(products[1]: "id")" << false;
        QTest::newRow("product id as text") << "products" << QByteArray(R"([{"id":1,"name":"a"},{"id":"2","name":"b"}])")
                                            << R"(products[1]: "id")" << false;
        // A fractional id is refused and not rounded, because 2.5 cut to 2 would overwrite another
        // product.
        QTest::newRow("product id fractional") << "products" << QByteArray(R"([{"id":1,"name":"a"},{"id":2.5,"name":"b"}])")
                                               << R"(products[1]: "id")" << false;
        QTest::newRow("product name null") << "products" << QByteArray(R"([{"id":1,"name":"a"},{"id":2,"name":null}])")
                                           << R"(products[1]: "name")" << false;
        // Here the page itself has the wrong shape, so the message carries no index.
        QTest::newRow("products not a list") << "products" << QByteArray(R"({"id":1,"name":"a"})")
                                             << "products: not a list" << false;
        QTest::newRow("product not an object") << "products" << QByteArray(R"([{"id":1,"name":"a"},7])")
                                               << "products[1]: not an object" << false;
        QTest::newRow("stock without store") << "stocks" << QByteArray(R"([{"id":1,"store":1,"product":1},{"id":2,"product":1}])")
                                             << R"(stocks[1]: "store")" << false;
        QTest::newRow("stock product null") << "stocks" << QByteArray(R"([{"id":1,"store":1,"product":1},{"id":2,"store":1,"product":null}])")
                                            << R"(stocks[1]: "product")" << false;
        QTest::newRow("customer without name") << "customers" << QByteArray(R"([{"id":1,"name":"a"},{"id":2}])")
                                               << R"(customers[1]: "name")" << true;
        QTest::newRow("customer id as text") << "customers" << QByteArray(R"([{"id":1,"name":"a"},{"id":"2","name":"b"}])")
                                             << R"(customers[1]: "id")" << true;
        // This object also has no id, which customers may lack. The error is for client_ref, which
        // must be text when it is present.
        QTest::newRow("customer ref as number") << "customers" << QByteArray(R"([{"id":1,"name":"a"},{"client_ref":5,"name":"b"}])")
                                                << R"(customers[1]: "client_ref")" << true;
    }

    void malformedPagesFail()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, page);
        QFETCH(QString, error);
        QFETCH(bool, firstKept);
        Fixture f;
        AppDb &db = *f.db;
        // What an earlier page wrote stays as it was.
        awaitTask(db.upsertProducts(Json::parse(R"([{"id":50,"name":"old"}])")));
        // Each table holds one older row with id 50, so the counts below can tell a rolled back
        // page from a table that was emptied.
        awaitTask(db.upsertStocks(Json::array({stock(50, 1, 50, 9)})));
        awaitTask(db.upsertCustomers(Json::parse(R"([{"id":50,"name":"old"}])")));

        const Json list = Json::parse(page.toStdString());
        // Replaced in each branch. Its kind Sql would not pass the check for Invalid.
        DbError e(DbError::Kind::Sql, {});
        if (kind == u"products")
            e = failure(db.upsertProducts(list));
        else if (kind == u"stocks")
            e = failure(db.upsertStocks(list));
        else
            e = failure(db.upsertCustomers(list));
        QCOMPARE(e.kind(), DbError::Kind::Invalid);
        // Only the beginning is fixed, so the message may go on to explain the problem.
        QVERIFY2(e.message().startsWith(error), qPrintable(e.message()));
        // One row is the older id 50. The second, for customers alone, is the valid object with id
        // 1 that was written before the broken one was reached.
        QCOMPARE(f.count(kind.toUtf8().constData()), firstKept ? 2 : 1);
        QCOMPARE(f.raw().execAndGet("SELECT count(*) FROM " + kind.toStdString() + " WHERE id = 50").getInt(), 1);
    }

    // Follows one customer from offline entry to server record. Matching goes by server id first
    // and then by client_ref, and the row keeps its local_id throughout.
    void customerCreatedOfflineJoinsItsServerRow()
    {
        Fixture f;
        AppDb &db = *f.db;
        CustomersCompanion local = namedCustomer(QStringLiteral("Ali"));
        local.clientRef = std::optional<QString>(QStringLiteral("R-1"));
        local.phone = QStringLiteral("+998901234567");
        const qint64 localId = awaitTask(db.customers().insert(local));
        // A bystander with neither id nor client_ref. The null values in this row must not count
        // as a match for a server object.
        awaitTask(db.customers().insert(namedCustomer(QStringLiteral("Other"))));

        // No local row has id 42 yet, so the match comes through R-1. That row then receives the
        // id, and the debt sent as text is read as 1500.5.
        awaitTask(db.upsertCustomers(Json::parse(
            R"([{"id":42,"client_ref":"R-1","name":"Ali","phone":"+998901234567","debt":"1500.50","balance":0,"updated_at":"t1"}])")));
        std::vector<Customer> rows = awaitTask(db.customers().select(Query::matching(R"("name" = 'Ali')")));
        QCOMPARE(rows.size(), 1u);
        QCOMPARE(rows[0].id, 42);
        // An unchanged local_id means that the existing row was updated, not deleted and inserted
        // again.
        QCOMPARE(rows[0].localId, localId);
        QCOMPARE(rows[0].debt, 1500.5);

        // Matched by id, the server's missing client_ref overwrites the local one with null.
        awaitTask(db.upsertCustomers(Json::parse(R"([{"id":42,"name":"Ali Valiyev","is_active":false}])")));
        rows = awaitTask(db.customers().select(Query::matching(R"("id" = 42)")));
        QCOMPARE(rows.size(), 1u);
        QCOMPARE(rows[0].clientRef, std::nullopt);
        QCOMPARE(rows[0].name, QStringLiteral("Ali Valiyev"));
        QCOMPARE(rows[0].localId, localId);
        QVERIFY(!rows[0].isActive);

        // A customer known only elsewhere is added; the same object twice in one page is one row.
        awaitTask(db.upsertCustomers(Json::parse(R"([{"id":43,"name":"Soli"},{"id":43,"name":"Soli 2"}])")));
        rows = awaitTask(db.customers().select(Query::matching(R"("id" = 43)")));
        QCOMPARE(rows.size(), 1u);
        QCOMPARE(rows[0].name, QStringLiteral("Soli 2"));
        QVERIFY(rows[0].localId > localId);
        // The three are Ali, Other and Soli. The repeated object with id 43 updated the row that
        // the first one had just added.
        QCOMPARE(f.count("customers"), 3);
    }

    void customerMatchingTwoRowsFails_data()
    {
        QTest::addColumn<QByteArray>("object");
        QTest::newRow("by id") << QByteArray(R"({"id":7,"name":"x"})");
        QTest::newRow("by client_ref") << QByteArray(R"({"client_ref":"dup","name":"x"})");
        // The id matches nothing, so the search goes on with client_ref and must apply the same
        // check for several matches there.
        QTest::newRow("by client_ref after id found nothing") << QByteArray(R"({"id":99,"client_ref":"dup","name":"x"})");
    }

    void customerMatchingTwoRowsFails()
    {
        QFETCH(QByteArray, object);
        Fixture f;
        AppDb &db = *f.db;
        // Neither id nor client_ref is unique in this table, so both inserts succeed. Either value
        // then points to two rows.
        for (int i = 0; i < 2; ++i) {
            CustomersCompanion c = namedCustomer(QStringLiteral("twin"));
            c.id = std::optional<qint64>(7);
            c.clientRef = std::optional<QString>(QStringLiteral("dup"));
            awaitTask(db.customers().insert(c));
        }
        const Json page = Json::array({Json::parse(R"({"id":1,"name":"before"})"), Json::parse(object.toStdString())});
        const DbError e = failure(db.upsertCustomers(page));
        QVERIFY2(e.message().contains(u"2 local customers match"), qPrintable(e.message()));
        // Customers are written one object at a time, so the one before the ambiguous object
        // stays. The twins keep their name, which shows that neither of them was picked for the
        // update.
        QCOMPARE(f.raw().execAndGet("SELECT count(*) FROM customers WHERE name = 'before'").getInt(), 1);
        QCOMPARE(f.raw().execAndGet("SELECT count(*) FROM customers WHERE name = 'twin'").getInt(), 2);
    }

    void kvAndClearAllKeepOutboxAndReceipts()
    {
        Fixture f;
        AppDb &db = *f.db;
        QCOMPARE(awaitTask(db.kvGet(QStringLiteral("sync.cursor"))), std::nullopt);
        // Taken before the write, so the stored time can be checked against a lower bound without
        // knowing it exactly.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        awaitTask(db.kvSet(QStringLiteral("sync.cursor"), QStringLiteral("c1")));
        awaitTask(db.kvSet(QStringLiteral("sync.cursor"), QStringLiteral("c2")));
        QCOMPARE(awaitTask(db.kvGet(QStringLiteral("sync.cursor"))), QStringLiteral("c2"));
        QCOMPARE(f.count("kv"), 1);
        QVERIFY(f.raw().execAndGet("SELECT updated_at FROM kv").getInt64() >= before);

        awaitTask(db.upsertProducts(Json::parse(R"([{"id":1,"name":"a"}])")));
        awaitTask(db.upsertStocks(Json::array({stock(1, 1, 1, 1)})));
        awaitTask(db.customers().insert(namedCustomer(QStringLiteral("Ali"))));
        awaitTask(db.insertOutbox(op(QStringLiteral("op"), 1)));
        awaitTask(db.saveLocalReceipt(receipt(QStringLiteral("LIN-1"), QStringLiteral("{}"))));

        // Clears the data that came from the server together with the kv entries. Outbox and
        // receipts must survive, because an operation not yet sent exists nowhere else.
        awaitTask(db.clearAll());
        for (const char *table : {"products", "stocks", "customers", "kv"})
            QCOMPARE(f.count(table), 0);
        QCOMPARE(f.count("outbox"), 1);
        QCOMPARE(f.count("local_receipts"), 1);
        QCOMPARE(awaitTask(db.kvGet(QStringLiteral("sync.cursor"))), std::nullopt);

        // The key can be set again after clearing, and removing it brings back nullopt rather than
        // an empty text.
        awaitTask(db.kvSet(QStringLiteral("sync.cursor"), QStringLiteral("c3")));
        awaitTask(db.kvRemove(QStringLiteral("sync.cursor")));
        QCOMPARE(awaitTask(db.kvGet(QStringLiteral("sync.cursor"))), std::nullopt);
    }

    // Both stores start with 5 of product 10. Each row gives the store and product to change, the
    // amount, and what the two stores must hold afterwards.
    void adjustStock_data()
    {
        QTest::addColumn<qint64>("store");
        QTest::addColumn<qint64>("product");
        QTest::addColumn<double>("delta");
        QTest::addColumn<double>("qtyStore1");
        QTest::addColumn<double>("qtyStore2");
        QTest::newRow("sale") << qint64(1) << qint64(10) << -1.5 << 3.5 << 5.0;
        QTest::newRow("goods in") << qint64(2) << qint64(10) << 2.0 << 5.0 << 7.0;
        // Quantities are not held at zero: 5 - 6 gives -1, so a later delivery is counted against
        // the shortage.
        QTest::newRow("below zero") << qint64(1) << qint64(10) << -6.0 << -1.0 << 5.0;
        QTest::newRow("no row in that store") << qint64(3) << qint64(10) << -1.0 << 5.0 << 5.0;
        QTest::newRow("no row for that product") << qint64(1) << qint64(11) << -1.0 << 5.0 << 5.0;
    }

    void adjustStock()
    {
        QFETCH(qint64, store);
        QFETCH(qint64, product);
        QFETCH(double, delta);
        QFETCH(double, qtyStore1);
        QFETCH(double, qtyStore2);
        Fixture f;
        awaitTask(f.db->upsertStocks(Json::array({stock(1, 1, 10, 5), stock(2, 2, 10, 5)})));
        awaitTask(f.db->adjustStock(store, product, delta));
        QCOMPARE(awaitTask(f.db->stockMap(1)).value(10).qty, qtyStore1);
        QCOMPARE(awaitTask(f.db->stockMap(2)).value(10).qty, qtyStore2);
        // An adjustment for a store or product without a row is dropped without an error and must
        // not create a row.
        QCOMPARE(f.count("stocks"), 2);
    }

    void outboxLifecycle()
    {
        Fixture f;
        AppDb &db = *f.db;
        // 250 operations queued out of order; the ties keep their queue order.
        for (int i = 0; i < 250; ++i)
            awaitTask(db.insertOutbox(op(QStringLiteral("op-%1").arg(i, 3, 10, QChar(u'0')), 1000 + (i * 37) % 250)));
        awaitTask(db.insertOutbox(op(QStringLiteral("tie-b"), 1000)));
        awaitTask(db.insertOutbox(op(QStringLiteral("tie-a"), 1000)));

        // As 37 and 250 share no factor, i * 37 % 250 gives each offset from 0 to 249 exactly
        // once: i = 1 gives 1037 and i = 7 gives 1009. Only the two added operations tie with
        // op-000 at time 1000. tie-b comes before tie-a, so ties follow insertion and not the
        // name.
        const std::vector<OutboxData> batch = awaitTask(db.pendingOutbox());
        QCOMPARE(batch.size(), 100u);
        QCOMPARE(batch[0].clientOpId, QStringLiteral("op-000"));
        QCOMPARE(batch[1].clientOpId, QStringLiteral("tie-b"));
        QCOMPARE(batch[2].clientOpId, QStringLiteral("tie-a"));
        for (std::size_t i = 1; i < batch.size(); ++i)
            QVERIFY(batch[i - 1].createdAt <= batch[i].createdAt);
        // Three operations share time 1000 and the other 97 of the default 100 run from 1001 to
        // 1097.
        QCOMPARE(batch.back().createdAt, 1097);

        // On success the error text is dropped, the result is stored and attempts goes up by one.
        // On refusal, two lines below, the status becomes 'error' and the text is kept.
        awaitTask(db.markOutbox(batch[0].clientOpId, true, QStringLiteral("ignored"), QStringLiteral(R"({"number":"S-1"})")));
        awaitTask(db.markOutbox(batch[1].clientOpId, true, {}, QStringLiteral("{}")));
        awaitTask(db.markOutbox(batch[2].clientOpId, false, QStringLiteral("Mahsulot topilmadi"), QStringLiteral("{}")));
        const auto sent = awaitTask(db.outbox().selectOne(Query::matching(R"("client_op_id" = ?)", {batch[0].clientOpId})));
        QCOMPARE(sent->status, QStringLiteral("sent"));
        QCOMPARE(sent->error, QString());
        QCOMPARE(sent->result, QStringLiteral(R"({"number":"S-1"})"));
        QCOMPARE(sent->attempts, 1);
        const auto rejected = awaitTask(db.outbox().selectOne(Query::matching(R"("client_op_id" = ?)", {batch[2].clientOpId})));
        QCOMPARE(rejected->status, QStringLiteral("error"));
        QCOMPARE(rejected->error, QStringLiteral("Mahsulot topilmadi"));

        OutboxCounts counts = awaitTask(db.outboxCounts());
        // 252 were queued, two were accepted and one was refused, which leaves 249.
        QCOMPARE(counts.pending, 249);
        QCOMPARE(counts.failed, 1);
        // Answered operations no longer come back, so the queue continues with the fourth entry of
        // the first batch.
        QCOMPARE(awaitTask(db.pendingOutbox()).front().clientOpId, batch[3].clientOpId);

        // Only sent operations older than the cut are deleted; pending ones never are.
        QCOMPARE(awaitTask(db.deleteSentBefore(1000)), 0);
        // Both accepted operations have time 1000. The cut is exclusive, so a cut at 1000 deletes
        // nothing and 5000 deletes both. The pending ones are older than 5000 as well but remain.
        QCOMPARE(awaitTask(db.deleteSentBefore(5000)), 2);
        QCOMPARE(awaitTask(db.deleteFailedOutbox()), 1);
        counts = awaitTask(db.outboxCounts());
        QCOMPARE(counts.pending, 249);
        QCOMPARE(counts.failed, 0);
        // insertOutbox never replaces: an id already queued fails on the primary key, so a waiting
        // operation cannot be overwritten.
        QCOMPARE(failure(db.insertOutbox(op(batch[5].clientOpId, 1))).kind(), DbError::Kind::Sql);
    }

    void localReceiptsJoinServerNumbers()
    {
        Fixture f;
        AppDb &db = *f.db;
        awaitTask(db.saveLocalReceipt(receipt(QStringLiteral("LIN-1"), QStringLiteral(R"({"v":1})"))));
        // Saving the same local number again replaces the data and adds no second receipt.
        awaitTask(db.saveLocalReceipt(receipt(QStringLiteral("LIN-1"), QStringLiteral(R"({"v":2})"))));
        awaitTask(db.saveLocalReceipt(receipt(QStringLiteral("LIN-2"), QStringLiteral("{}"))));
        awaitTask(db.setServerNumber(QStringLiteral("LIN-1"), QStringLiteral("000123")));
        // No receipt has this number. The call succeeds and changes nothing, as the row count
        // below confirms.
        awaitTask(db.setServerNumber(QStringLiteral("LIN-9"), QStringLiteral("000124")));
        const std::vector<LocalReceipt> rows = awaitTask(db.localReceipts().select(Query{{}, {}, R"("local_number")", {}}));
        QCOMPARE(rows.size(), 2u);
        QCOMPARE(rows[0].data, QStringLiteral(R"({"v":2})"));
        QCOMPARE(rows[0].serverNumber, QStringLiteral("000123"));
        QCOMPARE(rows[1].serverNumber, QString());
    }

    void recordSaleIsOneTransaction()
    {
        Fixture f;
        AppDb &db = *f.db;
        awaitTask(db.upsertStocks(Json::array({stock(1, 1, 10, 5), stock(2, 1, 11, 5)})));
        // Product 12 has no stock row. As with adjustStock, that line is passed over and does not
        // stop the sale.
        const std::vector<StockAdjustment> lines{{1, 10, -2.0}, {1, 11, -0.25}, {1, 12, -1.0}};
        awaitTask(db.recordSale(op(QStringLiteral("sale-1"), 1), lines, receipt(QStringLiteral("LIN-1"), QStringLiteral("{}"))));
        QCOMPARE(f.count("outbox"), 1);
        QCOMPARE(f.count("local_receipts"), 1);
        QHash<qint64, Stock> stocks = awaitTask(db.stockMap(1));
        QCOMPARE(stocks.value(10).qty, 3.0);
        QCOMPARE(stocks.value(11).qty, 4.75);

        // The receipt fails at the end (its number is taken): the operation and the stock
        // changes before it are undone with it.
        const DbError e = failure(db.recordSale(op(QStringLiteral("sale-2"), 2), lines, conflictingReceipt()));
        QCOMPARE(e.kind(), DbError::Kind::Sql);
        QCOMPARE(f.count("outbox"), 1);
        QCOMPARE(f.count("local_receipts"), 1);
        stocks = awaitTask(db.stockMap(1));
        // Had the stock changes of the failed sale stayed, the quantities would be 1.0 and 4.5.
        QCOMPARE(stocks.value(10).qty, 3.0);
        QCOMPARE(stocks.value(11).qty, 4.75);
    }

    // A page read on the server before a sale reached it must not bring back the stock from before
    // the sale: the changes of operations not yet answered go back on top of a pulled row.
    void pulledStockKeepsUnsentSales()
    {
        Fixture f;
        AppDb &db = *f.db;
        // Together the two helpers play the pull: pulled() overwrites the one stock row with the
        // server's figure, and qty() reads what the till then shows.
        const auto qty = [&] { return awaitTask(db.stockMap(1)).value(10).qty; };
        const auto pulled = [&](double server) { awaitTask(db.upsertStocks(Json::array({stock(1, 1, 10, server)}))); };
        pulled(5);
        awaitTask(db.recordSale(op(QStringLiteral("sale-1"), 1), {{1, 10, -2.0}}, receipt(u"LIN-1"_qs, u"{}"_qs)));
        QCOMPARE(qty(), 3.0);
        // The server still says 5 because it does not know of the sale. The stored value is 5 - 2
        // = 3.
        pulled(5);
        QCOMPARE(qty(), 3.0);
        // Two lines for the same product in one sale must both count, now and in the next pull: 3
        // - 1 - 0.5 = 1.5.
        awaitTask(db.recordSale(op(QStringLiteral("sale-2"), 2), {{1, 10, -1.0}, {1, 10, -0.5}},
                                receipt(u"LIN-2"_qs, u"{}"_qs)));
        QCOMPARE(qty(), 1.5);
        pulled(5);
        QCOMPARE(qty(), 1.5);

        // Accepted: the server's figures count it from now on.
        awaitTask(db.markOutbox(u"sale-1"_qs, true, {}, u"{}"_qs));
        // The server's 3 already contains sale-1, so only sale-2 is applied: 3 - 1.5 = 1.5.
        // Counting sale-1 again would give -0.5.
        pulled(3);
        QCOMPARE(qty(), 1.5);
        // Refused: the server never will.
        awaitTask(db.markOutbox(u"sale-2"_qs, false, u"bad"_qs, u"{}"_qs));
        pulled(3);
        QCOMPARE(qty(), 3.0);
        // Changes are kept only while their operation is unanswered, so none may remain once both
        // have been answered.
        QCOMPARE(f.count("outbox_stock"), 0);
    }

    // A till updated with operations still waiting keeps every one of them; the old ones carry no user.
    void firstVersionFileIsMigratedKeepingItsOutbox()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("zarivo.sqlite"));
        {
            // The block closes this connection before AppDb opens the file.
            SQLite::Database old(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            old.exec(R"(CREATE TABLE "stocks" ("id" INTEGER NOT NULL, "store" INTEGER NOT NULL, )"
                     R"("product" INTEGER NOT NULL, "qty" REAL NOT NULL DEFAULT 0.0, "avg_cost" REAL NOT NULL DEFAULT 0.0, )"
                     R"("low_stock" REAL NOT NULL DEFAULT 5.0, "updated_at" TEXT NOT NULL DEFAULT '', PRIMARY KEY ("id")))");
            // The outbox of the first schema has no user_id column, which the upgrade has to add
            // without touching the rows.
            old.exec(R"(CREATE TABLE "outbox" ("client_op_id" TEXT NOT NULL, "type" TEXT NOT NULL, )"
                     R"("payload" TEXT NOT NULL, "status" TEXT NOT NULL DEFAULT 'pending', )"
                     R"("error" TEXT NOT NULL DEFAULT '', "result" TEXT NOT NULL DEFAULT '', )"
                     R"("attempts" INTEGER NOT NULL DEFAULT 0, "created_at" INTEGER NOT NULL, )"
                     R"(PRIMARY KEY ("client_op_id")))");
            old.exec(R"(INSERT INTO "outbox" ("client_op_id", "type", "payload", "created_at") )"
                     R"(VALUES ('old-op', 'sale.create', '{"local_number":"MAC-1"}', 5))");
            // This number makes AppDb take the file for the first schema and upgrade it instead of
            // treating it as new.
            old.exec("PRAGMA user_version = 1");
        }
        AppDb db(path);
        OutboxCompanion fresh = op(QStringLiteral("new-op"), 6);
        // Writing and reading back a user shows that the added column is usable, while the older
        // row reads as null.
        fresh.userId = 42;
        awaitTask(db.insertOutbox(fresh));
        const std::vector<OutboxData> pending = awaitTask(db.pendingOutbox(10));
        QCOMPARE(pending.size(), size_t(2));
        QCOMPARE(pending[0].clientOpId, QStringLiteral("old-op"));
        QCOMPARE(pending[0].payload, QStringLiteral(R"({"local_number":"MAC-1"})"));
        QCOMPARE(pending[0].userId, std::nullopt);
        QCOMPARE(pending[1].userId, std::optional<qint64>(42));
        SQLite::Database raw(path.toStdString());
        QCOMPARE(raw.execAndGet("PRAGMA user_version").getInt(), AppDb::schemaVersion);
    }

    void unknownSchemaVersionIsRefused_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("next") << AppDb::schemaVersion + 1;
        QTest::newRow("7") << 7;
        QTest::newRow("-1") << -1;
        // In this table 0 selects a file that is no database at all. It does not stand for a
        // user_version of 0.
        QTest::newRow("not a database") << 0;
    }

    void unknownSchemaVersionIsRefused()
    {
        QFETCH(int, version);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("zarivo.sqlite"));
        if (version != 0) {
            SQLite::Database other(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            // A table with a familiar name but foreign columns and one row, so a wrongly applied
            // upgrade would change the digest.
            other.exec("CREATE TABLE outbox (x TEXT); INSERT INTO outbox VALUES ('keep me')");
            other.exec("PRAGMA user_version = " + std::to_string(version));
        } else {
            QFile garbage(path);
            QVERIFY(garbage.open(QIODevice::WriteOnly));
            // The content lacks the header that SQLite expects at the start of a database, so the
            // file is rejected when it is first read.
            garbage.write(QByteArray(8192, 'z'));
        }
        const QByteArray digest = fileDigest(path);
        // The names are recorded as well as the digest, so that leftover files such as a -wal or
        // -shm next to the database are noticed.
        const QStringList before = QDir(dir.path()).entryList(QDir::Files);

        AppDb db(path);
        // The second round shows that a failed opening is reported again and does not leave an
        // AppDb that appears to work.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const DbError e = failure(db.insertOutbox(op(QStringLiteral("op"), 1)));
            QCOMPARE(e.kind(), DbError::Kind::Open);
            if (version != 0)
                QVERIFY2(e.message().contains(QStringLiteral("schema version %1").arg(version)), qPrintable(e.message()));
            QCOMPARE(failure(db.kvGet(QStringLiteral("sync.cursor"))).kind(), DbError::Kind::Open);
        }
        // Checked while db still exists, so the refusal itself must have left the file alone,
        // without help from closing.
        QCOMPARE(fileDigest(path), digest);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);
    }

    void unopenablePathFails()
    {
        QTemporaryDir dir;
        // A plain file takes the name of the folder that AppDb would have to create, so opening
        // cannot succeed whatever the permissions are.
        QFile blocker(dir.filePath(QStringLiteral("Documents")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        AppDb db(dir.filePath(QStringLiteral("Documents/zarivo.sqlite")));
        QCOMPARE(failure(db.activeProducts()).kind(), DbError::Kind::Open);
        // Catalogue reads have a connection of their own, so the write is tried as well. Both ways
        // must report the same kind of error.
        QCOMPARE(failure(db.insertOutbox(op(QStringLiteral("op"), 1))).kind(), DbError::Kind::Open);
    }

    void dataSurvivesARestart()
    {
        Fixture f;
        awaitTask(f.db->insertOutbox(op(QStringLiteral("op"), 1)));
        awaitTask(f.db->kvSet(QStringLiteral("sync.cursor"), QStringLiteral("c9")));
        // Closes the database and opens the same file with a new AppDb, so the values below can
        // only come from disk.
        f.reopen();
        QCOMPARE(awaitTask(f.db->pendingOutbox()).size(), 1u);
        QCOMPARE(awaitTask(f.db->kvGet(QStringLiteral("sync.cursor"))), QStringLiteral("c9"));
        QCOMPARE(awaitTask(f.db->integrityCheck()), QStringLiteral("ok"));
    }

private:
    // Local number LIN-2 is new, because a repeated number would just replace the data of the
    // earlier receipt. The clash is on the rowid instead. It needs a receipt stored beforehand:
    // the first one in an empty table gets rowid 1.
    static LocalReceiptsCompanion conflictingReceipt()
    {
        // A rowid that another receipt already holds makes the last statement of the sale fail.
        LocalReceiptsCompanion c = receipt(QStringLiteral("LIN-2"), QStringLiteral("{}"));
        c.rowid = 1;
        return c;
    }
};

// Supplies a main() with a QCoreApplication, enough for an event loop without a display. As the
// Q_OBJECT class lives in a .cpp file, its moc output has to be included below it.
QTEST_GUILESS_MAIN(TstAppDb)
#include "tst_appdb.moc"
