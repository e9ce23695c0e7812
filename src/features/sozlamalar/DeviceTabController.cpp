/*
 * Builds the texts of the device tab and runs its longer actions one at a time. The sync, cache
 * reset, error clearing and update check share one path: `begin` takes the busy flag, the work is
 * awaited, a failure is caught into an exception pointer, and `end` reports it and frees the flag.
 * The services are held in guarded pointers, because they or the controller may be destroyed while
 * a coroutine is suspended. Signing out and installing an update bypass the busy flag.
 */
#include "DeviceTabController.h"

#include "core/platform/PlatformError.h"
#include "core/utils/Fmt.h"

#include <QCoroSignal>

// Services may not be set yet, so each value has a fallback: a dash, or for the printer the text
// for not connected. The list is rebuilt on each read, and so follows `changed`.
QVariantList DeviceTabController::rows() const
{
    const S s = strings();
    const auto row = [](const QString &label, const QString &value) {
        return QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
    };
    const QString dash = QStringLiteral("—");
    const QString store = auth() ? auth()->storeName() : QString();
    const QDateTime last = sync() ? sync()->lastSync() : QDateTime();
    const QString printerText = printer() && printer()->isConnected() ? printer()->name()
                                                                      : s.t(QStringLiteral("printerNotConnected"));
    // Current version with the platform in brackets: "1.2" on "linux" gives "1.2 (linux)".
    const QString version = update() ? update()->current() + QStringLiteral(" (") + update()->platform() + u')' : dash;
    return {row(s.t(QStringLiteral("store")), store.isEmpty() ? dash : store),
            row(s.t(QStringLiteral("lastSync")), last.isValid() ? Fmt::dateTime(last) : dash),
            row(s.t(QStringLiteral("printer")), printerText), row(s.t(QStringLiteral("version")), version),
            row(s.t(QStringLiteral("serverUrl")), settings() ? settings()->apiBase() : dash)};
}

QString DeviceTabController::updatePill() const
{
    const S s = strings();
    if (updateAvailable())
        return s.t(QStringLiteral("updateAvailable"), {{QStringLiteral("v"), update()->latest()}});
    return s.t(QStringLiteral("upToDate"));
}

QString DeviceTabController::clearLabel() const
{
    const S s = strings();
    return s.t(QStringLiteral("clear")) + QStringLiteral(" — ") + s.t(QStringLiteral("errorsCount"));
}

// With nothing pending the result is empty, which tells the caller to go ahead without asking.
// With 3 entries waiting and the key "logout" it reads: the outbox label, ": 3. ", the logout
// label and "?".
QString DeviceTabController::question(const QString &actionKey) const
{
    if (pending() <= 0)
        return {};
    const S s = strings();
    return s.t(QStringLiteral("outboxCount")) + QStringLiteral(": ") + QString::number(pending()) + QStringLiteral(". ")
           + s.t(actionKey) + u'?';
}

// A caller that gets false must return without calling `end`, since the flag belongs to the action
// already running. Test and set happen with no suspension between them, so two actions on the same
// thread cannot both pass.
bool DeviceTabController::begin()
{
    if (busy_)
        return false;
    busy_ = true;
    Q_EMIT changed();
    return true;
}

// A null `failure` means success; an empty `successKey` then finishes without a notice. The flag
// drops before `changed` goes out, so that bindings read the new state.
void DeviceTabController::end(const std::exception_ptr &failure, const QString &successKey)
{
    if (failure)
        sayError(failure);
    else if (!successKey.isEmpty())
        say(strings().t(successKey), QStringLiteral("ok"));
    busy_ = false;
    Q_EMIT changed();
}

// The coroutines catch their own failures and report through `end`, so the continuation has
// nothing to do.
void DeviceTabController::fullSync() { QCoro::connect(fullSyncAsync(), this, [] {}); }
void DeviceTabController::resetCache() { QCoro::connect(resetCacheAsync(), this, [] {}); }
void DeviceTabController::checkUpdate() { QCoro::connect(checkUpdateAsync(), this, [] {}); }
void DeviceTabController::clearErrors() { QCoro::connect(clearErrorsAsync(), this, [] {}); }

QCoro::Task<> DeviceTabController::fullSyncAsync()
{
    if (!begin())
        co_return;
    // After a `co_await` the controller may be gone, so the rest works on these locals and touches
    // members only through `self`.
    QPointer<DeviceTabController> self(this);
    QPointer<SyncService> s = sync();
    std::exception_ptr failure;
    try {
        // `s` is tested again before each step, as the service can disappear during the previous
        // wait.
        if (s)
            co_await s->syncNow();
        // From the start, so that whatever the cursor skipped comes back.
        if (s)
            co_await s->resyncAll();
        // The service can also leave a failure in `lastError` without throwing. Throwing it here
        // sends both kinds through the same catch, and skips the cache warming.
        if (s && s->lastError())
            throw PlatformError(*s->lastError());
        if (s)
            co_await s->warmCache(true);
    } catch (...) {
        // Kept as a pointer so that the error outlives the catch block and `end` can describe it.
        failure = std::current_exception();
    }
    if (self)
        self->end(failure, QStringLiteral("syncDone"));
}

QCoro::Task<> DeviceTabController::clearErrorsAsync()
{
    if (!begin())
        co_return;
    QPointer<DeviceTabController> self(this);
    QPointer<SyncService> s = sync();
    std::exception_ptr failure;
    try {
        if (s)
            co_await s->clearErrors();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        self->end(failure, QStringLiteral("clear"));
}

QCoro::Task<> DeviceTabController::resetCacheAsync()
{
    if (!begin())
        co_return;
    QPointer<DeviceTabController> self(this);
    QPointer<SyncService> s = sync();
    // Copied out of the member, because `db_` cannot be read once the controller is destroyed.
    QPointer<AppDb> db = db_;
    std::exception_ptr failure;
    try {
        // Checked before anything is emptied: without a sync service the tables could not be
        // filled again.
        if (!s || !db)
            throw PlatformError(QStringLiteral("no local database"));
        // A run that read the cursor before the reset would write it back over the empty tables.
        while (s && s->busy())
            co_await qCoro(s.data(), &SyncService::runFinished);
        // The outbox and the device's receipts stay: only what the server sends again goes.
        if (db)
            co_await db->clearAll();
        // Must follow the clearing, as it refills the tables just emptied.
        if (s)
            co_await s->fullPull();
        if (s && s->lastError())
            throw PlatformError(*s->lastError());
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        self->end(failure, QStringLiteral("cacheCleared"));
}

QCoro::Task<> DeviceTabController::checkUpdateAsync()
{
    // The notice only when nothing newer was known at the press.
    const bool knewNewer = updateAvailable();
    // `knewNewer` is read before this point because the check itself can change the answer.
    if (!begin())
        co_return;
    QPointer<DeviceTabController> self(this);
    QPointer<UpdateService> u = update();
    std::exception_ptr failure;
    try {
        if (u)
            co_await u->check(true);
        if (u && u->error())
            throw *u->error();
    } catch (...) {
        failure = std::current_exception();
    }
    // When a newer version was already known, the empty key suppresses the notice; a failure is
    // still told.
    if (self)
        self->end(failure, knewNewer ? QString() : QStringLiteral("upToDate"));
}

void DeviceTabController::installUpdate()
{
    if (update())
        update()->install();
}

// The sign-out runs detached and does not ask first; the view gets the question from
// `logoutQuestion`.
void DeviceTabController::logout()
{
    if (AuthProvider *a = auth())
        QCoro::connect(a->logout(true), this, [] {});
}
