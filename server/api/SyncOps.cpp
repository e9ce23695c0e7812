#include "api/SyncOps.h"

#include "store/SalesSummary.h"
#include "domain/TimeZone.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace zs {

std::string dayOf(Conn &c, const Caller &caller, int64_t ms)
{
    const auto zone = c.scalarText("SELECT timezone FROM companies WHERE id = ?", caller.companyId);
    return TimeZone::orDefault(zone.value_or(TimeZone::defaultName))->day(ms);
}

void cashMove(Conn &c, const Caller &caller, std::optional<int64_t> store, const std::string &day, const char *kind,
              double amount, int64_t ref)
{
    c.exec("INSERT INTO cash_moves(company_id, store_id, day, kind, amount, ref_id, created_at) "
           "VALUES (?, ?, ?, ?, ?, ?, ?)",
           caller.companyId, store, day, kind, round2(amount), ref, nowIso());
}

namespace {

// Beyond these a value is not money or a quantity any shop can mean (and would leave exact tiyin).
constexpr double kMaxAmount = 1e13;
constexpr double kMaxQty = 1e7;
// Moments outside these years come from a till whose clock was lost, not from the sale.
constexpr int64_t kEarliestMs = 946684800000LL; // 2000-01-01
constexpr int64_t kFutureSlackMs = 2LL * 24 * 3600 * 1000;

const Json *member(const Json &payload, const char *name)
{
    const auto it = payload.find(name);
    return it == payload.end() || it->is_null() ? nullptr : &*it;
}

double amountOf(const Json &payload, const char *name, bool positive, std::optional<double> fallback = std::nullopt)
{
    const Json *v = member(payload, name);
    if (!v) {
        if (fallback)
            return *fallback;
        throw OpError(std::string(name) + ": required");
    }
    const auto n = readNumber(*v);
    if (!n || std::fabs(*n) > kMaxAmount)
        throw OpError(std::string(name) + ": not an amount");
    const double r = round2(*n);
    if (positive ? r <= 0 : r < 0)
        throw OpError(std::string(name) + (positive ? ": must be greater than zero" : ": must not be negative"));
    return r;
}

double qtyOf(const Json &payload, const char *name)
{
    const Json *v = member(payload, name);
    if (!v)
        throw OpError(std::string(name) + ": required");
    const auto n = readNumber(*v);
    if (!n || *n > kMaxQty)
        throw OpError(std::string(name) + ": not a quantity");
    const double r = round3(*n);
    if (r <= 0)
        throw OpError(std::string(name) + ": must be greater than zero");
    return r;
}

std::optional<int64_t> idOf(const Json &payload, const char *name, bool required)
{
    const Json *v = member(payload, name);
    if (!v) {
        if (required)
            throw OpError(std::string(name) + ": required");
        return std::nullopt;
    }
    if (!v->is_number_integer())
        throw OpError(std::string(name) + ": must be an integer id");
    return v->get<int64_t>();
}

std::string textOf(const Json &payload, const char *name, bool required, size_t maxLen)
{
    const Json *v = member(payload, name);
    if (!v) {
        if (required)
            throw OpError(std::string(name) + ": required");
        return {};
    }
    if (!v->is_string())
        throw OpError(std::string(name) + ": must be a text");
    std::string text = v->get<std::string>();
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    if (required && text.empty())
        throw OpError(std::string(name) + ": must not be empty");
    if (text.size() > maxLen)
        throw OpError(std::string(name) + ": too long");
    return text;
}

int64_t momentOf(const Json &payload, const char *name)
{
    const std::string text = textOf(payload, name, true, 40);
    const auto ms = parseIsoMs(text);
    if (!ms)
        throw OpError(std::string(name) + ": not an ISO 8601 time");
    return *ms;
}

// When something happened at the till. A time its clock cannot have meant (it lost the date, or
// runs days ahead) is replaced by the time the server receives it, and said.
int64_t happenedAt(const Json &payload, const char *name, Json &corrected)
{
    const int64_t ms = momentOf(payload, name);
    const int64_t now = nowMs();
    if (ms >= kEarliestMs && ms <= now + kFutureSlackMs)
        return ms;
    corrected.push_back(std::string(name) + ": " + textOf(payload, name, true, 40)
                        + " is not a time of the shop; the server's time is used");
    return now;
}

// The store must belong to the caller's company and be one the caller may work in.
int64_t storeOf(Conn &c, const Caller &caller, const Json &payload)
{
    const auto id = idOf(payload, "store_id", true);
    if (!c.scalarInt("SELECT 1 FROM stores WHERE id = ? AND company_id = ?", *id, caller.companyId))
        throw OpError("store_id: unknown store " + std::to_string(*id));
    if (!caller.mayUseStore(*id))
        throw OpError("store_id: no access to store " + std::to_string(*id));
    return *id;
}

std::optional<int64_t> optionalStoreOf(Conn &c, const Caller &caller, const Json &payload)
{
    if (!member(payload, "store_id"))
        return std::nullopt;
    return storeOf(c, caller, payload);
}

int64_t customerOf(Conn &c, const Caller &caller, const Json &payload)
{
    const Json *ref = member(payload, "customer");
    if (!ref || !ref->is_object())
        throw OpError("customer: required");
    std::optional<int64_t> id;
    if (const Json *sid = member(*ref, "id")) {
        if (!sid->is_number_integer())
            throw OpError("customer: id must be an integer");
        id = c.scalarInt("SELECT id FROM customers WHERE id = ? AND company_id = ?", sid->get<int64_t>(),
                         caller.companyId);
    } else if (const Json *cref = member(*ref, "client_ref")) {
        if (!cref->is_string())
            throw OpError("customer: client_ref must be a text");
        id = c.scalarInt("SELECT id FROM customers WHERE client_ref = ? AND company_id = ?", cref->get<std::string>(),
                         caller.companyId);
    } else {
        throw OpError("customer: id or client_ref required");
    }
    if (!id)
        throw OpError("customer: unknown customer");
    return *id;
}

std::string moneyText(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", round2(v));
    return buf;
}

// Money in whole tiyin, rounded as the till prints it: the exact decimal value of the binary
// number, a half tiyin away from zero (printf would round an exact half to even).
int64_t tiyinOf(double v)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.60f", std::fabs(v));
    const std::string text = buf;
    const auto dot = text.find('.');
    int64_t t = std::stoll(text.substr(0, dot)) * 100 + (text[dot + 1] - '0') * 10 + (text[dot + 2] - '0');
    if (text[dot + 3] >= '5')
        ++t;
    return v < 0 ? -t : t;
}


void requireOpRole(const Caller &caller, std::initializer_list<const char *> roles)
{
    if (!caller.hasRole(roles))
        throw OpError("permission denied for role " + caller.role);
}


void customerLedger(Conn &c, const Caller &caller, int64_t customer, const char *type, double amount,
                    std::optional<int64_t> receiptId, const std::string &receiptNumber, const std::string &note,
                    std::optional<int64_t> store, const std::string &at)
{
    c.exec("INSERT INTO customer_ledger(company_id, customer_id, type, amount, receipt_id, receipt_number, note, "
           "user_id, store_id, happened_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           caller.companyId, customer, type, round2(amount), receiptId, receiptNumber, note, caller.userId, store, at);
}

// Writes a customer's new debt and balance; the debt's start is kept while it stays open.
void setCustomerMoney(Conn &c, const Caller &caller, int64_t customer, double debt, double balance,
                      const std::string &at)
{
    const double oldDebt = c.scalarDouble("SELECT debt FROM customers WHERE id = ?", customer).value_or(0);
    std::optional<std::string> since = c.scalarText("SELECT debt_since FROM customers WHERE id = ?", customer);
    if (round2(debt) <= 0)
        since.reset();
    else if (oldDebt <= 0 || !since)
        since = at;
    c.exec("UPDATE customers SET debt = ?, balance = ?, debt_since = ?, updated_at = ?, seq = ? WHERE id = ?",
           round2(debt), round2(balance), since, nowIso(), DataStore::nextChange(c, caller.companyId), customer);
}

struct StockRow {
    int64_t id = 0;
    double qty = 0;
    double avgCost = 0;
};

StockRow stockRow(Conn &c, const Caller &caller, int64_t store, int64_t product)
{
    auto &st = c.query("SELECT id, qty, avg_cost FROM stocks WHERE store_id = ? AND product_id = ?", store, product);
    if (st.executeStep()) {
        StockRow row{st.getColumn(0).getInt64(), st.getColumn(1).getDouble(), st.getColumn(2).getDouble()};
        st.reset();
        return row;
    }
    c.exec("INSERT INTO stocks(company_id, store_id, product_id, updated_at, seq) VALUES (?, ?, ?, ?, ?)",
           caller.companyId, store, product, nowIso(), DataStore::nextChange(c, caller.companyId));
    return StockRow{c.lastId(), 0, 0};
}

void setStock(Conn &c, int64_t stockId, double qty, double avgCost, int64_t change)
{
    c.exec("UPDATE stocks SET qty = ?, avg_cost = ?, updated_at = ?, seq = ? WHERE id = ?", round3(qty), avgCost,
           nowIso(), change, stockId);
}

void setStock(Conn &c, const Caller &caller, int64_t stockId, double qty, double avgCost)
{
    setStock(c, stockId, qty, avgCost, DataStore::nextChange(c, caller.companyId));
}

void movement(Conn &c, const Caller &caller, int64_t store, int64_t product, const char *type, double delta,
              double unitCost, const std::string &note, std::optional<int64_t> receiptId, const std::string &at)
{
    c.exec("INSERT INTO stock_movements(company_id, store_id, product_id, type, qty_delta, unit_cost, note, user_id, "
           "receipt_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           caller.companyId, store, product, type, round3(delta), unitCost, note, caller.userId, receiptId, at);
}

struct ProductInfo {
    std::string name;
    std::string unit;
};

// The same with the product's stock row at `store`, when it has one there, in the same read.
ProductInfo productOf(Conn &c, const Caller &caller, int64_t id, std::optional<int64_t> store,
                      std::optional<StockRow> &stock)
{
    auto &st = c.query("SELECT p.name, p.unit, s.id, s.qty, s.avg_cost FROM products p LEFT JOIN stocks s "
                       "ON s.product_id = p.id AND s.store_id = ? WHERE p.id = ? AND p.company_id = ?",
                       store.value_or(0), id, caller.companyId);
    if (!st.executeStep())
        throw OpError("product_id: unknown product " + std::to_string(id));
    ProductInfo p{st.getColumn(0).getString(), st.getColumn(1).getString()};
    stock.reset();
    if (store && !st.getColumn(2).isNull())
        stock = StockRow{st.getColumn(2).getInt64(), st.getColumn(3).getDouble(), st.getColumn(4).getDouble()};
    st.reset();
    return p;
}

ProductInfo productOf(Conn &c, const Caller &caller, int64_t id)
{
    auto &st = c.query("SELECT name, unit FROM products WHERE id = ? AND company_id = ?", id, caller.companyId);
    if (!st.executeStep())
        throw OpError("product_id: unknown product " + std::to_string(id));
    ProductInfo p{st.getColumn(0).getString(), st.getColumn(1).getString()};
    st.reset();
    return p;
}

const char *const kMethods[] = {"NAQD", "KARTA", "TERMINAL", "OTKAZISH", "CLICK", "QARZ", "BALANS"};

Json saleCreate(Conn &c, const Caller &caller, const Json &p, SalesSummary::Pending *sums)
{
    requireOpRole(caller, {"OWNER", "MANAGER", "KASSIR"});
    // A company without stores sells too: such a sale has no stock effects.
    const std::optional<int64_t> store = optionalStoreOf(c, caller, p);
    const std::string localNumber = textOf(p, "local_number", false, 64);
    Json corrected = Json::array();
    const int64_t soldMs = happenedAt(p, "sold_at", corrected);
    const std::string soldAt = isoFromMs(soldMs);

    struct Line {
        int64_t product;
        ProductInfo info;
        std::optional<StockRow> stock;
        double qty, price, discount;
        int64_t totalTiyin;
    };
    const Json *lines = member(p, "lines");
    if (!lines || !lines->is_array() || lines->empty())
        throw OpError("lines: at least one line is required");
    if (lines->size() > 2000)
        throw OpError("lines: too many lines");
    std::vector<Line> parsed;
    // The till sums the unrounded line amounts and rounds the total once; each line gets its share
    // of that rounded sum, so the lines always add up to the total to the tiyin.
    double raw = 0;
    int64_t allotted = 0;
    for (const Json &l : *lines) {
        if (!l.is_object())
            throw OpError("lines: each line must be an object");
        Line line{};
        line.product = *idOf(l, "product_id", true);
        line.info = productOf(c, caller, line.product, store, line.stock);
        line.qty = qtyOf(l, "qty");
        line.price = amountOf(l, "unit_price", false);
        line.discount = amountOf(l, "discount", false, 0.0);
        const double amount = line.qty * line.price;
        if (amount > kMaxAmount)
            throw OpError("lines: " + std::to_string(line.product) + " is not an amount of money any sale can mean");
        // The till's line amount never goes below zero: a discount beyond the amount (left when the
        // quantity or price was lowered afterwards) counts only up to it.
        raw += std::max(0.0, amount - line.discount);
        if (line.discount > amount) {
            corrected.push_back("lines: discount " + moneyText(line.discount) + " of product "
                                + std::to_string(line.product) + " cut to the line amount");
            line.discount = round2(amount);
        }
        line.totalTiyin = tiyinOf(raw) - allotted;
        allotted += line.totalTiyin;
        parsed.push_back(std::move(line));
    }
    if (raw > kMaxAmount)
        throw OpError("lines: the sum is not an amount of money any sale can mean");
    const int64_t linesTiyin = allotted;
    double discount = amountOf(p, "discount", false, 0.0);
    int64_t discountTiyin = std::llround(discount * 100.0);
    int64_t totalTiyin = 0;
    if (discountTiyin > linesTiyin) {
        corrected.push_back("discount: " + moneyText(discount) + " cut to the sum of the lines");
        discountTiyin = linesTiyin;
        discount = static_cast<double>(discountTiyin) / 100.0;
    } else {
        // The total as the till printed it; a half tiyin that rounds the other way goes to the last line,
        // so that the lines less the discount still make the total.
        totalTiyin = tiyinOf(std::max(0.0, raw - discount));
        parsed.back().totalTiyin += totalTiyin + discountTiyin - linesTiyin;
    }
    const double total = static_cast<double>(totalTiyin) / 100.0;
    const std::string discountNote = textOf(p, "discount_note", false, 500);

    const Json *payments = member(p, "payments");
    if (!payments || !payments->is_array())
        throw OpError("payments: a list is required");
    if (payments->size() > 50)
        throw OpError("payments: too many payments");
    std::vector<std::pair<std::string, int64_t>> pays;
    int64_t paid = 0;
    for (const Json &pay : *payments) {
        if (!pay.is_object())
            throw OpError("payments: each payment must be an object");
        const std::string method = textOf(pay, "method", true, 20);
        if (std::find(std::begin(kMethods), std::end(kMethods), method) == std::end(kMethods))
            throw OpError("payments: unknown method " + method);
        const int64_t amount = std::llround(amountOf(pay, "amount", false) * 100.0);
        // A payment of nothing changes nothing.
        if (amount == 0)
            continue;
        paid += amount;
        pays.emplace_back(method, amount);
    }
    // The till pays exactly the total; a tiyin either way is rounding. More than the total cannot be
    // meant (no till takes it), so the excess comes off the last payments; less is recorded as it
    // happened and said.
    if (paid > totalTiyin + 1) {
        int64_t excess = paid - totalTiyin;
        corrected.push_back("payments: " + moneyText(static_cast<double>(paid) / 100.0)
                            + " cut to the total " + moneyText(total));
        for (auto it = pays.rbegin(); it != pays.rend() && excess > 0; ++it) {
            const int64_t cut = std::min(excess, it->second);
            it->second -= cut;
            excess -= cut;
        }
        std::erase_if(pays, [](const auto &pay) { return pay.second == 0; });
    } else if (paid < totalTiyin - 1) {
        corrected.push_back("payments: " + moneyText(static_cast<double>(paid) / 100.0)
                            + " are less than the total " + moneyText(total));
    }
    int64_t qarz = 0, balans = 0, cash = 0;
    for (const auto &[method, amount] : pays) {
        if (method == "QARZ")
            qarz += amount;
        else if (method == "BALANS")
            balans += amount;
        else if (method == "NAQD")
            cash += amount;
    }
    std::optional<int64_t> customer;
    if (member(p, "customer"))
        customer = customerOf(c, caller, p);
    if ((qarz > 0 || balans > 0) && !customer)
        throw OpError("customer: required for QARZ and BALANS payments");

    // The receipt's number, the company's zone for its day and a change number for each stock row, in one step.
    const int64_t changes = store ? static_cast<int64_t>(parsed.size()) : 0;
    auto &counters = c.query("UPDATE companies SET receipt_seq = receipt_seq + 1, change_seq = change_seq + ? "
                             "WHERE id = ? RETURNING receipt_seq, change_seq, timezone",
                             changes, caller.companyId);
    if (!counters.executeStep())
        throw std::runtime_error("unknown company");
    const int64_t seq = counters.getColumn(0).getInt64();
    int64_t change = counters.getColumn(1).getInt64() - changes + 1;
    const std::string zone = counters.getColumn(2).getString();
    counters.reset();
    const std::string day = TimeZone::orDefault(zone)->day(soldMs);
    const std::string number = std::to_string(seq);

    // The stock rows first, so that the receipt is written once, with its cost. A product on two lines
    // meets what its first line left, as the stock row itself would show it.
    struct Effect {
        int64_t stockId = 0;
        double qtyAfter = 0;
        double unitCost = 0;
    };
    std::vector<Effect> effects(parsed.size());
    double totalCost = 0;
    if (store) {
        std::map<int64_t, size_t> lastLine; // product -> the last line that moved it
        for (size_t i = 0; i < parsed.size(); ++i) {
            const Line &line = parsed[i];
            const auto earlier = lastLine.find(line.product);
            const StockRow row = earlier != lastLine.end()
                ? StockRow{effects[earlier->second].stockId, round3(effects[earlier->second].qtyAfter),
                           effects[earlier->second].unitCost}
                : line.stock ? *line.stock : stockRow(c, caller, *store, line.product);
            lastLine[line.product] = i;
            effects[i] = Effect{row.id, row.qty - line.qty, row.avgCost};
        }
    }
    for (size_t i = 0; i < parsed.size(); ++i)
        totalCost += parsed[i].qty * effects[i].unitCost;

    const int64_t receiptId =
        *c.scalarInt("INSERT INTO receipts(company_id, store_id, number, local_number, sold_at, day, user_id, customer_id, "
                     "total, total_cost, discount, discount_note, created_at) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id",
                     caller.companyId, store, number, localNumber, soldAt, day, caller.userId, customer, total,
                     round2(totalCost), discount, discountNote, nowIso());

    SalesSummary::Receipt summary;
    summary.company = caller.companyId;
    summary.store = store.value_or(0);
    summary.day = day;
    summary.soldAt = soldAt;
    summary.total = SalesSummary::rounded(total, 100);
    summary.cost = SalesSummary::rounded(round2(totalCost), 100);
    summary.discount = SalesSummary::rounded(discount, 100);
    for (size_t i = 0; i < parsed.size(); ++i) {
        const Line &line = parsed[i];
        const Effect &effect = effects[i];
        if (store) {
            setStock(c, effect.stockId, effect.qtyAfter, effect.unitCost, change++);
            movement(c, caller, *store, line.product, "SOTUV", -line.qty, effect.unitCost, "#" + number, receiptId,
                     soldAt);
        }
        const double lineTotal = static_cast<double>(line.totalTiyin) / 100.0;
        c.exec("INSERT INTO receipt_lines(receipt_id, product_id, name_snapshot, unit, qty, unit_price, discount, "
               "unit_cost, line_total) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
               receiptId, line.product, line.info.name, line.info.unit, line.qty, line.price, line.discount,
               effect.unitCost, lineTotal);
        summary.lines.push_back({line.product, line.qty, lineTotal, effect.unitCost, line.discount});
    }
    for (const auto &[method, amount] : pays) {
        const double paidAmount = static_cast<double>(amount) / 100.0;
        c.exec("INSERT INTO receipt_payments(receipt_id, method, amount) VALUES (?, ?, ?)", receiptId, method,
               paidAmount);
        summary.methods[method] += SalesSummary::rounded(paidAmount, 100);
    }
    if (sums)
        sums->add(summary);
    else
        SalesSummary::add(c, summary);
    if (cash != 0)
        cashMove(c, caller, store, day, "SALE", static_cast<double>(cash) / 100.0, receiptId);

    if (customer && (qarz > 0 || balans > 0)) {
        const double debt = *c.scalarDouble("SELECT debt FROM customers WHERE id = ?", *customer);
        const double balance = *c.scalarDouble("SELECT balance FROM customers WHERE id = ?", *customer);
        if (qarz > 0)
            customerLedger(c, caller, *customer, "QARZ_SAVDO", static_cast<double>(qarz) / 100.0, receiptId, number,
                           "", store, soldAt);
        // The sale already happened at the till, so it is recorded even if the balance goes below zero.
        if (balans > 0)
            customerLedger(c, caller, *customer, "BALANS_ISHLATILDI", static_cast<double>(balans) / 100.0, receiptId,
                           number, "", store, soldAt);
        setCustomerMoney(c, caller, *customer, debt + static_cast<double>(qarz) / 100.0,
                         balance - static_cast<double>(balans) / 100.0, soldAt);
    }

    Json result;
    result["receipt_id"] = receiptId;
    result["number"] = number;
    result["total"] = total;
    if (!corrected.empty())
        result["corrected"] = std::move(corrected);
    return result;
}

Json customerCreate(Conn &c, const Caller &caller, const Json &p)
{
    requireOpRole(caller, {"OWNER", "MANAGER", "KASSIR"});
    const std::string ref = textOf(p, "client_ref", true, 64);
    const std::string name = textOf(p, "name", true, 200);
    const std::string phone = textOf(p, "phone", false, 40);
    // The reference names one customer: a second create with it refers to the first one.
    if (const auto existing = c.scalarInt("SELECT id FROM customers WHERE company_id = ? AND client_ref = ?",
                                          caller.companyId, ref))
        return Json{{"id", *existing}, {"client_ref", ref}};
    const std::string now = nowIso();
    c.exec("INSERT INTO customers(company_id, client_ref, name, phone, created_at, updated_at, seq) "
           "VALUES (?, ?, ?, ?, ?, ?, ?)",
           caller.companyId, ref, name, phone, now, now, DataStore::nextChange(c, caller.companyId));
    return Json{{"id", c.lastId()}, {"client_ref", ref}};
}

Json debtPayment(Conn &c, const Caller &caller, const Json &p)
{
    requireOpRole(caller, {"OWNER", "MANAGER", "KASSIR"});
    const int64_t customer = customerOf(c, caller, p);
    const double amount = amountOf(p, "amount", true);
    Json corrected = Json::array();
    const int64_t paidMs = happenedAt(p, "paid_at", corrected);
    const std::string paidAt = isoFromMs(paidMs);
    const std::optional<int64_t> store = optionalStoreOf(c, caller, p);
    const std::string source = member(p, "source") ? textOf(p, "source", true, 20) : "cash";
    if (source != "cash" && source != "balance")
        throw OpError("source: must be cash or balance");

    double debt = *c.scalarDouble("SELECT debt FROM customers WHERE id = ?", customer);
    double balance = *c.scalarDouble("SELECT balance FROM customers WHERE id = ?", customer);
    if (source == "balance") {
        // Paying more debt than is owed cannot be meant; the payment already happened at the till,
        // so it is recorded up to the debt even when the balance goes below zero, as a sale would.
        double moved = amount;
        if (moved > round2(debt)) {
            moved = std::max(0.0, round2(debt));
            corrected.push_back("amount: " + moneyText(amount) + " cut to the debt " + moneyText(moved));
        }
        if (moved > round2(balance))
            corrected.push_back("amount: larger than the balance " + moneyText(balance) + "; recorded as paid");
        if (moved > 0) {
            customerLedger(c, caller, customer, "BALANS_ISHLATILDI", moved, std::nullopt, "", "", store, paidAt);
            customerLedger(c, caller, customer, "QARZ_TOLOV", moved, std::nullopt, "", "", store, paidAt);
        }
        debt -= moved;
        balance -= moved;
    } else {
        // Cash beyond the debt is kept as the customer's prepaid balance.
        const double toDebt = std::min(amount, std::max(0.0, round2(debt)));
        const double toBalance = round2(amount - toDebt);
        if (toDebt > 0)
            customerLedger(c, caller, customer, "QARZ_TOLOV", toDebt, std::nullopt, "", "", store, paidAt);
        if (toBalance > 0)
            customerLedger(c, caller, customer, "BALANS_KIRIM", toBalance, std::nullopt, "", "", store, paidAt);
        debt -= toDebt;
        balance += toBalance;
        cashMove(c, caller, store, dayOf(c, caller, paidMs), "DEBT_PAYMENT", amount, customer);
    }
    setCustomerMoney(c, caller, customer, debt, balance, paidAt);
    Json result{{"customer_id", customer}, {"debt", round2(debt)}, {"balance", round2(balance)}};
    if (!corrected.empty())
        result["corrected"] = std::move(corrected);
    return result;
}

Json stockKirim(Conn &c, const Caller &caller, const Json &p)
{
    requireOpRole(caller, {"OWNER", "MANAGER", "OMBORCHI"});
    const int64_t store = storeOf(c, caller, p);
    const int64_t product = *idOf(p, "product_id", true);
    productOf(c, caller, product);
    const double qty = qtyOf(p, "qty");
    const double unitCost = amountOf(p, "unit_cost", false);
    if (qty * unitCost > kMaxAmount)
        throw OpError("unit_cost: the goods' value is not an amount of money any goods-in can mean");
    const std::string note = textOf(p, "note", false, 500);
    const auto supplier = idOf(p, "supplier_id", false);
    double paidAmount = 0;
    bool fromCash = false;
    if (supplier) {
        if (!c.scalarInt("SELECT 1 FROM suppliers WHERE id = ? AND company_id = ?", *supplier, caller.companyId))
            throw OpError("supplier_id: unknown supplier " + std::to_string(*supplier));
        paidAmount = amountOf(p, "paid_amount", false, 0.0);
        if (const Json *fc = member(p, "from_cash")) {
            if (!fc->is_boolean())
                throw OpError("from_cash: must be true or false");
            fromCash = fc->get<bool>();
        }
    }
    const std::string now = nowIso();

    const StockRow row = stockRow(c, caller, store, product);
    // Stock below zero (sold before it was received) carries no cost, so it does not weigh in the average.
    const double base = std::max(0.0, row.qty);
    const double avg = base + qty > 0 ? (base * row.avgCost + qty * unitCost) / (base + qty) : unitCost;
    const double newQty = round3(row.qty + qty);
    const double newAvg = std::round(avg * 10000.0) / 10000.0;
    setStock(c, caller, row.id, newQty, newAvg);
    movement(c, caller, store, product, "KIRIM", qty, unitCost, note, std::nullopt, now);

    if (supplier) {
        const double total = round2(qty * unitCost);
        c.exec("INSERT INTO supplier_ledger(company_id, supplier_id, type, amount, store_id, from_cash, note, user_id, "
               "happened_at, product_id, qty, unit_cost) VALUES (?, ?, 'INVOICE', ?, ?, 0, ?, ?, ?, ?, ?, ?)",
               caller.companyId, *supplier, total, store, note, caller.userId, now, product, qty, unitCost);
        if (paidAmount > 0) {
            c.exec("INSERT INTO supplier_ledger(company_id, supplier_id, type, amount, store_id, from_cash, note, "
                   "user_id, happened_at) VALUES (?, ?, 'PAYMENT', ?, ?, ?, ?, ?, ?)",
                   caller.companyId, *supplier, paidAmount, store, fromCash, note, caller.userId, now);
            if (fromCash)
                cashMove(c, caller, store, dayOf(c, caller, nowMs()), "SUPPLIER_PAYMENT", -paidAmount, *supplier);
        }
        c.exec("UPDATE suppliers SET balance = round(balance + ?, 2) WHERE id = ?", round2(total - paidAmount),
               *supplier);
    }
    return Json{{"stock_id", row.id}, {"qty", newQty}, {"avg_cost", round2(newAvg)}};
}

Json expenseCreate(Conn &c, const Caller &caller, const Json &p)
{
    requireOpRole(caller, {"OWNER", "MANAGER", "KASSIR", "OMBORCHI"});
    const std::optional<int64_t> store = optionalStoreOf(c, caller, p);
    const std::string title = textOf(p, "title", true, 200);
    const double amount = amountOf(p, "amount", true);
    Json corrected = Json::array();
    const int64_t spentMs = happenedAt(p, "spent_at", corrected);
    const std::string day = dayOf(c, caller, spentMs);
    c.exec("INSERT INTO expenses(company_id, store_id, title, amount, spent_at, day, user_id, created_at) "
           "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
           caller.companyId, store, title, amount, isoFromMs(spentMs), day, caller.userId, nowIso());
    const int64_t id = c.lastId();
    cashMove(c, caller, store, day, "EXPENSE", -amount, id);
    Json result{{"expense_id", id}};
    if (!corrected.empty())
        result["corrected"] = std::move(corrected);
    return result;
}

Json shiftClose(Conn &c, const Caller &caller, const Json &p)
{
    requireOpRole(caller, {"OWNER", "MANAGER", "KASSIR"});
    const std::optional<int64_t> store = optionalStoreOf(c, caller, p);
    const std::string date = textOf(p, "date", true, 10);
    if (!isValidDate(date))
        throw OpError("date: must be a date as YYYY-MM-DD");
    const double counted = amountOf(p, "counted_cash", false);
    const std::string note = textOf(p, "note", false, 500);
    const double expected = expectedCash(c, caller.companyId, store, date);
    const double diff = round2(counted - expected);
    // Closing a day again replaces its figures (and ends a reopening). A company without stores closes
    // its one drawer, kept under no store.
    auto id = store ? c.scalarInt("SELECT id FROM shifts WHERE company_id = ? AND store_id = ? AND date = ?",
                                  caller.companyId, *store, date)
                    : c.scalarInt("SELECT id FROM shifts WHERE company_id = ? AND store_id IS NULL AND date = ?",
                                  caller.companyId, date);
    if (id) {
        c.exec("UPDATE shifts SET expected_cash = ?, counted_cash = ?, diff = ?, note = ?, closed_by = ?, "
               "closed_at = ?, reopened_at = NULL WHERE id = ?",
               expected, counted, diff, note, caller.userId, nowIso(), *id);
    } else {
        c.exec("INSERT INTO shifts(company_id, store_id, date, expected_cash, counted_cash, diff, note, closed_by, "
               "closed_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
               caller.companyId, store, date, expected, counted, diff, note, caller.userId, nowIso());
        id = c.lastId();
    }
    Json result;
    result["shift_id"] = *id;
    result["date"] = date;
    result["expected_cash"] = expected;
    result["counted_cash"] = counted;
    result["diff"] = diff;
    return result;
}

} // namespace

double expectedCash(Conn &c, int64_t companyId, std::optional<int64_t> storeId, const std::string &day)
{
    // Summed in whole tiyin: the drawer's figure is exact however many moves the day has.
    auto &st = storeId ? c.query("SELECT amount FROM cash_moves WHERE company_id = ? AND store_id = ? AND day = ?",
                                 companyId, *storeId, day)
                       : c.query("SELECT amount FROM cash_moves WHERE company_id = ? AND store_id IS NULL AND day = ?",
                                 companyId, day);
    int64_t tiyin = 0;
    while (st.executeStep())
        tiyin += std::llround(st.getColumn(0).getDouble() * 100.0);
    st.reset();
    return static_cast<double>(tiyin) / 100.0;
}

Json applyOperation(Conn &c, const Caller &caller, const std::string &type, const Json &payload,
                    SalesSummary::Pending *sums)
{
    if (!payload.is_object())
        throw OpError("payload: must be an object");
    if (type == "sale.create")
        return saleCreate(c, caller, payload, sums);
    if (type == "customer.create")
        return customerCreate(c, caller, payload);
    if (type == "customer.debt_payment")
        return debtPayment(c, caller, payload);
    if (type == "stock.kirim")
        return stockKirim(c, caller, payload);
    if (type == "expense.create")
        return expenseCreate(c, caller, payload);
    if (type == "shift.close")
        return shiftClose(c, caller, payload);
    throw OpError("unknown operation type " + type);
}

} // namespace zs
