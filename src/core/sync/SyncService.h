#pragma once

#include "core/db/LocalReceiptsCompanion.h"
#include "core/db/StockAdjustment.h"
#include "core/sync/WarmRequest.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

class ApiClient;
class AppDb;
class AuthProvider;
class Connectivity;
class PreferencesStore;
class QTimer;

// Keeps the till working offline: operations that must reach the server go into the outbox
// and are pushed in the order they were made; the server's products, stocks and customers are
// pulled page by page from a cursor into the local copy; the read cache is warmed for the
// back-office screens.
class SyncService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application root creates the one SyncService")

    // The server answered at the last attempt; screens choose between a direct request and the outbox.
    Q_PROPERTY(bool online READ online NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(qint64 pending READ pendingCount NOTIFY changed)
    Q_PROPERTY(qint64 errors READ failedCount NOTIFY changed)
    // End of the last successful run; invalid until there was one.
    Q_PROPERTY(QDateTime lastSync READ lastSync NOTIFY changed)
    // Empty when there is none.
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY changed)
    // A pull of many pages is going on: rows received so far of the rows it is known to bring.
    Q_PROPERTY(bool pulling READ pulling NOTIFY changed)
    Q_PROPERTY(qint64 pullReceived READ pullReceived NOTIFY changed)
    Q_PROPERTY(qint64 pullTotal READ pullTotal NOTIFY changed)

public:
    using Json = nlohmann::ordered_json;

    static constexpr std::chrono::milliseconds syncInterval{30000};
    static constexpr std::chrono::milliseconds warmDelay{4000};
    static constexpr qint64 warmEveryMs = 3600000;
    static constexpr qint64 keepSentMs = 7LL * 24 * 3600 * 1000;
    static constexpr int pushBatch = 100;
    static constexpr int pullLimit = 500;
    static constexpr int maxPullPages = 20;
    static inline const QString cursorKey = QStringLiteral("sync.cursor");

    // `connectivity` may be null: `online` then follows the runs alone.
    SyncService(ApiClient &api, AuthProvider &auth, AppDb &db, PreferencesStore &prefs, Connectivity *connectivity,
                QObject *parent = nullptr);

    // Starts the periodic run and the connectivity subscription (once), recounts, runs, and
    // warms the cache a little later. Called again on every sign-in change.
    QCoro::Task<> start();
    // Stores the operation and starts a run without waiting for it; returns its client_op_id
    // once the operation is on disk. Fails, storing nothing, unless `payload` is an object.
    QCoro::Task<QString> queueOp(QString type, Json payload);
    // A completed sale: its "sale.create" operation, the stock changes and the local receipt
    // in one transaction, then a run as after `queueOp`.
    QCoro::Task<QString> queueSale(Json payload, std::vector<StockAdjustment> stock, LocalReceiptsCompanion receipt);
    // One run: push, then pull. While the pull stops with more pages waiting, the run goes on at
    // once with another round (push first), until the feed is drained. Does nothing while a run
    // is going on or nobody is signed in. Never fails: the outcome is in `online`, `lastSync`
    // and `lastError`.
    QCoro::Task<> syncNow();
    // Whether the server answers, without a sign-in (offline session).
    QCoro::Task<> probe();
    // Follows the server after a change made there: the change feed carries every row such a
    // change touches, so a run from the stored cursor brings them; nothing is read again.
    QCoro::Task<> fullPull();
    // Forgets the cursor so that the pull starts from the beginning, and runs: for another store's
    // stocks, after the local copy was emptied, and when the user asks for a full synchronisation.
    QCoro::Task<> resyncAll();
    // Pre-loads the read cache, at most once an hour unless forced.
    QCoro::Task<> warmCache(bool force = false);
    // Deletes every rejected operation.
    QCoro::Task<> clearErrors();

    // For QML: the same, started without waiting.
    Q_INVOKABLE void requestSync();
    Q_INVOKABLE void requestFullPull();
    Q_INVOKABLE void requestResyncAll();
    Q_INVOKABLE void requestWarmCache(bool force = false);
    Q_INVOKABLE void requestClearErrors();

    // A random version-4 UUID without braces.
    [[nodiscard]] static QString newOpId();

    [[nodiscard]] bool online() const { return online_; }
    [[nodiscard]] bool busy() const { return busy_; }
    [[nodiscard]] bool warming() const { return warming_; }
    [[nodiscard]] qint64 pendingCount() const { return pendingCount_; }
    [[nodiscard]] qint64 failedCount() const { return failedCount_; }
    [[nodiscard]] const std::optional<QDateTime> &lastSyncTime() const { return lastSync_; }
    [[nodiscard]] QDateTime lastSync() const { return lastSync_.value_or(QDateTime()); }
    [[nodiscard]] const std::optional<QString> &lastError() const { return lastError_; }
    [[nodiscard]] bool pulling() const { return pullTotal_ > 0; }
    [[nodiscard]] qint64 pullReceived() const { return pullReceived_; }
    [[nodiscard]] qint64 pullTotal() const { return pullTotal_; }
    [[nodiscard]] QString lastErrorText() const { return lastError_.value_or(QString()); }
    // The store selected in the authentication service.
    [[nodiscard]] std::optional<qint64> storeId() const;

Q_SIGNALS:
    void changed();
    // At the end of every run, after the counts.
    void runFinished();

private:
    QCoro::Task<> _push();
    // Returns whether the feed had more pages when the round stopped.
    QCoro::Task<bool> _pull();
    QCoro::Task<Json> fetchPage(std::optional<QString> cursor, bool counting);
    QCoro::Task<> _refreshCounts();
    QCoro::Task<> warmWorker(std::shared_ptr<QList<WarmRequest>> queue);
    void onConnectivity(bool online);
    // Fire and forget; a failure of background work is already recorded or meant to be ignored.
    void launch(QCoro::Task<> task);
    // Queue times never go backwards within a run of the program, so that the push order stays
    // the order of queueing even when the clock is set back.
    [[nodiscard]] qint64 nextCreatedAt();
    QCoro::Task<> loadQueueTimeFloor();
    void afterQueued();
    // The signed-in user's server id, kept with each queued operation.
    [[nodiscard]] std::optional<qint64> queuingUser() const;

    ApiClient &api_;
    AuthProvider &auth_;
    AppDb &db_;
    PreferencesStore &prefs_;
    Connectivity *connectivity_;

    bool busy_ = false;
    bool online_ = true;
    std::optional<QDateTime> lastSync_;
    std::optional<QString> lastError_;
    qint64 pendingCount_ = 0;
    qint64 failedCount_ = 0;
    bool warming_ = false;
    QTimer *timer_ = nullptr;
    bool subscribed_ = false;
    // The last operation the current run's push rejected.
    std::optional<QString> rejected_;
    qint64 lastCreatedAt_ = 0;
    // Progress of a pull of many pages; zero when none is going on.
    qint64 pullReceived_ = 0;
    qint64 pullTotal_ = 0;
    bool queueTimeFloorLoaded_ = false;
};
