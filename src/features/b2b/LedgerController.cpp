/*
 * Turns a ledger entry into display texts, naming the partner on the other side of the trade.
 */
#include "LedgerController.h"

#include "core/utils/Fmt.h"

QString LedgerController::tone(const QString &type)
{
    if (type == QLatin1String("INVOICE"))
        return QStringLiteral("medium");
    if (type == QLatin1String("PAYMENT"))
        return QStringLiteral("easy");
    if (type == QLatin1String("KORREKSIYA"))
        return QStringLiteral("info");
    // An unknown type has no tone.
    return {};
}

QVariantMap LedgerController::row(const QVariantMap &entry) const
{
    const S s = strings();
    const QString type = entry.value(QStringLiteral("type")).toString();
    const QVariant order = entry.value(QStringLiteral("order"));
    // A missing or null order counts as 0, which also keeps the number out of the subtitle.
    const qint64 orderId = order.isValid() && !order.isNull() ? order.toLongLong() : 0;
    // Date, then order, then note: order 15 with the note "cash" ends in " · #15 · cash".
    QString subtitle = Fmt::dateTime(entry.value(QStringLiteral("created_at")));
    if (orderId > 0)
        subtitle += QStringLiteral(" · #") + QString::number(orderId);
    if (const QString note = entry.value(QStringLiteral("note")).toString(); !note.isEmpty())
        subtitle += QStringLiteral(" · ") + note;
    // The label key is built from the type, so PAYMENT looks up "ledgerPAYMENT". The name is the
    // shop's company for a producer and the producer for a shop.
    return {{QStringLiteral("typeText"), s.t(QStringLiteral("ledger") + type)},
            {QStringLiteral("tone"), tone(type)},
            {QStringLiteral("name"),
             entry.value(producer() ? QStringLiteral("store_company_name") : QStringLiteral("producer_name"))},
            {QStringLiteral("subtitle"), subtitle},
            {QStringLiteral("amountText"), Fmt::n(entry.value(QStringLiteral("amount")))},
            {QStringLiteral("payment"), type == QLatin1String("PAYMENT")},
            {QStringLiteral("orderId"), orderId}};
}
