/*
 * Reads and writes a customer's debt and prepaid balance and appends the ledger rows that explain
 * them. The functions do not call each other: a caller reads the amounts, adds its ledger rows and
 * then stores the new totals, inside its own write.
 */
#include "api/CustomerBook.h"

namespace zs {

// An unknown customer gives default amounts instead of an error, so existence has to be checked
// elsewhere.
CustomerMoney customerMoney(Conn &c, int64_t customer)
{
    auto &st = c.query("SELECT debt, balance FROM customers WHERE id = ?", customer);
    CustomerMoney m;
    if (st.executeStep())
        m = {st.getColumn(0).getMoney(), st.getColumn(1).getMoney()};
    st.reset();
    return m;
}

void customerLedger(Conn &c, const Caller &caller, int64_t customer, const char *type, Money amount,
                    std::optional<int64_t> receiptId, const std::string &receiptNumber, const std::string &note,
                    std::optional<int64_t> store, const std::string &at)
{
    c.exec("INSERT INTO customer_ledger(company_id, customer_id, type, amount, receipt_id, receipt_number, note, "
           "user_id, store_id, happened_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
           caller.companyId, customer, type, amount, receiptId, receiptNumber, note, caller.userId, store, at);
}

void setCustomerMoney(Conn &c, const Caller &caller, int64_t customer, CustomerMoney m, const std::string &at)
{
    // The old debt must be read before the update below, since it tells a newly opened debt from
    // one already running.
    const Money oldDebt = c.scalarMoney("SELECT debt FROM customers WHERE id = ?", customer).value_or(Money());
    std::optional<std::string> since = c.scalarText("SELECT debt_since FROM customers WHERE id = ?", customer);
    // Going from 0 to 100 starts the date at the given time, 100 to 40 keeps it, and 40 to 0
    // clears it. An open debt with no start also gets the given time.
    if (!m.debt.positive())
        since.reset();
    else if (!oldDebt.positive() || !since)
        since = at;
    // The change gets a new number from nextChange, and updated_at is the time of writing, which
    // may differ from the time passed in.
    c.exec("UPDATE customers SET debt = ?, balance = ?, debt_since = ?, updated_at = ?, seq = ? WHERE id = ?", m.debt,
           m.balance, since, nowIso(), DataStore::nextChange(c, caller.companyId), customer);
}

} // namespace zs
