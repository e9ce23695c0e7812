/*
 * Supplies the orders list with its status filter, the query that follows from it and the display
 * texts of a single row. Choosing a status only stores it and emits statusChanged(), which is also
 * the signal that makes query() be read again. No orders are fetched or kept here.
 */
#include "OrdersController.h"

#include "core/utils/Fmt.h"

const QStringList OrdersController::statuses = {QStringLiteral("DRAFT"),    QStringLiteral("SUBMITTED"),
                                                QStringLiteral("CONFIRMED"), QStringLiteral("SHIPPED"),
                                                QStringLiteral("RECEIVED"),  QStringLiteral("CANCELLED")};

void OrdersController::setStatus(const QString &status)
{
    // Choosing the same status again emits nothing, so the query is not announced as changed.
    if (status_ == status)
        return;
    status_ = status;
    Q_EMIT statusChanged();
}

QVariantList OrdersController::chips() const
{
    const S s = strings();
    // The first chip carries an empty value; passed to setStatus(), it makes query() leave the
    // status out.
    QVariantList out{QVariantMap{{QStringLiteral("value"), QString()}, {QStringLiteral("label"), s.t(QStringLiteral("all"))}}};
    for (const QString &st : statuses)
        out << QVariantMap{{QStringLiteral("value"), st}, {QStringLiteral("label"), s.status(st)}};
    return out;
}

QVariantMap OrdersController::query() const
{
    QVariantMap q;
    if (!status_.isEmpty())
        q[QStringLiteral("status")] = status_;
    return q;
}

QString OrdersController::tone(const QString &status)
{
    if (status == QLatin1String("SUBMITTED"))
        return QStringLiteral("info");
    if (status == QLatin1String("CONFIRMED"))
        return QStringLiteral("medium");
    if (status == QLatin1String("SHIPPED"))
        return QStringLiteral("accent");
    if (status == QLatin1String("RECEIVED"))
        return QStringLiteral("easy");
    if (status == QLatin1String("CANCELLED"))
        return QStringLiteral("hard");
    // "DRAFT" and unknown statuses end here with an empty tone.
    return {};
}

QVariantMap OrdersController::row(const QVariantMap &order) const
{
    const S s = strings();
    // Each side sees the other party's name: the producer reads the shop's company, the shop reads
    // the producer. The store follows for both when it is known.
    QString subtitle = order.value(producer() ? QStringLiteral("store_company_name") : QStringLiteral("producer_name")).toString();
    if (const QString store = order.value(QStringLiteral("store_name")).toString(); !store.isEmpty())
        subtitle += QStringLiteral(" · ") + store;
    // Counts the order's lines, not the quantities in them: two lines of 10 pieces each give 2. An
    // order without lines gives 0.
    subtitle += QStringLiteral(" · ") + QString::number(order.value(QStringLiteral("lines")).toList().size())
                + QLatin1Char(' ') + s.t(QStringLiteral("lines"));
    const QString status = order.value(QStringLiteral("status")).toString();
    return {{QStringLiteral("number"), order.value(QStringLiteral("number"))},
            {QStringLiteral("when"), Fmt::dateTime(order.value(QStringLiteral("created_at")))},
            {QStringLiteral("totalText"), Fmt::n(order.value(QStringLiteral("total")))},
            {QStringLiteral("subtitle"), subtitle},
            {QStringLiteral("statusText"), s.status(status)},
            {QStringLiteral("tone"), tone(status)}};
}
