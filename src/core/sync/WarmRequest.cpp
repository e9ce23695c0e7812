/*
 * Builds the ordered list of reads for one date, one store and one role, and sends nothing itself.
 * Query pairs shared by many entries are made once, and the entries are then appended one after
 * another, reports first and the /b2b/ paths last. The result has 30 entries, or 31 for a manager.
 */
#include "core/sync/WarmRequest.h"

QList<WarmRequest> WarmRequest::list(QDate today, qint64 store, bool manager)
{
    // Gives dates as yyyy-MM-dd, whatever the locale.
    const auto day = [](QDate d) { return d.toString(Qt::ISODate); };
    const std::pair<QString, QVariant> inStore{QStringLiteral("store"), store};
    const std::pair<QString, QVariant> firstPage{QStringLiteral("page"), 1};

    QList<WarmRequest> out;
    // One request per day, today first: on 10 March this covers 10 March back to 4 March.
    for (int i = 0; i < 7; ++i)
        out.append({QStringLiteral("/reports/daily/"), {inStore, {QStringLiteral("date"), day(today.addDays(-i))}}});
    out.append({QStringLiteral("/reports/products/"), {inStore, {QStringLiteral("days"), 30}}});
    // Both ends are named, so going back 6 days spans seven, the same days as the loop above.
    out.append({QStringLiteral("/reports/period/"),
                {inStore, {QStringLiteral("from"), day(today.addDays(-6))}, {QStringLiteral("to"), day(today)}}});
    for (const char *period : {"day", "month", "year"})
        out.append({QStringLiteral("/reports/payments/"),
                    {inStore, {QStringLiteral("period"), QString::fromLatin1(period)}, {QStringLiteral("date"), day(today)}}});
    out.append({QStringLiteral("/reports/stats/"), {inStore, {QStringLiteral("months"), 12}}});
    out.append({QStringLiteral("/receipts/"), {inStore, {QStringLiteral("date"), day(today)}, firstPage}});
    for (const char *path : {"/expenses/", "/shifts/", "/returns/", "/stock/movements/"})
        out.append({QString::fromLatin1(path), {inStore, firstPage}});
    out.append({QStringLiteral("/products/"), {firstPage}});
    out.append({QStringLiteral("/stocks/"), {inStore, firstPage}});
    out.append({QStringLiteral("/suppliers/"), {firstPage}});
    out.append({QStringLiteral("/customers/"), {firstPage}});
    out.append({QStringLiteral("/customers/debtors/"), {{QStringLiteral("days"), 14}}});
    out.append({QStringLiteral("/stores/"), {firstPage}});
    out.append({QStringLiteral("/auth/company/"), {}});
    if (manager)
        out.append({QStringLiteral("/employees/"), {firstPage}});
    for (const char *path : {"/b2b/offers/", "/b2b/orders/", "/b2b/partners/", "/b2b/ledger/"})
        out.append({QString::fromLatin1(path), {firstPage}});
    // Unlike the four paths before it, this one takes the store and no page.
    out.append({QStringLiteral("/b2b/restock/"), {inStore}});
    return out;
}
