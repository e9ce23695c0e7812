/*
 * Loads the store list from the server, shapes it into rows for the tab and switches the working
 * store. The raw list is kept, and rows() derives the display values on each call, so language and
 * current store are up to date.
 */
#include "StoresTabController.h"

#include "shared/ui/ErrorText.h"
#include "shared/ui/JsonVariant.h"

void StoresTabController::load() { QCoro::connect(loadAsync(), this, [] {}); }

QCoro::Task<> StoresTabController::loadAsync()
{
    QPointer<StoresTabController> self(this);
    QPointer<ApiClient> client = api();
    // Numbers this load so that only the latest one may finish. If load 2 starts while load 1
    // waits, load 1 finds 1 != 2 and leaves without touching the list or the loading flag.
    const quint64 generation = ++generation_;
    loading_ = true;
    error_.clear();
    Q_EMIT stateChanged();
    std::exception_ptr failure;
    Json list;
    try {
        // Thrown so that a missing client takes the same error path as a failed request.
        if (!client)
            throw std::runtime_error("no server");
        list = co_await client->all(QStringLiteral("/stores/"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != generation_)
        co_return;
    loading_ = false;
    // A failed load keeps the previous stores next to the error text; loaded() is emitted either
    // way.
    if (failure)
        error_ = describeError(failure, strings());
    else
        stores_ = jsonToVariant(list).toList();
    Q_EMIT stateChanged();
    Q_EMIT loaded();
}

QVariantList StoresTabController::rows() const
{
    const S s = strings();
    const qint64 current = auth() ? auth()->storeIdOrZero() : 0;
    QVariantList out;
    for (const QVariant &v : stores_) {
        const QVariantMap m = v.toMap();
        const qint64 id = m.value(QStringLiteral("id")).toLongLong();
        const QVariant activeValue = m.value(QStringLiteral("is_active"));
        // A missing flag means active.
        const bool active = activeValue.typeId() != QMetaType::Bool || activeValue.toBool();
        QStringList parts;
        for (const char *key : {"address", "phone"})
            if (const QString t = m.value(QLatin1String(key)).toString(); !t.isEmpty())
                parts << t;
        // The state always closes the subtitle, while an empty address or phone is left out
        // together with its separator.
        parts << s.t(active ? QStringLiteral("active") : QStringLiteral("inactive"));
        out << QVariantMap{{QStringLiteral("id"), id},
                           {QStringLiteral("name"), m.value(QStringLiteral("name")).toString()},
                           {QStringLiteral("subtitle"), parts.join(QStringLiteral(" · "))},
                           {QStringLiteral("current"), id == current},
                           {QStringLiteral("active"), active},
                           {QStringLiteral("link"), displayUrl(m.value(QStringLiteral("display_token")).toString())},
                           {QStringLiteral("record"), m}};
    }
    return out;
}

void StoresTabController::choose(qint64 id)
{
    AuthProvider *a = auth();
    if (!a)
        return;
    // Searching rows() applies the same current and active flags that the list shows. The current
    // store, an inactive one or an unknown id is ignored without a toast.
    for (const QVariant &v : rows()) {
        const QVariantMap row = v.toMap();
        if (row.value(QStringLiteral("id")).toLongLong() != id)
            continue;
        if (row.value(QStringLiteral("current")).toBool() || !row.value(QStringLiteral("active")).toBool())
            return;
        try {
            a->setStore(id);
        } catch (...) {
            sayError(std::current_exception());
            return;
        }
        say(strings().t(QStringLiteral("store")) + QStringLiteral(": ") + row.value(QStringLiteral("name")).toString(),
            QStringLiteral("info"));
        // Reached only after the switch succeeded, so the pull is requested for the new store.
        if (SyncService *s = sync())
            s->requestFullPull();
        return;
    }
}
