/*
 * Presents one order, kept as a map in order_, and posts the actions that move it on. The texts
 * and lists are worked out from that map on every read, so they follow whatever open() stored
 * last. actAsync() accepts only what actions() currently offers, awaits the server and passes the
 * updated order out through changed(). It does not write order_ itself: the sheet shows the new
 * status only after another open().
 */
#include "OrderDetailController.h"

#include "OrdersController.h"
#include "core/utils/Fmt.h"
#include "shared/ui/JsonVariant.h"

namespace {
// The sequence matters, because stages() compares positions in this list. "CANCELLED" is left out
// on purpose of that comparison: it has no place in the progress.
const QStringList kStages = {QStringLiteral("DRAFT"), QStringLiteral("SUBMITTED"), QStringLiteral("CONFIRMED"),
                             QStringLiteral("SHIPPED"), QStringLiteral("RECEIVED")};
}

void OrderDetailController::open(const QVariantMap &order)
{
    order_ = order;
    Q_EMIT opened();
}

QString OrderDetailController::title() const
{
    return strings().t(QStringLiteral("order")) + QLatin1Char(' ') + order_.value(QStringLiteral("number")).toString();
}

bool OrderDetailController::cancelled() const
{
    return order_.value(QStringLiteral("status")).toString() == QLatin1String("CANCELLED");
}

bool OrderDetailController::asShop() const
{
    // An order without store_company converts to 0, and so would match a user whose company id is
    // 0; the second test prevents that.
    return order_.value(QStringLiteral("store_company")).toLongLong() == companyId() && companyId() != 0;
}

QVariantList OrderDetailController::stages() const
{
    const S s = strings();
    // For "SHIPPED" this is 3: stages 0 to 2 get "easy", stage 3 gets "accent" and the dot, and
    // stage 4 keeps an empty tone. A cancelled or unknown status gives -1, which marks no stage at
    // all.
    const int current = static_cast<int>(kStages.indexOf(order_.value(QStringLiteral("status")).toString()));
    QVariantList out;
    for (int i = 0; i < kStages.size(); ++i) {
        QString tone;
        if (current >= 0 && i < current)
            tone = QStringLiteral("easy");
        else if (i == current)
            tone = QStringLiteral("accent");
        out << QVariantMap{{QStringLiteral("label"), s.status(kStages[i])},
                           {QStringLiteral("tone"), tone},
                           {QStringLiteral("dot"), i == current}};
    }
    return out;
}

QVariantList OrderDetailController::facts() const
{
    const S s = strings();
    const auto fact = [](const QString &label, const QString &value) {
        return QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
    };
    QVariantList out;
    out << fact(s.t(QStringLiteral("orderFrom")), order_.value(QStringLiteral("store_company_name")).toString()
                                                     + QStringLiteral(" · ")
                                                     + order_.value(QStringLiteral("store_name")).toString());
    out << fact(s.t(QStringLiteral("orderTo")), order_.value(QStringLiteral("producer_name")).toString());
    out << fact(s.t(QStringLiteral("date")), Fmt::dateTime(order_.value(QStringLiteral("created_at"))));
    const QVariant received = order_.value(QStringLiteral("received_at"));
    // The receipt date may be absent, null or an empty text; in each case the row is left out
    // rather than shown blank.
    if (received.isValid() && !received.isNull() && !received.toString().isEmpty())
        out << fact(s.t(QStringLiteral("statusRECEIVED")), Fmt::dateTime(received));
    if (const QString note = order_.value(QStringLiteral("note")).toString(); !note.isEmpty())
        out << fact(s.t(QStringLiteral("note")), note);
    return out;
}

QVariantList OrderDetailController::lines() const
{
    QVariantList out;
    for (const QVariant &v : order_.value(QStringLiteral("lines")).toList()) {
        const QVariantMap l = v.toMap();
        // The line total is taken from the order as it stands, not multiplied out here, so it
        // cannot differ from the server's figure through rounding.
        out << QVariantMap{{QStringLiteral("name"), l.value(QStringLiteral("product_name"))},
                           {QStringLiteral("line"), Fmt::n(Fmt::toDouble(l.value(QStringLiteral("qty"))), 3)
                                                        + QStringLiteral(" × ")
                                                        + Fmt::n(l.value(QStringLiteral("unit_price")))},
                           {QStringLiteral("totalText"), Fmt::n(l.value(QStringLiteral("line_total")))}};
    }
    return out;
}

QString OrderDetailController::totalText() const
{
    return strings().t(QStringLiteral("total")) + QLatin1Char(' ') + Fmt::money(order_.value(QStringLiteral("total")));
}

// The order decides which side the user is on, and the matching side test must then pass. After
// that the status yields at most one forward step, followed by cancelling. For a "SHIPPED" order
// the shop gets "receive" and "cancel", while the producer gets only "cancel".
QVariantList OrderDetailController::actions() const
{
    const S s = strings();
    const QString status = order_.value(QStringLiteral("status")).toString();
    const bool shop = asShop();
    const bool allowed = shop ? storeSide() : producerSide();
    QVariantList out;
    if (!allowed || order_.isEmpty())
        return out;
    const auto action = [&](const char *code, const char *label) {
        out << QVariantMap{{QStringLiteral("action"), QString::fromLatin1(code)},
                           {QStringLiteral("label"), s.t(QString::fromLatin1(label))}};
    };
    if (shop && status == QLatin1String("DRAFT"))
        action("submit", "submit");
    if (shop && status == QLatin1String("SHIPPED"))
        action("receive", "receive");
    if (!shop && status == QLatin1String("SUBMITTED"))
        action("confirm", "confirmOrder");
    if (!shop && status == QLatin1String("CONFIRMED"))
        action("ship", "ship");
    // Tested by exclusion, so either side can cancel at any status but these two, including one
    // this code does not know.
    if (status != QLatin1String("RECEIVED") && status != QLatin1String("CANCELLED"))
        action("cancel", "cancelOrder");
    return out;
}

QString OrderDetailController::cancelQuestion() const
{
    return strings().t(QStringLiteral("cancelOrder")) + QStringLiteral(": ")
           + order_.value(QStringLiteral("number")).toString() + QLatin1Char('?');
}

void OrderDetailController::act(const QString &action)
{
    QCoro::connect(actAsync(action), this, [](bool) {});
}

QCoro::Task<bool> OrderDetailController::actAsync(QString action)
{
    QPointer<OrderDetailController> self(this);
    QPointer<ApiClient> api = this->api();
    // Held weakly, because the service may be gone by the time the answer arrives.
    QPointer<SyncService> sync = this->sync();
    bool known = false;
    // The action becomes part of the request path, so it must be one that actions() offers at this
    // moment. A code that no longer fits the order's status ends here without a request or a
    // message.
    for (const QVariant &a : actions())
        known = known || a.toMap().value(QStringLiteral("action")).toString() == action;
    if (!known || !api || busy_)
        co_return false;
    const qint64 id = order_.value(QStringLiteral("id")).toLongLong();
    busy_ = true;
    Q_EMIT busyChanged();
    std::exception_ptr failure;
    Json answer;
    try {
        answer = co_await api->post(QStringLiteral("/b2b/orders/%1/%2/").arg(id).arg(action));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    busy_ = false;
    Q_EMIT busyChanged();
    if (failure) {
        sayError(failure);
        co_return false;
    }
    // The message is built from the answer and not from order_, which still has the old status and
    // may have been replaced by open() during the wait.
    const QVariantMap updated = jsonToVariant(answer).toMap();
    const S s = strings();
    // A cancellation that succeeded is still announced in the "warn" tone.
    say(s.t(QStringLiteral("orderUpdated")) + QStringLiteral(": ") + updated.value(QStringLiteral("number")).toString()
            + QStringLiteral(" → ") + s.status(updated.value(QStringLiteral("status")).toString()),
        action == QLatin1String("cancel") ? QStringLiteral("warn") : QStringLiteral("ok"));
    // The received goods reach the till only through the local copy.
    if (action == QLatin1String("receive") && sync)
        sync->requestFullPull();
    Q_EMIT changed(updated);
    co_return true;
}
