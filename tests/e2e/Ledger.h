#pragma once

#include <QHash>
#include <QString>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

using Json = nlohmann::ordered_json;

// Money in tiyin and quantities in thousandths, the units the server rounds to; whole numbers
// so that sums over thousands of sales stay exact.
namespace Units {

inline double number(const Json &v)
{
    if (v.is_number())
        return v.get<double>();
    if (v.is_string()) {
        try {
            return std::stod(v.get<std::string>());
        } catch (...) {
        }
    }
    return 0.0;
}

inline qint64 tiyin(double money) { return std::llround(money * 100.0); }
inline qint64 tiyin(const Json &v) { return tiyin(number(v)); }
inline qint64 milli(double qty) { return std::llround(qty * 1000.0); }
inline qint64 milli(const Json &v) { return milli(number(v)); }

inline QString money(qint64 tiyin)
{
    const qint64 a = tiyin < 0 ? -tiyin : tiyin;
    return QStringLiteral("%1%2.%3").arg(tiyin < 0 ? QStringLiteral("-") : QString()).arg(a / 100).arg(a % 100, 2, 10, QLatin1Char('0'));
}

inline QString qty(qint64 milli) { return QString::number(double(milli) / 1000.0, 'f', 3); }

} // namespace Units

struct CustomerMoney {
    qint64 debt = 0;
    qint64 balance = 0;
    bool operator==(const CustomerMoney &) const = default;
};

// What the operations a till queued do to customers and stock, step by step as the server
// applies them, in the order they are pushed.
struct Ledger {
    // By "id:<server id>" for customers that came from the server, "ref:<client reference>"
    // for those made at the till (also after they received a server id).
    QHash<QString, CustomerMoney> customers;
    // (store, product) → stock in thousandths.
    std::map<std::pair<qint64, qint64>, qint64> stock;
    // Server ids of customers made at the till → their client reference.
    QHash<qint64, QString> refOfId;

    [[nodiscard]] QString customerKey(const Json &ref) const
    {
        if (!ref.is_object())
            return {};
        if (ref.contains("client_ref") && ref["client_ref"].is_string())
            return QStringLiteral("ref:") + QString::fromStdString(ref["client_ref"].get<std::string>());
        if (ref.contains("id") && ref["id"].is_number_integer()) {
            const qint64 id = ref["id"].get<qint64>();
            if (const auto it = refOfId.constFind(id); it != refOfId.constEnd())
                return QStringLiteral("ref:") + *it;
            return QStringLiteral("id:") + QString::number(id);
        }
        return {};
    }

    void apply(const QString &type, const Json &p)
    {
        if (!p.is_object())
            return;
        if (type == QLatin1String("sale.create"))
            applySale(p);
        else if (type == QLatin1String("customer.create") && p.contains("client_ref"))
            customers[QStringLiteral("ref:") + QString::fromStdString(p["client_ref"].get<std::string>())];
        else if (type == QLatin1String("customer.debt_payment"))
            applyDebtPayment(p);
    }

private:
    void applySale(const Json &p)
    {
        if (p.contains("store_id") && p["store_id"].is_number_integer() && p.contains("lines"))
            for (const Json &line : p["lines"])
                stock[{p["store_id"].get<qint64>(), line.value("product_id", qint64(0))}] -= Units::milli(line["qty"]);
        const QString key = customerKey(p.value("customer", Json()));
        if (key.isEmpty() || !p.contains("payments"))
            return;
        qint64 qarz = 0;
        qint64 balans = 0;
        for (const Json &pay : p["payments"]) {
            const std::string method = pay.value("method", std::string());
            if (method == "QARZ")
                qarz += Units::tiyin(pay["amount"]);
            else if (method == "BALANS")
                balans += Units::tiyin(pay["amount"]);
        }
        CustomerMoney &c = customers[key];
        c.debt += qarz;
        c.balance -= balans;
    }

    void applyDebtPayment(const Json &p)
    {
        const QString key = customerKey(p.value("customer", Json()));
        if (key.isEmpty())
            return;
        CustomerMoney &c = customers[key];
        const qint64 amount = Units::tiyin(p.value("amount", Json("0")));
        if (p.value("source", std::string("cash")) == "balance") {
            c.debt -= amount;
            c.balance -= amount;
            return;
        }
        // Cash beyond the debt becomes prepaid balance.
        const qint64 toDebt = std::min(amount, std::max<qint64>(0, c.debt));
        c.debt -= toDebt;
        c.balance += amount - toDebt;
    }
};
