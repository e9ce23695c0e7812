/*
 * Fills an empty database with invented companies, staff, goods, customers and trade. The demo
 * path writes base data for a store network and a producer, then makes sales, expenses, shift
 * closings and one return through the same operations the server uses; the bulk path makes large
 * numbers of simple rows and inserts receipts straight into the tables. Both refuse a database
 * that already holds a company and share the step that creates the network. The random generators
 * have fixed seeds, so the draws repeat with the same standard library, while the dates hang on
 * the current time. Products, stocks and customers take rising change numbers, the last of which
 * has to be stored with the company before anything else draws from that counter.
 */
#include "cli/Seeder.h"

#include "api/Api.h"
#include "api/B2bOffersApi.h"
#include "api/B2bOrdersApi.h"
#include "api/B2bPartnersApi.h"
#include "store/SalesSummary.h"
#include "domain/Secrets.h"
#include "api/SyncOps.h"
#include "domain/TimeZone.h"
#include "domain/Values.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

namespace zs {

namespace {

// Builds a 13-digit barcode. For serial 200000001 the digits are 478200000001; weighted 1, 3, 1, 3
// and so on they add up to 4 + 21 + 8 + 6 + 3 = 42, the check digit is 8, and the result is
// 4782000000018.
std::string ean13(int64_t serial)
{
    // 478 is the GS1 prefix of Uzbekistan; nine digits of serial, then the check digit.
    std::string digits = "478";
    // The remainder has at most nine digits, so the unsigned subtraction in the padding below
    // cannot wrap. Serial 7 becomes 000000007.
    std::string body = std::to_string(serial % 1000000000);
    digits += std::string(9 - body.size(), '0') + body;
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (digits[static_cast<size_t>(i)] - '0') * (i % 2 == 0 ? 1 : 3);
    // The outer remainder turns 10 into 0 when the sum is a multiple of ten; without it the
    // character after '9' would be appended.
    digits += static_cast<char>('0' + (10 - sum % 10) % 10);
    return digits;
}

// Takes finished hashes, never plain secrets; an absent pinHash is stored as NULL. The phone
// number is made up from the company id and the length of the username: company 1 with "owner"
// gives 1000000 + 1000 + 5, so +998901001005.
int64_t insertUser(Conn &c, int64_t company, const std::string &username, const std::string &first,
                   const std::string &last, const std::string &role, const std::string &hash,
                   const std::optional<std::string> &pinHash, const std::string &now)
{
    c.exec("INSERT INTO users(company_id, username, password_hash, pin_hash, first_name, last_name, phone, role, "
           "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
           company, username, hash, pinHash, first, last, std::string("+99890") + std::to_string(1000000 + company * 1000 + static_cast<int64_t>(username.size())), role, now);
    return c.lastId();
}

// The caller supplies seq, raises it for each row and later stores the last value as the company's
// change_seq. The returned id belongs to the latest insert on this connection, so it is fetched
// before anything else is inserted.
int64_t insertProduct(Conn &c, int64_t company, const std::string &name, const std::optional<std::string> &barcode,
                      const std::string &unit, const std::string &category, const std::string &supplier, double price,
                      const std::string &now, int64_t seq)
{
    c.exec("INSERT INTO products(company_id, name, barcode, unit, category, supplier, sell_price, updated_at, seq) "
           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
           company, name, barcode, unit, category, supplier, price, now, seq);
    return c.lastId();
}

// The quantity is written as given, below zero too, which the demo data uses for goods sold before
// their delivery was entered.
void insertStock(Conn &c, int64_t company, int64_t store, int64_t product, double qty, double cost, double low,
                 const std::string &now, int64_t seq)
{
    c.exec("INSERT INTO stocks(company_id, store_id, product_id, qty, avg_cost, low_stock, updated_at, seq) "
           "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
           company, store, product, qty, cost, low, now, seq);
}


// Steps between UTC midnights. A company's own calendar day may begin at another moment and is
// worked out through its time zone instead.
constexpr int64_t kDayMillis = 86400000LL;

// Gives an amount as the payloads below carry it, a text with two decimals: 12500 becomes
// "12500.00".
std::string moneyOf2(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Weeks of ordinary trade before the last few days, made through the tills' own operation, so that the reports
// and charts have a history: more on weekends, a rent every week. The stock is put back afterwards, as the
// goods that came in meanwhile would have done.
void seedPastTrade(Conn &c, const Caller &seller, int64_t store, int fromDaysAgo, int toDaysAgo, int low, int high,
                   uint32_t seed)
{
    // The caller passes the seed, so that two stores do not get the same sequence of sales. pick()
    // includes both of its bounds.
    std::mt19937 rng(seed);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Both lists are filled from the same rows: goods is what the sales draw from, stock remembers
    // the quantities to write back at the end.
    std::vector<std::pair<int64_t, double>> goods;
    std::vector<std::pair<int64_t, double>> stock;
    auto &p = c.query("SELECT p.id, p.sell_price, s.id, s.qty FROM products p JOIN stocks s ON s.product_id = p.id "
                      "WHERE p.company_id = ? AND s.store_id = ? AND p.unit = 'DONA' AND p.is_active = 1 "
                      "AND p.sell_price > 0 ORDER BY p.id",
                      seller.companyId, store);
    while (p.executeStep()) {
        goods.emplace_back(p.getColumn(0).getInt64(), p.getColumn(1).getDouble());
        stock.emplace_back(p.getColumn(2).getInt64(), p.getColumn(3).getDouble());
    }
    p.reset();
    // With no goods, pick(0, size - 1) below would get an upper bound under its lower one, which
    // the distribution does not allow.
    if (goods.empty())
        return;
    const int64_t now = nowMs();
    const int64_t midnightUtc = now - now % kDayMillis;
    // Repeating an entry is its weight: of nine, NAQD has three, KARTA and CLICK two each, the
    // others one. The draw below uses the bounds 0 to 8 and has to change together with this list.
    const char *const methods[] = {"NAQD", "NAQD", "NAQD", "KARTA", "KARTA", "TERMINAL", "CLICK", "CLICK", "OTKAZISH"};
    // Counts down, so the trade is entered oldest day first. Both ends are included: from 60 to 4
    // makes 57 days.
    for (int d = fromDaysAgo; d >= toDaysAgo; --d) {
        const int64_t dayUtc = midnightUtc - static_cast<int64_t>(d) * kDayMillis;
        // 1970-01-01 was a Thursday: 2 and 3 are Saturday and Sunday.
        const int64_t weekday = (dayUtc / kDayMillis) % 7;
        // On Saturday and Sunday half as many again are added, rounded down: 11 sales become 16.
        int count = pick(low, high);
        if (weekday == 2 || weekday == 3)
            count += count / 2;
        // Times fall from 03:00:00 to 15:59:59 UTC, which in Uzbekistan (UTC+5) is 08:00:00 to
        // 20:59:59, so a sale has the same calendar date in both. Sorting them makes the running
        // number in local_number follow the time of day.
        std::vector<int64_t> times;
        for (int k = 0; k < count; ++k)
            times.push_back(dayUtc + 3 * 3600000LL + static_cast<int64_t>(pick(0, 13 * 3600 - 1)) * 1000);
        std::sort(times.begin(), times.end());
        for (size_t k = 0; k < times.size(); ++k) {
            Json lines = Json::array();
            double total = 0;
            // The initial draw sets the number of lines, one to four. The same product can be
            // drawn twice and then stands on two lines.
            for (int l = pick(1, 4); l > 0; --l) {
                const auto &[id, price] = goods[static_cast<size_t>(pick(0, static_cast<int>(goods.size()) - 1))];
                // Four draws in six give a single piece, the others two to four.
                const int qty = pick(1, 6) <= 4 ? 1 : pick(2, 4);
                lines.push_back(Json{{"product_id", id}, {"qty", std::to_string(qty) + ".0"},
                                     {"unit_price", moneyOf2(price)}, {"discount", "0.00"}});
                total += qty * price;
            }
            // Now and then a round-down for a regular customer.
            const double discount = pick(1, 20) == 1 ? std::fmod(total, 1000.0) : 0.0;
            const double due = total - discount;
            const std::string method = methods[pick(0, 8)];
            Json payments = Json::array({Json{{"method", method}, {"amount", moneyOf2(due)}}});
            // A quarter of the card sales above 20000 are split, about half in cash in whole
            // thousands. With 45300 due, floor(22.65) gives 22000 in cash and 23300 by card; the
            // card part is the remainder, so the two add up to the amount due.
            if (method == "KARTA" && pick(1, 4) == 1 && due > 20000) {
                const double cash = std::floor(due / 2000.0) * 1000.0;
                payments = Json::array({Json{{"method", "NAQD"}, {"amount", moneyOf2(cash)}},
                                        Json{{"method", "KARTA"}, {"amount", moneyOf2(due - cash)}}});
            }
            // The local number joins store, days ago and position, for example HIST-1-60-3, so it
            // does not repeat between the two stores or between days.
            applyOperation(c, seller, "sale.create",
                           Json{{"store_id", store},
                                {"local_number", "HIST-" + std::to_string(store) + "-" + std::to_string(d) + "-"
                                                     + std::to_string(k + 1)},
                                {"sold_at", isoFromMs(times[k])},
                                {"lines", lines},
                                {"payments", payments},
                                {"discount", moneyOf2(discount)}});
        }
        // Remainder 0 is a Thursday, the day of the weekly rent. On the other days there is a
        // small expense with a chance of one in three, from 10000 to 60000.
        if (weekday == 0)
            applyOperation(c, seller, "expense.create",
                           Json{{"store_id", store}, {"title", "Ijara"}, {"amount", "1500000.00"},
                                {"spent_at", isoFromMs(dayUtc + 5 * 3600000LL)}});
        else if (pick(1, 3) == 1)
            applyOperation(c, seller, "expense.create",
                           Json{{"store_id", store}, {"title", pick(0, 1) ? "Paketlar" : "Yetkazib berish"},
                                {"amount", moneyOf2(pick(10, 60) * 1000.0)},
                                {"spent_at", isoFromMs(dayUtc + 6 * 3600000LL)}});
    }
    // Sets the quantities read at the start, not differences, so it has to run after the last
    // operation. Each row takes a fresh change number from the company's counter.
    for (const auto &[id, qty] : stock)
        c.exec("UPDATE stocks SET qty = ?, seq = ? WHERE id = ?", qty, DataStore::nextChange(c, seller.companyId), id);
}

// A year (or `days`) of trade at the first store written straight into the tables the reports read, since a
// till's operation per receipt would take many minutes at this size: receipts with their lines and payments,
// the drawer's cash, a return now and then, daily expenses and weekly supplier goods and payments.
void seedBulkHistory(Conn &c, int64_t company, int64_t store, int receipts, int days)
{
    // Amounts are kept in whole tiyin as integers and turned into decimal values only when
    // written, so the sums gather no rounding errors. The seed is fixed, so the draws do not vary
    // from run to run.
    std::mt19937 rng(29);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    struct Good {
        int64_t id;
        std::string name;
        int64_t price; // tiyin
    };
    std::vector<Good> goods;
    auto &p = c.query("SELECT id, name, sell_price FROM products WHERE company_id = ? ORDER BY id LIMIT 5000", company);
    while (p.executeStep())
        goods.push_back({p.getColumn(0).getInt64(), p.getColumn(1).getString(),
                         std::llround(p.getColumn(2).getDouble() * 100.0)});
    p.reset();
    // Leaves before the division by days and before a draw from an empty list of goods.
    if (goods.empty() || receipts <= 0 || days <= 0)
        return;
    // Relies on createNetwork() having made this user; its id is entered as the author of the
    // receipts, returns, expenses and supplier entries.
    const auto cashier = c.scalarInt("SELECT id FROM users WHERE company_id = ? AND username = 'kassir'", company);
    c.exec("INSERT INTO suppliers(company_id, name, category, created_at) VALUES (?, ?, ?, ?)", company,
           std::string("Ulgurji Savdo MChJ"), std::string("Ulgurji"), nowIso());
    const std::optional<int64_t> supplier = c.lastId();
    // The day columns hold the company's calendar date, so each moment is converted with the
    // company's zone rather than cut from the UTC text.
    const auto zone = TimeZone::orDefault(
        c.scalarText("SELECT timezone FROM companies WHERE id = ?", company).value_or(""));
    const int64_t now = nowMs();
    // Midnight UTC of the first day, chosen so that the last of the days is today: 365 days begin
    // 364 days ago.
    const int64_t first = now - now % kDayMillis - static_cast<int64_t>(days - 1) * kDayMillis;
    const std::string created = nowIso();
    // Eight entries, weighted by repetition; the draw for the payment uses the bounds 0 to 7.
    const char *const methods[] = {"NAQD", "NAQD", "NAQD", "KARTA", "KARTA", "TERMINAL", "CLICK", "OTKAZISH"};
    const auto money = [](int64_t t) { return static_cast<double>(t) / 100.0; };
    // Numbering goes on from the company's counters. Both are kept in memory during the loop and
    // written back once at the end.
    int64_t number = c.scalarInt("SELECT receipt_seq FROM companies WHERE id = ?", company).value_or(0);
    int64_t returnNumber = c.scalarInt("SELECT return_seq FROM companies WHERE id = ?", company).value_or(0);
    int done = 0;
    for (int d = 0; d < days; ++d) {
        const int64_t dayStart = first + static_cast<int64_t>(d) * kDayMillis;
        // Takes the difference of running totals, so rounding never loses a receipt: 10 receipts
        // over 4 days reach 2, 5, 7 and 10, which gives 2, 3, 2 and 3. The product is formed in 64
        // bits because receipts times days can exceed an int.
        const int todays = static_cast<int>(static_cast<int64_t>(receipts) * (d + 1) / days) - done;
        std::vector<int64_t> times;
        // Today's draws may lie ahead of the clock, so they are capped at one minute ago; several
        // receipts can then share that moment.
        for (int k = 0; k < todays; ++k)
            times.push_back(std::min<int64_t>(now - 60000, dayStart + 3 * 3600000LL + static_cast<int64_t>(pick(0, 13 * 3600 - 1)) * 1000));
        std::sort(times.begin(), times.end());
        for (const int64_t at : times) {
            const std::string soldAt = isoFromMs(at);
            const std::string day = zone->day(at);
            // Points into goods, which is not changed after loading, so the pointers stay valid.
            // Total and cost are in tiyin.
            struct Line {
                const Good *good;
                int qty;
                int64_t total, cost;
            };
            std::vector<Line> lines;
            int64_t total = 0, cost = 0;
            for (int l = pick(1, 5); l > 0; --l) {
                const Good &g = goods[static_cast<size_t>(pick(0, static_cast<int>(goods.size()) - 1))];
                // Three draws in five give one piece, the others two to four.
                const int qty = pick(1, 5) <= 3 ? 1 : pick(2, 4);
                // Cost is 80% of the price, multiplied before dividing. Two pieces at 12500.00 are
                // 2500000 tiyin, so the cost is 2000000, or 20000.00.
                lines.push_back({&g, qty, g.price * qty, g.price * qty * 8 / 10});
                total += g.price * qty;
                cost += g.price * qty * 8 / 10;
            }
            // One receipt in thirty is rounded down to a full thousand: 2340000 % 100000 is 40000
            // tiyin, so 23400.00 loses 400.00. The discount stays on the receipt; its lines keep
            // their full amounts.
            const int64_t discount = pick(1, 30) == 1 ? total % 100000 : 0;
            // The total is stored after the discount, the cost in full. The number is used as
            // number + 1 here and raised only once the row is in.
            c.exec("INSERT INTO receipts(company_id, store_id, number, local_number, sold_at, day, user_id, "
                   "customer_id, total, total_cost, discount, discount_note, created_at) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, NULL, ?, ?, ?, '', ?)",
                   company, store, std::to_string(number + 1), "BULK-" + std::to_string(number + 1), soldAt, day, cashier,
                   money(total - discount), money(cost), money(discount), created);
            // Fetched at once, since the inserts of the lines and the payment move lastId() on.
            const int64_t receiptId = c.lastId();
            ++number;
            for (const Line &l : lines)
                c.exec("INSERT INTO receipt_lines(receipt_id, product_id, name_snapshot, unit, qty, unit_price, "
                       "discount, unit_cost, line_total) VALUES (?, ?, ?, 'DONA', ?, ?, 0, ?, ?)",
                       receiptId, l.good->id, l.good->name, static_cast<double>(l.qty), money(l.good->price),
                       money(l.good->price * 8 / 10), money(l.total));
            const std::string method = methods[pick(0, 7)];
            c.exec("INSERT INTO receipt_payments(receipt_id, method, amount) VALUES (?, ?, ?)", receiptId, method,
                   money(total - discount));
            // Gets nothing but the id, so the receipt, its lines and its payment have to be in the
            // tables by now.
            SalesSummary::addReceipt(c, receiptId);
            // Only cash reaches the drawer, as a positive amount on the day of the sale; the other
            // methods leave no row here.
            if (method == "NAQD")
                c.exec("INSERT INTO cash_moves(company_id, store_id, day, kind, amount, ref_id, created_at) "
                       "VALUES (?, ?, ?, 'SALE', ?, ?, ?)",
                       company, store, day, money(total - discount), receiptId, created);
            // One receipt in two hundred comes back in part a few days later.
            if (pick(1, 200) == 1 && discount == 0) {
                // Zero to three days after the sale, capped at 30 seconds ago. Sales are capped at
                // 60 seconds ago, so a return cannot come before its sale. Discounted receipts are
                // left out above because the refund is the full unit price, which would be more
                // than was paid.
                const int64_t back = std::min<int64_t>(now - 30000, at + static_cast<int64_t>(pick(0, 3)) * kDayMillis);
                const std::string backDay = zone->day(back);
                // One piece of the first line comes back. Lines were inserted in this order, so it
                // is the one with the lowest id, which the MIN(id) below picks; its quantity is at
                // least one.
                const Line &l = lines.front();
                // The refund is entered wholly as cash, whatever method paid for the receipt, so
                // debt and balance reversals are zero.
                c.exec("INSERT INTO returns(company_id, store_id, receipt_id, number, returned_at, day, total, "
                       "total_cost, cash_refund, qarz_reversed, balans_reversed, note, user_id, created_at) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, '', ?, ?)",
                       company, store, receiptId, "Q-" + std::to_string(++returnNumber), isoFromMs(back), backDay,
                       money(l.good->price), money(l.good->price * 8 / 10), money(l.good->price), cashier, created);
                const int64_t returnId = c.lastId();
                c.exec("INSERT INTO return_lines(return_id, receipt_line_id, product_id, name_snapshot, qty, "
                       "unit_price, unit_cost, amount) VALUES (?, (SELECT MIN(id) FROM receipt_lines WHERE "
                       "receipt_id = ?), ?, ?, 1, ?, ?, ?)",
                       returnId, receiptId, l.good->id, l.good->name, money(l.good->price),
                       money(l.good->price * 8 / 10), money(l.good->price));
                // As with the receipt, this comes after the return and its line are stored,
                // because it is handed only the id.
                SalesSummary::addReturn(c, returnId);
                // Negative, as the money leaves the drawer, and booked on the day of the return
                // rather than the day of the sale.
                c.exec("INSERT INTO cash_moves(company_id, store_id, day, kind, amount, ref_id, created_at) "
                       "VALUES (?, ?, ?, 'REFUND', ?, ?, ?)",
                       company, store, backDay, -money(l.good->price), returnId, created);
            }
        }
        done += todays;
        // Noon UTC is used instead of midnight, so that a zone a few hours to either side still
        // gives the intended date.
        const std::string day = zone->day(dayStart + 12 * 3600000LL);
        // In tiyin: 20 to 300 times 100000 is 20000.00 to 300000.00.
        const int64_t spent = static_cast<int64_t>(pick(20, 300)) * 100000;
        c.exec("INSERT INTO expenses(company_id, store_id, title, amount, spent_at, day, user_id, created_at) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
               company, store, std::string(d % 7 == 0 ? "Ijara" : "Xo'jalik"), money(spent),
               isoFromMs(dayStart + 6 * 3600000LL), day, cashier, created);
        // lastId() is evaluated as an argument, before this insert runs, so it still gives the id
        // of the expense. No other insert may come between the two statements.
        c.exec("INSERT INTO cash_moves(company_id, store_id, day, kind, amount, ref_id, created_at) "
               "VALUES (?, ?, ?, 'EXPENSE', ?, ?, ?)",
               company, store, day, -money(spent), c.lastId(), created);
        // Once in seven days, first on the fourth day. Goods for 5 to 40 million arrive on credit
        // and nine tenths are paid four hours later: of 10000000.00, 9000000.00 is paid and
        // 1000000.00 stays owed.
        if (supplier && d % 7 == 3) {
            const int64_t goodsIn = static_cast<int64_t>(pick(50, 400)) * 10000000;
            c.exec("INSERT INTO supplier_ledger(company_id, supplier_id, type, amount, store_id, note, user_id, "
                   "happened_at) VALUES (?, ?, 'INVOICE', ?, ?, '', ?, ?)",
                   company, *supplier, money(goodsIn), store, cashier, isoFromMs(dayStart + 4 * 3600000LL));
            c.exec("INSERT INTO supplier_ledger(company_id, supplier_id, type, amount, store_id, note, user_id, "
                   "happened_at) VALUES (?, ?, 'PAYMENT', ?, ?, '', ?, ?)",
                   company, *supplier, money(goodsIn * 9 / 10), store, cashier, isoFromMs(dayStart + 8 * 3600000LL));
        }
    }
    // Stores the counters as the loop left them, so the next receipt or return continues the
    // numbering instead of repeating a number used here.
    c.exec("UPDATE companies SET receipt_seq = ?, return_seq = ? WHERE id = ?", number, returnNumber, company);
}

} // namespace

// Keeps a reference, so the store has to outlive the seeder.
Seeder::Seeder(DataStore &db)
    : db_(db)
{
}

// Looks at the companies table alone. Both seeding paths call it first in their write callback,
// before any insert, so a refusal leaves the database as it was.
void Seeder::requireEmpty(Conn &c)
{
    if (c.scalarInt("SELECT COUNT(*) FROM companies").value_or(0) > 0)
        throw std::runtime_error("the data file already holds data; seed a new file");
}

// Creates the store network both paths build on: the company, two stores and five users, and gives
// back the ids. It writes no user_stores rows, so these users sign in with an empty store list.
Seeder::Network Seeder::createNetwork(Conn &c, const std::string &password, const std::optional<std::string> &pin)
{
    const std::string now = nowIso();
    Network n;
    c.exec("INSERT INTO companies(name, type, phone, address, description, notify, created_at) "
           "VALUES (?, 'STORE_NETWORK', ?, ?, ?, ?, ?)",
           std::string("Demo do'kon"), std::string("+998712000000"), std::string("Toshkent, Amir Temur ko'chasi 15"),
           std::string("Oziq-ovqat va maishiy mollar do'konlari tarmog'i"),
           std::string(R"({"daily":true,"low_stock":true,"monthly":true,"debt":true,"debt_days":14})"), now);
    // Each lastId() is read directly after its own insert, because the next insert replaces it.
    n.company = c.lastId();
    c.exec("INSERT INTO stores(company_id, name, address, phone, display_token, created_at) VALUES (?, ?, ?, ?, ?, ?)",
           n.company, std::string("Markaziy do'kon"), std::string("Toshkent, Amir Temur ko'chasi 15"),
           std::string("+998712000001"), randomHex(16), now);
    n.store1 = c.lastId();
    c.exec("INSERT INTO stores(company_id, name, address, phone, display_token, created_at) VALUES (?, ?, ?, ?, ?, ?)",
           n.company, std::string("Chilonzor filiali"), std::string("Toshkent, Chilonzor 9-kvartal"),
           std::string("+998712000002"), randomHex(16), now);
    n.store2 = c.lastId();

    struct Person {
        const char *username, *first, *last, *role;
    };
    const Person people[] = {{"owner", "Azizbek", "Karimov", "OWNER"},
                             {"manager", "Dilshod", "Rahimov", "MANAGER"},
                             {"kassir", "Malika", "Yusupova", "KASSIR"},
                             {"omborchi", "Jasur", "Toshmatov", "OMBORCHI"},
                             {"agent", "Sardor", "Aliyev", "AGENT"}};
    for (const Person &p : people) {
        // Only the cashier gets a PIN, and only if one was given; for the others the column stays
        // NULL. The username is turned into a std::string so that its text is compared, not its
        // address.
        const bool withPin = pin && std::string(p.username) == "kassir";
        insertUser(c, n.company, p.username, p.first, p.last, p.role, hashSecret(password),
                   withPin ? std::optional(hashSecret(*pin)) : std::nullopt, now);
    }
    return n;
}

// Writes the base data in one write call and then the history in calls of its own, since
// seedHistory() finds the cashier, goods and customers by querying them. The history relies on
// what is made here: the user kassir, a customer in debt, a customer with a balance, and piece
// goods with more than 20 in stock.
void Seeder::seedDemo(const std::string &password, const std::optional<std::string> &pin)
{
    db_.write([&](Conn &c) {
        requireEmpty(c);
        const std::string now = nowIso();
        const int64_t nowMillis = nowMs();
        const Network n = createNetwork(c, password, pin);
        std::mt19937 rng(20240501);
        const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        // One counter for products, stocks and customers together, so no two of the company's rows
        // share a change number. Its last value is stored with the company further down.
        int64_t seq = 0;

        const char *const supplierNames[] = {"Toshkent Savdo MChJ", "Samarqand Oziq-ovqat", "Farg'ona Sut",
                                             "Buxoro Ulgurji", "Navoiy Kimyo"};
        const char *const supplierCats[] = {"Ichimliklar", "Bakaleya", "Sut mahsulotlari", "Shirinliklar",
                                            "Maishiy kimyo"};
        // Suppliers 0, 2 and 4 start with a balance of 500000 to 4000000, the other two with none.
        // The ledger entries that explain these balances follow after the goods.
        for (int i = 0; i < 5; ++i) {
            c.exec("INSERT INTO suppliers(company_id, name, category, phone, address, balance, created_at) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?)",
                   n.company, std::string(supplierNames[i]), std::string(supplierCats[i]),
                   "+9989" + std::to_string(10000000 + i * 1111111), std::string("Toshkent"),
                   i % 2 == 0 ? static_cast<double>(pick(5, 40) * 100000) : 0.0, now);
        }

        // Each base is combined with each variant, and prices are drawn between the two bounds.
        // The supplier text has to equal one of supplierNames exactly, because the history below
        // finds a supplier's goods by that name.
        struct Category {
            const char *name;
            const char *supplier;
            std::vector<const char *> bases;
            std::vector<const char *> variants;
            int minPrice, maxPrice;
        };
        // Nine categories with eight bases and three variants each give 216 products.
        const std::vector<Category> categories = {
            {"Ichimliklar", "Toshkent Savdo MChJ",
             {"Gazli ichimlik Kola", "Gazli ichimlik Limon", "Mineral suv", "Toza ichimlik suvi", "Olma sharbati",
              "Apelsin sharbati", "Shaftoli sharbati", "Muzli choy"},
             {"0,5 L", "1 L", "1,5 L"}, 4000, 18000},
            {"Sut mahsulotlari", "Farg'ona Sut",
             {"Sut 2,5%", "Sut 3,2%", "Kefir", "Qatiq", "Smetana 20%", "Tvorog", "Pishloq", "Sariyog'"},
             {"200 g", "450 g", "900 g"}, 6000, 60000},
            {"Non va un mahsulotlari", "Samarqand Oziq-ovqat",
             {"Un oliy nav", "Makaron spiral", "Makaron uzun", "Vermishel", "Lavash", "Baton", "Suxari", "Galeta"},
             {"kichik", "o'rta", "katta"}, 3000, 40000},
            {"Shirinliklar", "Buxoro Ulgurji",
             {"Sutli shokolad", "Achchiq shokolad", "Pechenye", "Vafli", "Karamel", "Marmelad", "Zefir", "Pryanik"},
             {"90 g", "200 g", "500 g"}, 5000, 45000},
            {"Konservalar", "Buxoro Ulgurji",
             {"Tunets", "Ko'k no'xat", "Makkajo'xori", "Tomat pastasi", "Sardina", "Loviya", "Bodring tuzlama",
              "Pomidor tuzlama"},
             {"200 g", "400 g", "800 g"}, 7000, 50000},
            {"Maishiy kimyo", "Navoiy Kimyo",
             {"Kir yuvish kukuni", "Idish yuvish vositasi", "Oqartiruvchi", "Oyna tozalagich", "Pol yuvish vositasi",
              "Yumshatgich", "Hojatxona tozalagich", "Dog' ketkazgich"},
             {"500 ml", "1 L", "3 kg"}, 9000, 90000},
            {"Gigiena", "Navoiy Kimyo",
             {"Sovun", "Shampun", "Tish pastasi", "Tish cho'tkasi", "Dush geli", "Qog'oz sochiq", "Hojatxona qog'ozi",
              "Nam salfetka"},
             {"kichik", "o'rta", "oilaviy"}, 4000, 60000},
            {"Choy va kofe", "Toshkent Savdo MChJ",
             {"Ko'k choy", "Qora choy", "Mevali choy", "Eriydigan kofe", "Donli kofe", "Kakao", "Kofe 3 in 1",
              "Jasmin choy"},
             {"25 paket", "100 g", "250 g"}, 8000, 85000},
            {"Bakaleya", "Samarqand Oziq-ovqat",
             {"Shakar", "Tuz yodlangan", "Kungaboqar yog'i", "Paxta yog'i", "Guruch lazer", "Guruch devzira",
              "Grechka", "Mosh"},
             {"1 kg", "2 kg", "5 kg"}, 5000, 95000},
        };

        // The demo network counts from 200000001, the producer from 300000001 and the bulk data
        // from 100000001. The ranges lie far apart, so the barcodes differ.
        int64_t serial = 200000001;
        int made = 0;
        std::vector<std::pair<int64_t, double>> productCost;
        for (const Category &cat : categories) {
            for (const char *base : cat.bases) {
                for (const char *variant : cat.variants) {
                    // Drawn in hundreds, so prices are round: bounds of 4000 and 18000 draw 40 to
                    // 180.
                    const double price = pick(cat.minPrice / 100, cat.maxPrice / 100) * 100.0;
                    const int64_t id = insertProduct(c, n.company, std::string(base) + " " + variant, ean13(serial++),
                                                     "DONA", cat.name, cat.supplier, price, now, ++seq);
                    // Cost is 70 to 85 percent of the price, rounded to a whole amount: 12500 at
                    // 77 percent is 9625.
                    productCost.emplace_back(id, std::round(price * pick(70, 85) / 100.0));
                    ++made;
                }
            }
        }
        // Goods sold by weight: their barcodes are the five-digit item codes that scale labels carry.
        const char *const weighed[] = {"Kartoshka", "Piyoz", "Sabzi", "Pomidor", "Bodring",
                                       "Olma", "Banan", "Uzum", "Mol go'shti", "Tovuq go'shti"};
        // The first eight are fruit and vegetables at 4000 to 25000 per kilogram, the last two
        // meat at 45000 to 110000. The codes run from 00101 to 00110.
        for (int i = 0; i < 10; ++i) {
            const double price = i < 8 ? pick(40, 250) * 100.0 : pick(450, 1100) * 100.0;
            char code[8];
            std::snprintf(code, sizeof code, "%05d", 101 + i);
            const int64_t id = insertProduct(c, n.company, weighed[i], std::string(code), "KG",
                                             i < 8 ? "Sabzavot va mevalar" : "Go'sht", "", price, now, ++seq);
            // The negative id marks goods sold by weight. Real ids are positive, so the sign is
            // free for this; it lives only in this list, and the loop below removes it before
            // writing.
            productCost.emplace_back(-id, std::round(price * 0.8));
        }
        (void)made;

        for (const auto &[signedId, cost] : productCost) {
            const bool weighedGood = signedId < 0;
            const int64_t id = weighedGood ? -signedId : signedId;
            for (const int64_t store : {n.store1, n.store2}) {
                // In 4 of 100 cases the stock is below zero, in the next 10 it is 0 to 4 and so
                // under the low-stock level of 5, otherwise 10 to 120. This gives the stock
                // warnings something to show.
                const int roll = pick(1, 100);
                double qty;
                if (roll <= 4)
                    qty = -pick(1, 3);
                else if (roll <= 14)
                    qty = pick(0, 4);
                else
                    qty = pick(10, 120);
                // Adds tenths of a kilogram, such as 37 to 37.4. Zero and negative quantities stay
                // whole.
                if (weighedGood && qty > 0)
                    qty += pick(0, 9) / 10.0;
                insertStock(c, n.company, store, id, qty, cost, 5, now, ++seq);
            }
        }

        // Suppliers' history: goods received on credit and part of them paid, leaving the balances above.
        const auto storekeeper = c.scalarInt("SELECT id FROM users WHERE username = 'omborchi'");
        for (int i = 0; i < 5; ++i) {
            const auto supplier = c.scalarInt("SELECT id FROM suppliers WHERE company_id = ? AND name = ?",
                                              n.company, std::string(supplierNames[i]));
            const double balance =
                c.scalarDouble("SELECT balance FROM suppliers WHERE id = ?", *supplier).value_or(0);
            const auto product = c.scalarInt("SELECT MIN(id) FROM products WHERE company_id = ? AND supplier = ?",
                                             n.company, std::string(supplierNames[i]));
            if (!product)
                continue;
            const double qty = 50;
            // The payment is half the balance, to the nearest thousand, and the invoice is balance
            // plus payment, so invoice less payment gives the stored balance. A balance of 3100000
            // gives 1550000 paid and 4650000 invoiced, or 93000 for each of 50 pieces. Without a
            // balance, the invoice equals the payment.
            const double paid = balance > 0 ? std::round(balance / 2000.0) * 1000.0 : pick(10, 40) * 50000.0;
            const double total = balance + paid;
            // The goods arrive 12 + i days ago and the payment follows 5 + i days ago, so it comes
            // a week after its invoice.
            const std::string received = isoFromMs(nowMillis - static_cast<int64_t>(12 + i) * 86400000LL);
            const std::string paidAt = isoFromMs(nowMillis - static_cast<int64_t>(5 + i) * 86400000LL);
            c.exec("INSERT INTO supplier_ledger(company_id, supplier_id, type, amount, store_id, note, user_id, "
                   "happened_at, product_id, qty, unit_cost) VALUES (?, ?, 'INVOICE', ?, ?, ?, ?, ?, ?, ?, ?)",
                   n.company, *supplier, total, n.store1, std::string("Nasiyaga"), storekeeper, received, *product,
                   qty, total / qty);
            // Puts the delivery into the movement list. The quantity in stocks was set above and
            // is not raised by it.
            c.exec("INSERT INTO stock_movements(company_id, store_id, product_id, type, qty_delta, unit_cost, note, "
                   "user_id, created_at) VALUES (?, ?, ?, 'KIRIM', ?, ?, ?, ?, ?)",
                   n.company, n.store1, *product, qty, total / qty, std::string("Nasiyaga"), storekeeper, received);
            c.exec("INSERT INTO supplier_ledger(company_id, supplier_id, type, amount, store_id, note, user_id, "
                   "happened_at) VALUES (?, ?, 'PAYMENT', ?, ?, ?, ?, ?)",
                   n.company, *supplier, paid, n.store1, std::string("Bank o'tkazmasi"), storekeeper, paidAt);
        }

        const char *const firstNames[] = {"Anvar", "Bekzod", "Gulnora", "Dilnoza", "Eldor", "Feruza",
                                          "G'ayrat", "Hulkar", "Islom", "Jamshid", "Kamola", "Laziz",
                                          "Madina", "Nodir", "Oydin", "Po'lat", "Rustam", "Sevara",
                                          "Temur", "Umida", "Vali", "Xurshid", "Yulduz", "Zafar",
                                          "Shaxnoza", "Otabek", "Nilufar", "Botir", "Ziyoda", "Akmal"};
        const char *const lastNames[] = {"Abdullayev", "Ergashev", "Saidova", "Qodirova", "Nazarov", "Mirzayeva"};
        for (int i = 0; i < 30; ++i) {
            const std::string name = std::string(firstNames[i]) + " " + lastNames[i % 6];
            double debt = 0, balance = 0;
            std::optional<std::string> since;
            // Every fourth customer has a debt, eight of the thirty. Of the others, those with
            // remainder 1 by five have a balance, which are 1, 6, 11, 21 and 26, so nobody has
            // both. seedHistory() needs at least one of each.
            if (i % 4 == 0) {
                debt = pick(5, 300) * 1000.0;
                since = isoFromMs(nowMillis - static_cast<int64_t>(pick(2, 70)) * 86400000LL);
            } else if (i % 5 == 1) {
                balance = pick(10, 200) * 1000.0;
            }
            c.exec("INSERT INTO customers(company_id, name, phone, debt, balance, debt_since, created_at, updated_at, "
                   "seq) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   n.company, name, "+9989" + std::to_string(40000000 + i * 123457), debt, balance, since, now, now,
                   ++seq);
            const int64_t id = c.lastId();
            // An opening entry of the same amount, so that the ledger adds up to the customer's
            // stored debt or balance. since is set in the same branch as the debt, so it holds a
            // value here.
            if (debt > 0)
                c.exec("INSERT INTO customer_ledger(company_id, customer_id, type, amount, note, happened_at) "
                       "VALUES (?, ?, 'QARZ_BOSHLANGICH', ?, ?, ?)",
                       n.company, id, debt, std::string("Boshlang'ich qarz"), *since);
            if (balance > 0)
                c.exec("INSERT INTO customer_ledger(company_id, customer_id, type, amount, note, happened_at) "
                       "VALUES (?, ?, 'BALANS_KIRIM', ?, ?, ?)",
                       n.company, id, balance, std::string("Boshlang'ich balans"), now);
        }
        // Later changes take their numbers from this counter; it has to hold the highest seq
        // handed out above, or they would repeat numbers already in use.
        c.exec("UPDATE companies SET change_seq = ? WHERE id = ?", seq, n.company);

        // The producer side of the wholesale trade.
        c.exec("INSERT INTO companies(name, type, phone, address, description, is_public, notify, created_at) "
               "VALUES (?, 'PRODUCER', ?, ?, ?, 1, '{}', ?)",
               std::string("Demo ishlab chiqaruvchi"), std::string("+998712100000"), std::string("Toshkent viloyati"),
               std::string("Ichimliklar va shirinliklar ishlab chiqaruvchi"), now);
        const int64_t producer = c.lastId();
        c.exec("INSERT INTO stores(company_id, name, address, display_token, created_at) VALUES (?, ?, ?, ?, ?)",
               producer, std::string("Asosiy ombor"), std::string("Toshkent viloyati"), randomHex(16), now);
        const int64_t producerStore = c.lastId();
        insertUser(c, producer, "producer", "Bahodir", "Usmonov", "OWNER", hashSecret(password), std::nullopt, now);
        // A counter of its own, as change numbers are counted per company.
        int64_t pseq = 0;
        const char *const producerGoods[] = {"Sharbat olma 1 L", "Sharbat uzum 1 L", "Pechenye sutli 400 g",
                                             "Vafli shokoladli 300 g", "Mineral suv 1,5 L"};
        for (int i = 0; i < 5; ++i) {
            const double price = pick(50, 200) * 100.0;
            const int64_t id = insertProduct(c, producer, producerGoods[i], ean13(300000001 + i), "DONA",
                                             "Ishlab chiqarish", "", price, now, ++pseq);
            insertStock(c, producer, producerStore, id, pick(200, 2000), std::round(price * 0.6), 50, now, ++pseq);
        }
        // Both companies' counters are stored before the wholesale data is made, which starts from
        // the finished goods and stores of both sides.
        c.exec("UPDATE companies SET change_seq = ? WHERE id = ?", pseq, producer);
        seedB2bDemo(c, n.company, n.store1, producer, producerStore);
    });
    seedHistory();
}

// Fills the first store's last four days sale by sale, after a longer stretch of random trade in
// both stores. All operations run in one write call; the return follows afterwards, because
// returnCreate() takes the whole store rather than an open connection.
void Seeder::seedHistory()
{
    // A few days of business at the first store, made through the same operations the tills push, so
    // that the history, the reports and the shifts have something to show on first run.
    const int64_t now = nowMs();
    // Both are declared outside the callback, as the return after it still needs the cashier and
    // the chosen receipt.
    Caller kassir;
    Json receiptToReturn;
    db_.write([&](Conn &c) {
        auto &u = c.query("SELECT u.id, u.company_id FROM users u JOIN companies c ON c.id = u.company_id "
                          "WHERE u.username = 'kassir' AND c.type = 'STORE_NETWORK'");
        if (!u.executeStep())
            throw std::runtime_error("no cashier to seed the history with");
        // Fills the caller by hand, as authenticate() would from a token. No token or device is
        // involved, so those fields keep their defaults.
        kassir.userId = u.getColumn(0).getInt64();
        kassir.companyId = u.getColumn(1).getInt64();
        u.reset();
        kassir.role = "KASSIR";
        kassir.username = "kassir";
        kassir.companyType = "STORE_NETWORK";
        const int64_t store = *c.scalarInt("SELECT MIN(id) FROM stores WHERE company_id = ?", kassir.companyId);
        // Only piece goods with more than 20 in stock. The sales below step through this list by
        // index with a remainder, so it must not be empty.
        std::vector<std::pair<int64_t, double>> goods;
        auto &p = c.query("SELECT p.id, p.sell_price FROM products p JOIN stocks s ON s.product_id = p.id "
                          "WHERE p.company_id = ? AND s.store_id = ? AND s.qty > 20 AND p.unit = 'DONA' ORDER BY p.id",
                          kassir.companyId, store);
        while (p.executeStep())
            goods.emplace_back(p.getColumn(0).getInt64(), p.getColumn(1).getDouble());
        p.reset();
        // About two months before the last days, in both stores; the first is the busier.
        seedPastTrade(c, kassir, store, 60, 4, 5, 11, 11);
        if (const auto second = c.scalarInt("SELECT MIN(id) FROM stores WHERE company_id = ? AND id > ?",
                                            kassir.companyId, store))
            seedPastTrade(c, kassir, *second, 60, 4, 1, 4, 12);
        const int64_t debtor = *c.scalarInt("SELECT MIN(id) FROM customers WHERE company_id = ? AND debt > 0",
                                            kassir.companyId);
        const int64_t prepaid = *c.scalarInt("SELECT MIN(id) FROM customers WHERE company_id = ? AND balance > 0",
                                             kassir.companyId);
        const auto moneyText = [](double v) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.2f", v);
            return std::string(buf);
        };
        const char *const methods[] = {"NAQD", "KARTA", "NAQD", "CLICK", "TERMINAL", "QARZ", "NAQD", "BALANS"};
        // Runs on across sales and days, so goods are used in turn and the list starts again at
        // its end.
        size_t next = 0;
        for (int daysAgo = 3; daysAgo >= 0; --daysAgo) {
            // Today's sales lie in the last hours; earlier days' through the working day.
            const int64_t dayStart = daysAgo == 0 ? now - 5 * 3600000LL : now - daysAgo * 86400000LL - 9 * 3600000LL;
            for (int k = 0; k < 8; ++k) {
                const int64_t at = dayStart + k * 35 * 60000LL;
                Json lines = Json::array();
                double total = 0;
                // Both counts follow from the indexes, without random draws: sale k = 5 has three
                // lines with 3, 1 and 2 pieces.
                for (int l = 0; l < 1 + k % 3; ++l) {
                    const auto &[id, price] = goods[next++ % goods.size()];
                    const int qty = 1 + (k + l) % 3;
                    lines.push_back(Json{{"product_id", id}, {"qty", std::to_string(qty) + ".0"},
                                         {"unit_price", moneyText(price)}, {"discount", "0.00"}});
                    total += qty * price;
                }
                // Eight sales meet eight entries, so each day uses the whole list once, with one
                // sale on credit and one from a balance; daysAgo only shifts which sale gets
                // which.
                const std::string method = methods[(k + daysAgo) % 8];
                Json payments = Json::array();
                Json payload{{"store_id", store}, {"local_number", "DEMO-" + std::to_string(3 - daysAgo) + "-"
                                                                       + std::to_string(k + 1)},
                             {"sold_at", isoFromMs(at)}, {"lines", lines}, {"discount", "0.00"}};
                if (method == "QARZ") {
                    // Part in cash, the rest on the customer's debt.
                    const double cash = std::floor(total / 2000.0) * 1000.0;
                    payments.push_back(Json{{"method", "NAQD"}, {"amount", moneyText(cash)}});
                    payments.push_back(Json{{"method", "QARZ"}, {"amount", moneyText(total - cash)}});
                    payload["customer"] = Json{{"id", debtor}};
                } else {
                    payments.push_back(Json{{"method", method}, {"amount", moneyText(total)}});
                    // A sale from a balance names the customer whose balance pays; plain payments
                    // carry no customer.
                    if (method == "BALANS")
                        payload["customer"] = Json{{"id", prepaid}};
                }
                payload["payments"] = payments;
                const Json sale = applyOperation(c, kassir, "sale.create", payload);
                // Exactly one sale of yesterday is on credit, the one with k = 4, and its result
                // is kept for the return.
                if (daysAgo == 1 && method == "QARZ")
                    receiptToReturn = sale;
            }
            const char *const titles[] = {"Elektr energiya", "Tozalash vositalari", "Yetkazib berish xizmati",
                                          "Paketlar"};
            // titles has one entry for each value of daysAgo, 3 to 0. The amount follows it too,
            // from 70000 three days ago to 25000 today.
            applyOperation(c, kassir, "expense.create",
                           Json{{"store_id", store}, {"title", titles[daysAgo]},
                                {"amount", moneyText(25000.0 + daysAgo * 15000.0)},
                                {"spent_at", isoFromMs(dayStart + 2 * 3600000LL)}});
            // Booked before the shift of that day is closed below, because the count is worked out
            // from the drawer as it stands then.
            if (daysAgo == 2)
                applyOperation(c, kassir, "customer.debt_payment",
                               Json{{"customer", Json{{"id", debtor}}}, {"amount", "20000.00"},
                                    {"paid_at", isoFromMs(dayStart + 3 * 3600000LL)}, {"store_id", store},
                                    {"source", "cash"}});
            if (daysAgo > 0) {
                // Read from the newest receipt rather than computed from the time, so the shift is
                // closed for the calendar day the sales were booked on. Today's shift stays open.
                const std::string day = *c.scalarText("SELECT day FROM receipts WHERE company_id = ? ORDER BY id DESC",
                                                      kassir.companyId);
                // The drawer counted a little short on one day, exact on the others.
                // Early in the company's morning a day's sales and expenses straddle midnight and the drawer may
                // be expected below zero; a count is never negative.
                const double counted =
                    std::max(0.0, expectedCash(c, kassir.companyId, store, day).toDouble() - (daysAgo == 2 ? 5000.0 : 0.0));
                // Closed after the day's sales and expense, so the expected cash takes them in.
                // Two days ago, 412000 expected would be counted as 407000, and the note names the
                // shortage.
                applyOperation(c, kassir, "shift.close",
                               Json{{"store_id", store}, {"date", day}, {"counted_cash", moneyText(counted)},
                                    {"note", daysAgo == 2 ? "Kassada kamomad" : ""}});
            }
        }
    });
    // Yesterday's credit sale comes back in part today.
    if (receiptToReturn.is_object()) {
        // The first line of that sale has two pieces (1 + 4 % 3), so giving back one leaves the
        // receipt partly returned.
        const Json receipt = db_.read([&](Conn &c) {
            return Json{{"line", *c.scalarInt("SELECT MIN(id) FROM receipt_lines WHERE receipt_id = ?",
                                              receiptToReturn["receipt_id"].get<int64_t>())}};
        });
        // Request needs an HTTP request to refer to; an empty one serves, as the caller and the
        // body are filled in directly. It has to outlive the call below.
        httplib::Request http;
        Request req{http, kassir,
                    Json{{"receipt", receiptToReturn["receipt_id"]},
                         {"lines", Json::array({Json{{"receipt_line_id", receipt["line"]}, {"qty", "1.0"}}})},
                         {"note", "Mijoz qaytardi"}}};
        returnCreate(db_, req);
    }
}

// Makes a database of a chosen size for the first store. Zero products, customers or receipts is
// allowed and leaves that part out; days has to be at least one, as the receipts are spread by
// dividing by it.
void Seeder::seedBulk(const std::string &password, int products, int customers, int receipts, int days)
{
    if (products < 0 || customers < 0 || receipts < 0 || days < 1)
        throw std::runtime_error("counts must not be negative");
    db_.write([&](Conn &c) {
        requireEmpty(c);
        const std::string now = nowIso();
        const Network n = createNetwork(c, password, std::nullopt);
        std::mt19937 rng(7);
        const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        const char *const categories[] = {"Ichimliklar", "Sut mahsulotlari", "Bakaleya", "Shirinliklar",
                                          "Konservalar", "Maishiy kimyo", "Gigiena", "Choy va kofe"};
        int64_t seq = 0;
        for (int i = 0; i < products; ++i) {
            // From 1000 to 100000 in steps of 100, so the 80 percent cost is a whole number: 12500
            // gives 10000.
            const double price = pick(10, 1000) * 100.0;
            const int64_t id = insertProduct(c, n.company, "Mahsulot " + std::to_string(i + 1),
                                             ean13(100000001 + i), "DONA", categories[i % 8], "", price, now, ++seq);
            // Stock goes to the first store only; the second exists but holds no goods.
            insertStock(c, n.company, n.store1, id, pick(0, 200), std::round(price * 0.8), 5, now, ++seq);
        }
        // These customers have neither debt nor balance, so no ledger entries are needed to
        // explain one.
        for (int i = 0; i < customers; ++i) {
            c.exec("INSERT INTO customers(company_id, name, phone, created_at, updated_at, seq) VALUES (?, ?, ?, ?, ?, ?)",
                   n.company, "Mijoz " + std::to_string(i + 1), "+99890" + std::to_string(1000000 + i), now, now,
                   ++seq);
        }
        // Products, stocks and customers are all in by now. The history below writes rows without
        // change numbers, so the counter is already final.
        c.exec("UPDATE companies SET change_seq = ? WHERE id = ?", seq, n.company);
        // Runs in the same write call and reads the products just inserted; with none of them it
        // returns without writing receipts.
        if (receipts > 0)
            seedBulkHistory(c, n.company, n.store1, receipts, days);
    });
    // PostgreSQL plans from table statistics, which its background analysis gathers only a while after a bulk
    // load; until then a report may take seconds. SQLite plans from its indexes alone and is left as it is.
    if (db_.postgres())
        db_.write([](Conn &c) { c.run("ANALYZE"); });
}

} // namespace zs
