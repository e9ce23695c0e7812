/*
 * Judges a test run by comparing what the tills hold with what the server ended up with. readTill
 * and readServer load the SQLite files into plain structures, with money in tiyin and quantities
 * in thousandths. expectedLedger replays the queued operations over the server's starting state to
 * get the customer money and stock that should result. compare then matches receipts, operations,
 * expenses, customers and stock in both directions, and collects counters and readable findings in
 * a Verdict.
 */
#include "Oracle.h"

#include "store/Conn.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QRegularExpression>

#include <algorithm>

namespace {

QString qs(const SQLite::Column &c)
{
    return c.isNull() ? QString() : QString::fromStdString(c.getString());
}

// The view is copied into a QString by its length, so the result does not depend on the
// statement's buffer once the next row is read.
QString text(zs::Stmt &st, int column)
{
    const std::string_view v = st.textAt(column);
    return QString::fromUtf8(v.data(), qsizetype(v.size()));
}

// What a money figure of the till comes to on paper and on the wire: two decimals.
qint64 printed(double money)
{
    // Rounding goes through the two-decimal text first, so the figure compared is the one that
    // text shows: 12.346 becomes "12.35" and then 1235 tiyin.
    return Units::tiyin(QString::number(money, 'f', 2).toDouble());
}

// Read-only, so inspecting a till cannot change it. SQLite also creates no file in this mode: a
// wrong path throws instead of giving an empty database.
std::unique_ptr<SQLite::Database> open(const QString &path)
{
    return std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READONLY);
}

QString joined(const std::vector<std::pair<QString, qint64>> &payments)
{
    // Sorting a copy by method and then amount makes the text independent of the order in which
    // payments were stored. QARZ 500 and BALANS 250 give "BALANS 2.50, QARZ 5.00" whichever came
    // first.
    auto sorted = payments;
    std::sort(sorted.begin(), sorted.end());
    QStringList parts;
    for (const auto &[method, amount] : sorted)
        parts << method + u' ' + Units::money(amount);
    return parts.join(QStringLiteral(", "));
}

// Every field in which the server's receipt differs from the till's.
QStringList receiptDiffs(const Json &till, const ServerData::Receipt &server)
{
    QStringList diffs;
    auto differs = [&](const QString &field, const QString &expected, const QString &actual) {
        // compare() cuts this text at " expected" to get the field name for its statistics, so the
        // wording here and the cut there must change together.
        if (expected != actual)
            diffs << QStringLiteral("%1 expected %2, server has %3").arg(field, expected, actual);
    };
    // The const operator[] of the JSON library needs a key that exists, hence the check first. A
    // receipt without lines is treated as having an empty list.
    const Json &lines = till.contains("lines") ? till["lines"] : Json::array();
    double tillLines = 0;
    // Each line is floored at zero before it is added, so a discount larger than its line does not
    // eat into the other lines. Lines of 10.00 less 15.00 and 20.00 less nothing sum to 20.00, not
    // 15.00.
    for (const Json &l : lines)
        tillLines += std::max(0.0, Units::number(l["qty"]) * Units::number(l["price"]) - Units::number(l["discount"]));
    qint64 serverLines = 0;
    for (const ServerData::Line &l : server.lines)
        serverLines += l.total;

    // Lines are paired by position, which means nothing once the counts differ. One finding about
    // the count then replaces a run of false differences on the shifted lines.
    if (lines.size() != server.lines.size()) {
        differs(QStringLiteral("line count"), QString::number(lines.size()), QString::number(server.lines.size()));
    } else {
        for (size_t i = 0; i < lines.size(); ++i) {
            const Json &l = lines[i];
            const ServerData::Line &s = server.lines[i];
            const double qty = Units::number(l["qty"]);
            const double price = Units::number(l["price"]);
            const double gross = qty * price;
            const QString at = QStringLiteral("line %1 ").arg(i + 1);
            differs(at + QStringLiteral("product"), QString::number(l.value("id", qint64(0))), QString::number(s.product));
            differs(at + QStringLiteral("qty"), Units::qty(Units::milli(qty)), Units::qty(s.qty));
            differs(at + QStringLiteral("unit price"), Units::money(printed(price)), Units::money(s.price));
            // A discount beyond its line counts only up to the line, on both sides.
            const qint64 serverGross = std::llround(double(s.qty) * double(s.price) / 1000.0);
            // Three pieces at 10.00 with a discount of 35.00 compare as 30.00 on both sides. The
            // server's gross is 3000 thousandths times 1000 tiyin, divided by 1000, which is 3000
            // tiyin.
            differs(at + QStringLiteral("discount"), Units::money(printed(std::min(Units::number(l["discount"]), gross))),
                    Units::money(std::min(s.discount, serverGross)));
            // Rounded lines cannot all match a total rounded once; each may be a tiyin off, the sum not.
            const qint64 amount = printed(std::max(0.0, gross - Units::number(l["discount"])));
            if (std::abs(amount - s.total) > 1)
                differs(at + QStringLiteral("amount"), Units::money(amount), Units::money(s.total));
        }
    }
    differs(QStringLiteral("total"), Units::money(printed(Units::number(till["total"]))), Units::money(server.total));
    // The cart discount is capped in the same way, by the sum of the lines: 50.00 off lines worth
    // 40.00 counts as 40.00 for the till and for the server.
    differs(QStringLiteral("cart discount"),
            Units::money(printed(std::min(Units::number(till["discount"]), tillLines))),
            Units::money(std::min(server.discount, serverLines)));
    // This check uses the server's figures alone and allows no tolerance: its stored line totals
    // less its cart discount must give its stored total. A discount above the lines gives zero,
    // not a negative sum.
    const qint64 fromLines = std::max<qint64>(0, serverLines - server.discount);
    if (fromLines != server.total)
        diffs << QStringLiteral("server lines sum to %1 after the cart discount, its total is %2")
                     .arg(Units::money(fromLines), Units::money(server.total));
    std::vector<std::pair<QString, qint64>> payments;
    for (const Json &p : till.value("payments", Json::array()))
        payments.emplace_back(QString::fromStdString(p.value("method", std::string())), Units::tiyin(p["amount"]));
    // A payment of nothing moves no money; whether it is kept as a row does not matter.
    const auto paid = [](std::vector<std::pair<QString, qint64>> list) {
        std::erase_if(list, [](const auto &p) { return p.second == 0; });
        return joined(list);
    };
    differs(QStringLiteral("payments"), paid(payments), paid(server.payments));
    differs(QStringLiteral("cashier"), QString::fromStdString(till.value("cashier", std::string())), server.cashier);
    // A sale without a customer is an empty string on both sides, because readServer turns a
    // missing customer name into ''.
    differs(QStringLiteral("customer"), QString::fromStdString(till.value("customer", std::string())), server.customer);
    return diffs;
}

} // namespace

// Loads one till's queue, receipts, customer ids and stock from its database file. SQL errors
// leave as exceptions, while JSON that does not parse is kept as a discarded value.
TillData readTill(const QString &path)
{
    TillData t;
    const auto db = open(path);
    // The order matters to expectedLedger, and rowid settles equal timestamps. A credit sale of
    // 100 followed by a cash payment of 60 leaves a debt of 40; the other way round, the 60
    // becomes balance and the debt stays 100.
    SQLite::Statement ops(*db, R"(SELECT "client_op_id", "type", "payload", "status", "error" FROM "outbox" ORDER BY "created_at", rowid)");
    while (ops.executeStep()) {
        // With exceptions turned off, a broken payload parses to a discarded value. That is not an
        // object, so Ledger::apply passes over it.
        const std::string payload = ops.getColumn(2).getString();
        t.outbox.push_back({qs(ops.getColumn(0)), qs(ops.getColumn(1)), Json::parse(payload, nullptr, false),
                            qs(ops.getColumn(3)), qs(ops.getColumn(4))});
    }
    SQLite::Statement receipts(*db, R"(SELECT "local_number", "data" FROM "local_receipts")");
    while (receipts.executeStep())
        t.receipts[qs(receipts.getColumn(0))] = Json::parse(receipts.getColumn(1).getString(), nullptr, false);
    // Only customers that have both a server id and a client reference are needed: the pair lets
    // an operation naming the id land on the same ledger entry as one naming the reference.
    SQLite::Statement customers(*db, R"(SELECT "id", "client_ref" FROM "customers" WHERE "id" IS NOT NULL AND "client_ref" IS NOT NULL)");
    while (customers.executeStep())
        t.refOfId.insert(customers.getColumn(0).getInt64(), qs(customers.getColumn(1)));
    SQLite::Statement stock(*db, R"(SELECT "store", "product", "qty" FROM "stocks")");
    while (stock.executeStep())
        t.stock[{stock.getColumn(0).getInt64(), stock.getColumn(1).getInt64()}] = Units::milli(stock.getColumn(2).getDouble());
    return t;
}

// Loads one company's state from the server database. Receipts come first, since the operation
// ids, lines and payments read afterwards are attached to them through the index built on the way.
ServerData readServer(const QString &database)
{
    ServerData s;
    const std::unique_ptr<zs::Conn> db = zs::openConn(database.toStdString());
    // The account "kassir" decides which company is read. Without that account the id is 0, and
    // the queries below filter on company 0.
    s.company = db->scalarInt("SELECT company_id FROM users WHERE username = 'kassir'").value_or(0);
    // A statement over the demo company's rows.
    const auto company = [&](const char *sql) -> zs::Stmt & { return db->query(sql, int64_t(s.company)); };
    s.store = db->scalarInt("SELECT MIN(id) FROM stores WHERE company_id = ?", int64_t(s.company)).value_or(0);

    zs::Stmt &users = company("SELECT id, username FROM users WHERE company_id = ?");
    while (users.executeStep())
        s.userIds.insert(text(users, 1), users.int64At(0));

    // Receipt id to position in s.receipts. Positions stay valid while the vector grows, where
    // pointers to its elements would not.
    std::map<qint64, size_t> at;
    // The till prints the person: first and last name when the account has them.
    zs::Stmt &receipts = company("SELECT r.id, r.number, r.local_number, "
                                 "CASE WHEN COALESCE(u.first_name, '') <> '' "
                                 "THEN TRIM(u.first_name || ' ' || COALESCE(u.last_name, '')) "
                                 "ELSE COALESCE(u.username, '') END, "
                                 "COALESCE(c.name, ''), r.total, r.discount FROM receipts r "
                                 "LEFT JOIN users u ON u.id = r.user_id LEFT JOIN customers c ON c.id = r.customer_id "
                                 "WHERE r.company_id = ? ORDER BY r.id");
    while (receipts.executeStep()) {
        ServerData::Receipt r;
        r.id = receipts.int64At(0);
        r.number = text(receipts, 1);
        r.localNumber = text(receipts, 2);
        r.cashier = text(receipts, 3);
        r.customer = text(receipts, 4);
        r.total = Units::tiyin(receipts.doubleAt(5));
        r.discount = Units::tiyin(receipts.doubleAt(6));
        // Taken before the push, so the current size is the position the new receipt is about to
        // get.
        at[r.id] = s.receipts.size();
        s.receipts.push_back(std::move(r));
    }
    // The receipt id in a sale operation's stored result tells which operation made which receipt.
    // A receipt that no result names keeps an empty opId, and compare() relies on that to spot
    // sales without a recorded operation.
    zs::Stmt &made = company("SELECT client_op_id, result FROM sync_ops WHERE company_id = ? AND type = 'sale.create'");
    while (made.executeStep()) {
        const Json result = Json::parse(made.textAt(1), nullptr, false);
        // Results that are not JSON objects or carry no whole-number receipt id are skipped, as
        // they cannot be tied to a receipt.
        if (!result.is_object() || !result.contains("receipt_id") || !result["receipt_id"].is_number_integer())
            continue;
        const auto it = at.find(result["receipt_id"].get<qint64>());
        if (it != at.end())
            s.receipts[it->second].opId = text(made, 0);
    }
    // Reading in id order fixes the position of each line within its receipt, which receiptDiffs
    // uses to pair it with the till's line.
    zs::Stmt &lines = company("SELECT l.receipt_id, l.product_id, l.qty, l.unit_price, l.discount, l.line_total "
                              "FROM receipt_lines l JOIN receipts r ON r.id = l.receipt_id WHERE r.company_id = ? "
                              "ORDER BY l.id");
    while (lines.executeStep()) {
        const auto it = at.find(lines.int64At(0));
        if (it != at.end())
            s.receipts[it->second].lines.push_back({lines.int64At(1), Units::milli(lines.doubleAt(2)),
                                                    Units::tiyin(lines.doubleAt(3)), Units::tiyin(lines.doubleAt(4)),
                                                    Units::tiyin(lines.doubleAt(5))});
    }
    zs::Stmt &payments = company("SELECT p.receipt_id, p.method, p.amount FROM receipt_payments p "
                                 "JOIN receipts r ON r.id = p.receipt_id WHERE r.company_id = ? ORDER BY p.id");
    while (payments.executeStep()) {
        const auto it = at.find(payments.int64At(0));
        if (it != at.end())
            s.receipts[it->second].payments.emplace_back(text(payments, 1), Units::tiyin(payments.doubleAt(2)));
    }
    zs::Stmt &stocks = company("SELECT store_id, product_id, qty FROM stocks WHERE company_id = ?");
    while (stocks.executeStep())
        s.stock[{stocks.int64At(0), stocks.int64At(1)}] = Units::milli(stocks.doubleAt(2));
    zs::Stmt &customers = company("SELECT id, client_ref, name, debt, balance FROM customers WHERE company_id = ?");
    while (customers.executeStep())
        s.customers[customers.int64At(0)] = {text(customers, 1), text(customers, 2),
                                             {Units::tiyin(customers.doubleAt(3)), Units::tiyin(customers.doubleAt(4))}};
    zs::Stmt &products = company("SELECT id, unit, COALESCE(barcode, ''), sell_price FROM products "
                                 "WHERE company_id = ? AND is_active = 1 ORDER BY id");
    while (products.executeStep())
        s.products.push_back({products.int64At(0), text(products, 1), text(products, 2), products.doubleAt(3)});
    // Rows are counted per operation id, so an operation recorded twice shows up as 2 instead of
    // vanishing in the hash.
    zs::Stmt &ops = company("SELECT client_op_id, COUNT(*) FROM sync_ops WHERE company_id = ? GROUP BY client_op_id");
    while (ops.executeStep())
        s.syncOps.insert(text(ops, 0), int(ops.int64At(1)));
    // The title is the key that ties an expense to its operation in compare(), so expenses in a
    // run need distinct titles. Where a title has several rows, the count reveals it and the
    // smallest amount is kept.
    zs::Stmt &expenses = company("SELECT title, COUNT(*), MIN(amount) FROM expenses WHERE company_id = ? GROUP BY title");
    while (expenses.executeStep())
        s.expenses.insert(text(expenses, 0), {int(expenses.int64At(1)), Units::tiyin(expenses.doubleAt(2))});
    return s;
}

// Counts rows across all companies, unlike readServer, which keeps to one.
int appliedOperations(const QString &database)
{
    return int(zs::openConn(database.toStdString())->scalarInt("SELECT COUNT(*) FROM sync_ops").value_or(0));
}

// Works out the customer money and stock that should follow from the start state and the tills'
// queues. server may be null; it serves only to add customer ids and never supplies expected
// figures.
Ledger expectedLedger(const ServerData &start, const std::vector<TillData> &tills, const ServerData *server)
{
    Ledger l;
    l.stock = start.stock;
    // A customer with a client reference is entered under it even though a server id exists,
    // because customerKey prefers the reference. Keying by id here would split one customer into
    // two entries.
    for (const auto &[id, c] : start.customers)
        l.customers[c.clientRef.isEmpty() ? QStringLiteral("id:%1").arg(id) : QStringLiteral("ref:") + c.clientRef] = c.money;
    // The id map must be complete before the first operation is applied, since customerKey looks
    // ids up in it while applying.
    for (const TillData &till : tills)
        l.refOfId.insert(till.refOfId);
    // The server may know ids for customers that no till has stored yet, so its own pairs are
    // added to those of the tills.
    if (server)
        for (const auto &[id, c] : server->customers)
            if (!c.clientRef.isEmpty())
                l.refOfId.insert(id, c.clientRef);
    // Tills are replayed one after another, not interleaved by time. Stock sums do not depend on
    // this, but customer money can when tills share a customer, because a cash payment is split by
    // the debt at that moment.
    for (const TillData &till : tills)
        for (const TillData::Op &op : till.outbox)
            l.apply(op.type, op.payload);
    return l;
}

// Matches the final server state against the tills and the start state. reportedSales is indexed
// like tills, and tills beyond its end are not checked against it. Problems are counted as lost,
// doubled, mismatched or errors; an operation still waiting adds a "pending" finding but no count.
Verdict compare(const ServerData &start, const std::vector<TillData> &tills, const ServerData &server,
                const std::vector<QSet<QString>> &reportedSales, const QSet<QString> &reportedOps)
{
    Verdict v;
    auto finding = [&](const QString &kind, const QString &text) { v.findings << kind + QStringLiteral(": ") + text; };
    // Findings about a receipt name its till when there are several.
    const auto receiptName = [&](size_t till, const QString &number) {
        return tills.size() > 1 ? QStringLiteral("till %1 receipt %2").arg(till + 1).arg(number) : QStringLiteral("receipt ") + number;
    };

    QSet<QString> outboxIds;
    // Operation id → the till that queued it.
    QHash<QString, size_t> tillOfOp;
    // For each till, local number to sale operation. The pointers go into the tills' outbox
    // vectors, which must stay unchanged for the whole call.
    std::vector<QHash<QString, const TillData::Op *>> saleOps(tills.size());
    for (size_t k = 0; k < tills.size(); ++k) {
        const TillData &till = tills[k];
        v.sales += int(till.receipts.size());
        v.operations += int(till.outbox.size());
        for (const TillData::Op &op : till.outbox) {
            outboxIds.insert(op.id);
            tillOfOp.insert(op.id, k);
            if (op.type == QLatin1String("sale.create")) {
                const QString number = QString::fromStdString(op.payload.value("local_number", std::string()));
                if (saleOps[k].contains(number)) {
                    ++v.doubled;
                    finding(QStringLiteral("doubled"), receiptName(k, number) + QStringLiteral(" queued twice by the till"));
                }
                // A repeated number replaces the earlier entry, so later messages quote the last
                // operation queued for it.
                saleOps[k].insert(number, &op);
            }
            if (op.status == QLatin1String("error")) {
                ++v.errors;
                ++v.errorTexts[op.error];
                const QString what = op.type == QLatin1String("sale.create")
                                         ? receiptName(k, QString::fromStdString(op.payload.value("local_number", std::string())))
                                         : op.type + u' ' + op.id;
                finding(QStringLiteral("error"), what + QStringLiteral(": ") + op.error);
            } else if (op.status != QLatin1String("sent")) {
                finding(QStringLiteral("pending"), op.type + u' ' + op.id + QStringLiteral(" still ") + op.status);
            }
        }
    }

    // What the tills answered as done must be on their disks.
    for (size_t k = 0; k < tills.size() && k < reportedSales.size(); ++k)
        for (const QString &number : reportedSales[k])
            if (!tills[k].receipts.count(number)) {
                ++v.lost;
                finding(QStringLiteral("lost"), receiptName(k, number) + QStringLiteral(" was reported done but the till has no receipt"));
            }
    // These ids carry no till, so it is enough that one of the outboxes contains the operation.
    for (const QString &id : reportedOps)
        if (!outboxIds.contains(id)) {
            ++v.lost;
            finding(QStringLiteral("lost"), QStringLiteral("operation %1 was reported queued but is not in the outbox").arg(id));
        }

    // The server's receipts by till and local number: a receipt belongs to the till whose sale operation made it.
    // One no operation made (a sale applied twice, the second time unrecorded) counts for the only till, or for
    // none when there are several, which makes it a stray below.
    QSet<qint64> before;
    for (const ServerData::Receipt &r : start.receipts)
        before.insert(r.id);
    // Kept per till because two tills may use the same local number. A list is stored under each
    // number so that a sale made twice stays visible, and the pointers refer to elements of
    // server.receipts.
    std::vector<QHash<QString, std::vector<const ServerData::Receipt *>>> byLocal(tills.size());
    for (const ServerData::Receipt &r : server.receipts) {
        if (before.contains(r.id))
            continue;
        const auto owner = tillOfOp.constFind(r.opId);
        if (owner != tillOfOp.constEnd())
            byLocal[*owner][r.localNumber].push_back(&r);
        else if (tills.size() == 1)
            byLocal[0][r.localNumber].push_back(&r);
    }
    for (size_t k = 0; k < tills.size(); ++k) {
        for (const auto &[number, data] : tills[k].receipts) {
            // The checks on a receipt run from operation to server copy to fields, and each
            // failure moves on to the next receipt. A sale that never reached the server is thus
            // one loss and not also a list of differences.
            if (!saleOps[k].contains(number)) {
                ++v.lost;
                finding(QStringLiteral("lost"), receiptName(k, number) + QStringLiteral(" has no sale operation in the outbox"));
                continue;
            }
            const auto found = byLocal[k].value(number);
            if (found.empty()) {
                ++v.lost;
                // Never null here, since the check above has already made sure that the number has
                // an operation.
                const TillData::Op *op = saleOps[k].value(number);
                finding(QStringLiteral("lost"), receiptName(k, number)
                                                    + QStringLiteral(" is not on the server (operation %1%2)")
                                                          .arg(op->status, op->error.isEmpty() ? QString() : QStringLiteral(": ") + op->error));
                continue;
            }
            // Copies beyond the first are the surplus: three receipts for one sale add 2.
            if (found.size() > 1) {
                v.doubled += int(found.size()) - 1;
                finding(QStringLiteral("doubled"), receiptName(k, number) + QStringLiteral(" is on the server %1 times").arg(found.size()));
            }
            // Only the first copy is compared. As readServer reads receipts by ascending id, it is
            // the earliest one.
            const QStringList diffs = receiptDiffs(data, *found.front());
            for (const QString &d : diffs)
                ++v.mismatchedFields[QStringLiteral("receipt ") + d.section(QStringLiteral(" expected"), 0, 0).remove(QRegularExpression(QStringLiteral("^line \\d+ ")))];
            if (!diffs.isEmpty()) {
                ++v.mismatched;
                finding(QStringLiteral("mismatched"), receiptName(k, number)
                                                          + QStringLiteral(" (server #%1): %2").arg(found.front()->number, diffs.join(QStringLiteral("; "))));
            }
        }
    }
    // The demo's own history was there before the run.
    for (const ServerData::Receipt &r : server.receipts) {
        if (before.contains(r.id))
            continue;
        const auto owner = tillOfOp.constFind(r.opId);
        // The fallback to 0 is used only when there is exactly one till. With none or several, the
        // first half of the condition below is already true, so tills[0] is not touched.
        const size_t k = owner != tillOfOp.constEnd() ? *owner : 0;
        if ((owner == tillOfOp.constEnd() && tills.size() != 1) || !tills[k].receipts.count(r.localNumber)) {
            ++v.doubled;
            finding(QStringLiteral("doubled"),
                    QStringLiteral("server receipt #%1 (local number \"%2\") has no till receipt").arg(r.number, r.localNumber));
        }
    }

    for (const TillData &till : tills)
        for (const TillData::Op &op : till.outbox) {
            // Sales were already followed through their receipts above. The remaining operations
            // are looked up by id in the server's log, whatever status the till gives them.
            if (op.type == QLatin1String("sale.create"))
                continue;
            if (!server.syncOps.contains(op.id)) {
                ++v.lost;
                finding(QStringLiteral("lost"), QStringLiteral("%1 %2 never applied on the server (%3%4)")
                                                    .arg(op.type, op.id, op.status,
                                                         op.error.isEmpty() ? QString() : QStringLiteral(": ") + op.error));
                continue;
            }
            if (op.type == QLatin1String("expense.create")) {
                const QString title = QString::fromStdString(op.payload.value("title", std::string()));
                const auto e = server.expenses.value(title, {0, 0});
                // Two rows under one title add 1 to the doubled count.
                if (e.first > 1) {
                    v.doubled += e.first - 1;
                    finding(QStringLiteral("doubled"), QStringLiteral("expense \"%1\" is on the server %2 times").arg(title).arg(e.first));
                }
                const qint64 amount = Units::tiyin(op.payload["amount"]);
                if (e.first > 0 && e.second != amount) {
                    ++v.mismatched;
                    finding(QStringLiteral("mismatched"), QStringLiteral("expense \"%1\": amount expected %2, server has %3")
                                                              .arg(title, Units::money(amount), Units::money(e.second)));
                }
            }
        }
    // The reverse direction: operations the server recorded must come from an outbox. Unlike
    // receipts, they are not held against start, so the company must have no recorded operations
    // before the run, or those count as doubled.
    for (auto it = server.syncOps.constBegin(); it != server.syncOps.constEnd(); ++it) {
        if (!outboxIds.contains(it.key())) {
            ++v.doubled;
            finding(QStringLiteral("doubled"), QStringLiteral("server applied operation %1 that no till queued").arg(it.key()));
        } else if (it.value() > 1) {
            v.doubled += it.value() - 1;
            finding(QStringLiteral("doubled"), QStringLiteral("server applied operation %1 %2 times").arg(it.key()).arg(it.value()));
        }
    }

    // Passing the server lets operations that name a customer by id resolve to the client
    // reference even if the till has no such pair.
    const Ledger expected = expectedLedger(start, tills, &server);
    for (auto it = expected.customers.constBegin(); it != expected.customers.constEnd(); ++it) {
        const QString &key = it.key();
        // Ledger keys are turned back into server customers: after "ref:", four characters long,
        // comes the client reference; other keys are compared as "id:" plus the id. A customer
        // made at a till has an entry even without any money, so its absence is noticed too.
        const ServerData::Customer *found = nullptr;
        for (const auto &[id, c] : server.customers)
            if (key.startsWith(QLatin1String("ref:")) ? c.clientRef == key.mid(4) : QStringLiteral("id:%1").arg(id) == key) {
                found = &c;
                break;
            }
        if (!found) {
            ++v.mismatched;
            finding(QStringLiteral("mismatched"), QStringLiteral("customer %1 is not on the server").arg(key));
            continue;
        }
        // Debt and balance must both match to the tiyin, as whole numbers with no tolerance.
        if (found->money != it.value()) {
            ++v.mismatched;
            ++v.mismatchedFields[QStringLiteral("customer money")];
            finding(QStringLiteral("mismatched"),
                    QStringLiteral("customer %1 (%2): debt expected %3, server has %4; balance expected %5, server has %6")
                        .arg(key, found->name, Units::money(it->debt), Units::money(found->money.debt),
                             Units::money(it->balance), Units::money(found->money.balance)));
        }
    }
    for (const auto &[at, qty] : expected.stock) {
        const auto s = server.stock.find(at);
        // A missing stock row counts as zero: an expected 0 passes, while an expected -2.000 after
        // selling two pieces is reported against 0.000.
        const qint64 actual = s == server.stock.end() ? 0 : s->second;
        if (actual != qty) {
            ++v.mismatched;
            ++v.mismatchedFields[QStringLiteral("server stock")];
            finding(QStringLiteral("mismatched"), QStringLiteral("stock of product %1 in store %2: expected %3, server has %4")
                                                      .arg(at.second).arg(at.first).arg(Units::qty(qty), Units::qty(actual)));
        }
    }
    // After the last pull a till's own figures are the server's: it missed no change in the feed.
    for (size_t k = 0; k < tills.size(); ++k)
        for (const auto &[at, qty] : tills[k].stock) {
            const auto s = server.stock.find(at);
            // Here a product without a server row is skipped instead of being read as zero, so
            // only figures that both sides hold are compared.
            if (s != server.stock.end() && s->second != qty) {
                ++v.mismatched;
                ++v.mismatchedFields[QStringLiteral("till stock")];
                finding(QStringLiteral("mismatched"), QStringLiteral("till %1 stock of product %2 in store %3: %4, server has %5")
                                                          .arg(k + 1).arg(at.second).arg(at.first).arg(Units::qty(qty), Units::qty(s->second)));
            }
        }
    return v;
}
