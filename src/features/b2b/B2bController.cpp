/*
 * Works out which tabs a company sees, which one is shown, and where a route parameter leads. The
 * ids from tabIds are the base: tabs() puts labels on them, and tab() checks the stored choice
 * against them on each read. A numeric parameter goes back to the caller, who can pass it to
 * openOrderById; other text becomes the chosen tab.
 */
#include "B2bController.h"

#include "shared/ui/JsonVariant.h"

B2bController::B2bController(QObject *parent)
    : B2bBase(parent)
{
    // The tabs, and so the shown one, follow the signed-in company.
    connect(this, &B2bBase::servicesChanged, this, &B2bController::tabChanged);
}

QStringList B2bController::tabIds() const
{
    if (producer())
        return {QStringLiteral("offers"), QStringLiteral("orders"), QStringLiteral("partners"), QStringLiteral("ledger")};
    return {QStringLiteral("marketplace"), QStringLiteral("orders"), QStringLiteral("partners"), QStringLiteral("ledger"),
            QStringLiteral("restock")};
}

QVariantList B2bController::tabs() const
{
    const S s = strings();
    const bool isProducer = producer();
    QVariantList out;
    for (const QString &id : tabIds()) {
        QString key = id;
        if (id == QLatin1String("offers"))
            key = QStringLiteral("myOffers");
        else if (id == QLatin1String("orders"))
            key = isProducer ? QStringLiteral("incomingOrders") : QStringLiteral("myOrders");
        out << QVariantMap{{QStringLiteral("value"), id}, {QStringLiteral("label"), s.t(key)}};
    }
    return out;
}

QString B2bController::tab() const
{
    const QStringList ids = tabIds();
    // tab_ stays as it was set, so a choice this company lacks is only hidden: "restock" reads as
    // "offers" for a producer and shows again for a shop.
    return ids.contains(tab_) ? tab_ : ids.first();
}

void B2bController::setTab(const QString &tab)
{
    if (tab_ == tab)
        return;
    tab_ = tab;
    Q_EMIT tabChanged();
}

qint64 B2bController::handleSub(const QString &sub)
{
    // The same parameter twice in a row counts once, so a repeated call does not undo a tab chosen
    // in between.
    if (sub.isEmpty() || sub == lastSub_)
        return 0;
    lastSub_ = sub;
    // "42" answers 42; "ledger" does not parse as a number and is chosen as a tab.
    bool number = false;
    const qint64 id = sub.toLongLong(&number);
    if (number)
        return id;
    setTab(sub);
    return 0;
}

void B2bController::openOrderById(qint64 id)
{
    QCoro::connect(openOrderByIdAsync(id), this, [](bool) {});
}

QCoro::Task<bool> B2bController::openOrderByIdAsync(qint64 id)
{
    QPointer<B2bController> self(this);
    QPointer<ApiClient> api = this->api();
    if (!api)
        co_return false;
    std::exception_ptr failure;
    Json answer;
    try {
        answer = co_await api->get(QStringLiteral("/b2b/orders/%1/").arg(id), {}, ApiClient::Caching::Bypass);
    } catch (...) {
        failure = std::current_exception();
    }
    // The controller may be gone after the wait, so this check comes before any use of members, on
    // failure too.
    if (!self)
        co_return false;
    if (failure) {
        sayError(failure);
        co_return false;
    }
    Q_EMIT orderOpened(jsonToVariant(answer).toMap());
    co_return true;
}
