/*
 * Copies a store record into editable fields and sends them to the server as a new store or a
 * change to an existing one. open() must run before each edit, since the record it keeps decides
 * between the two. After a successful save the auth provider reloads its stores, and then saved()
 * is emitted.
 */
#include "StoreEditorController.h"

#include "core/utils/JsonFields.h"

void StoreEditorController::open(const QVariantMap &store)
{
    store_ = store;
    name_ = store.value(QStringLiteral("name")).toString();
    address_ = store.value(QStringLiteral("address")).toString();
    phone_ = store.value(QStringLiteral("phone")).toString();
    const QVariant active = store.value(QStringLiteral("is_active"));
    // Only an explicit false makes the store inactive; a missing or non-boolean flag counts as
    // active.
    active_ = active.typeId() != QMetaType::Bool || active.toBool();
    Q_EMIT opened();
    Q_EMIT fieldsChanged();
}

void StoreEditorController::save() { QCoro::connect(saveAsync(), this, [](bool) {}); }

QCoro::Task<bool> StoreEditorController::saveAsync()
{
    QPointer<StoreEditorController> self(this);
    QPointer<ApiClient> client = api();
    QPointer<AuthProvider> who = auth();
    const S s = strings();
    if (name_.trimmed().isEmpty()) {
        say(s.t(QStringLiteral("required")), QStringLiteral("warn"));
        co_return false;
    }
    // busy_ turns away a second save while the first awaits its answer, so a double click cannot
    // create two stores.
    if (!client || busy_)
        co_return false;
    Json body;
    body["name"] = name_.trimmed().toStdString();
    body["address"] = address_.trimmed().toStdString();
    body["phone"] = phone_.trimmed().toStdString();
    const bool creating = isNew();
    if (!creating)
        body["is_active"] = active_;
    const qint64 id = store_.value(QStringLiteral("id")).toLongLong();
    busy_ = true;
    std::exception_ptr failure;
    Json answer;
    try {
        if (creating)
            answer = co_await client->postOnce(QStringLiteral("/stores/"), body, ApiClient::newIdempotencyKey());
        else
            answer = co_await client->patch(QStringLiteral("/stores/%1/").arg(id), body);
    } catch (...) {
        failure = std::current_exception();
    }
    // Tested before busy_ is touched, as the dialog may have been destroyed during the request.
    if (!self)
        co_return false;
    busy_ = false;
    if (failure) {
        sayError(failure);
        co_return false;
    }
    say(s.t(QStringLiteral("storeSaved")) + QStringLiteral(": ") + JsonFields::text(answer, "name"), QStringLiteral("ok"));
    // The store choices everywhere follow before the tab reloads.
    if (who) {
        // A failed reload is swallowed because the store itself is already saved.
        try {
            co_await who->loadStores();
        } catch (...) {
        }
    }
    if (!self)
        co_return true;
    Q_EMIT saved();
    co_return true;
}
