/*
 * Drives the sync service end to end against the reference server: a client signs in, operations
 * are written or queued into its outbox, runs push and pull, and the tests check the outbox rows,
 * local tables and service counters left behind. Each test builds its own SyncClient, so
 * preferences and database are its own, while the one server is shared and keeps what earlier
 * tests sent. initTestCase has to come first, since it starts that server and picks the product
 * the sale tests sell. Tests that stop the server start it again before they end, because later
 * slots need it. Stock checks therefore compare with a quantity read in the same test, not with a
 * fixed figure.
 */
#include "core/storage/PrefKeys.h"
#include "SyncClient.h"
#include "support/MemorySecureStore.h"
#include "support/ReferenceServer.h"
#include "core/storage/PrefKeys.h"

#include <QSignalSpy>

// The sync service against the reference server over loopback.
class TstSyncService : public QObject {
    Q_OBJECT

    ReferenceServer server_;
    // Stays 0 until initTestCase sets it. Qt Test runs that slot before the test functions and
    // runs none of them if it fails or skips, so no sale is built with 0.
    qint64 product_ = 0; // a product of the demo company, for sales

    // The server's quantity of `product` in the client's store, as the pull brought it.
    static double serverQty(SyncClient &c, qint64 product)
    {
        // This reads the local database, not the server: the figure is the server's only if a run
        // has pulled since the last sale. The store id is dereferenced, so the client must be
        // signed in with a store chosen. A product without a stock row gives a default-constructed
        // entry instead of a failure.
        const auto stocks = awaitTask(c.db->stockMap(*c.auth->storeId()));
        return stocks.value(product).qty;
    }

private Q_SLOTS:
    // Checks that the server is there at all, then uses a throwaway client to learn a product id
    // from the pulled stock.
    void initTestCase()
    {
        // Points QStandardPaths at its test locations, so that nothing here reads or writes the
        // files of the real user.
        QStandardPaths::setTestModeEnabled(true);
        if (!ReferenceServer::available())
            QSKIP("zarivo-server is not built");
        QVERIFY2(server_.start(), qPrintable(server_.error));

        SyncClient c(server_.base);
        c.signIn(QStringLiteral("kassir"), ReferenceServer::password);
        c.run();
        QVERIFY2(!c.sync->lastError(), qPrintable(c.sync->lastErrorText()));
        const auto stocks = awaitTask(c.db->stockMap(*c.auth->storeId()));
        // Must hold before the next line, as begin() of an empty map has no key to read. Which
        // product it is does not matter, only that the store has a stock row for it.
        QVERIFY(!stocks.isEmpty());
        product_ = stocks.begin().key();
    }

    void firstRunPullsTheCopyAndGoesOnline()
    {
        SyncClient c(server_.base);
        c.signIn(QStringLiteral("kassir"), ReferenceServer::password);
        // Taken before the run, as the lower bound for lastSync(): a value left from earlier could
        // not pass the check.
        const QDateTime before = QDateTime::currentDateTime();
        c.run();
        QVERIFY2(!c.sync->lastError(), qPrintable(c.sync->lastErrorText()));
        QVERIFY(c.sync->online());
        QVERIFY(c.sync->lastSync() >= before);
        // 226 products and 30 customers are what the server's demo data holds.
        // resyncAllRebuildsTheLocalCopy relies on the same 226, so both places change together if
        // that data does.
        QCOMPARE(awaitTask(c.db->products().select()).size(), size_t(226));
        QCOMPARE(awaitTask(c.db->customers().select()).size(), size_t(30));
        // The stored cursor is what lets the next run ask for changes instead of the full copy.
        QVERIFY(awaitTask(c.db->kvGet(SyncService::cursorKey)).has_value());
    }

    void manyPendingOperationsTakeOneBatchPerRun()
    {
        SyncClient c(server_.base);
        c.signIn(QStringLiteral("kassir"), ReferenceServer::password);
        const qint64 store = *c.auth->storeId();
        // Queue times run against the insertion order, so that only the order by time can pass.
        const qint64 base = QDateTime::currentMSecsSinceEpoch() - 100000;
        // Each entry is "time id". The times all have the same number of digits, so sorting the
        // entries as text sorts them by time.
        QStringList byAge;
        for (int i = 0; i < 250; ++i) {
            // Odd i gives base + i, even i gives base + 1000 - i. So i = 0 lands on 1000, 1 on 1,
            // 2 on 998, 3 on 3. The odd ones fill 1 to 249 and the even ones 752 to 1000, with no
            // time used twice. The 100 oldest are thus the odd i from 1 to 199, which are spread
            // over the first 200 insertions.
            const qint64 at = base + (i % 2 ? i : 1000 - i);
            byAge << QString::number(at) + u' ' + c.insertOp(QStringLiteral("expense.create"),
                                                              Payloads::expense(store, "Op " + std::to_string(i)), at);
        }
        byAge.sort();
        QStringList oldest;
        for (int i = 0; i < 100; ++i)
            oldest << byAge[i].section(u' ', 1);

        // A batch holds 100 operations and this run sends one, so 250 becomes 150, then 50, then 0
        // over the three runs.
        c.run();
        QStringList sent;
        for (const OutboxData &op : c.outbox(QStringLiteral("sent")))
            sent << op.clientOpId;
        // Both lists are sorted by id before they are compared: the check is about which
        // operations were chosen, not about their order inside the batch.
        sent.sort();
        oldest.sort();
        QCOMPARE(sent, oldest);
        QCOMPARE(c.sync->pendingCount(), qint64(150));

        c.run();
        QCOMPARE(c.sync->pendingCount(), qint64(50));
        c.run();
        QCOMPARE(c.sync->pendingCount(), qint64(0));
        QCOMPARE(c.outbox(QStringLiteral("sent")).size(), size_t(250));
        QCOMPARE(c.sync->failedCount(), qint64(0));
    }

    void appliedDuplicateAndRejected()
    {
        SyncClient c(server_.base);
        c.signIn(QStringLiteral("kassir"), ReferenceServer::password);
        const qint64 store = *c.auth->storeId();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // First round: a plain expense that the server applies, whose stored result serves as the
        // reference for the repeat below.
        const QString applied = c.insertOp(QStringLiteral("expense.create"), Payloads::expense(store), now);
        c.run();
        const OutboxData first = *c.op(applied);
        QCOMPARE(first.status, QStringLiteral("sent"));

        // The same operation once more, as after an answer that never arrived.
        OutboxCompanion again;
        // Only the status is put back to pending. The operation id stays the same, and that id is
        // how the server recognises the repeat.
        again.status = QStringLiteral("pending");
        awaitTask(c.db->outbox().update(again, Query::matching(R"("client_op_id" = ?)", {applied})));
        // This payload has a store but no title, amount or date, so the server refuses it. It is
        // queued one millisecond after the repeat and travels in the same batch, which shows that
        // a refusal does not hold back its neighbour.
        const QString rejected = c.insertOp(QStringLiteral("expense.create"), Json{{"store_id", store}}, now + 1);

        // Has to be announced before the run. The text after the id comes from the server, hence a
        // pattern and not a fixed message; Qt Test fails the test if no such message appears.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(u"^sync push error \\["_qs + rejected + u"\\]: .+"_qs));
        c.run();

        const OutboxData duplicate = *c.op(applied);
        QCOMPARE(duplicate.status, QStringLiteral("sent"));
        QCOMPARE(duplicate.error, QString());
        // The operation has been answered twice by now and 1 is still expected, so do not read
        // this field as a count of pushes for a sent operation.
        QCOMPARE(duplicate.attempts, qint64(1));
        QCOMPARE(duplicate.result, first.result); // the server answers a repeat with the first result

        const OutboxData error = *c.op(rejected);
        QCOMPARE(error.status, QStringLiteral("error"));
        QVERIFY(!error.error.isEmpty());
        QCOMPARE(error.attempts, qint64(1));
        QCOMPARE(c.sync->failedCount(), qint64(1));
        // A refused operation shows up as the last error of the run, although the push itself got
        // through.
        QCOMPARE(c.sync->lastErrorText(), error.error);

        // Never sent again.
        c.run();
        // The error status takes the operation out of later pushes. It stays in the outbox, and in
        // the failed count, until clearErrors() removes it.
        QCOMPARE(c.op(rejected)->status, QStringLiteral("error"));
        QCOMPARE(c.sync->failedCount(), qint64(1));

        awaitTask(c.sync->clearErrors());
        // Only the refused row is deleted; the sent one next to it has to survive.
        QVERIFY(!c.op(rejected));
        QCOMPARE(c.sync->failedCount(), qint64(0));
        QVERIFY(c.op(applied));
    }

    void serverReceiptNumberJoinsTheLocalReceipt()
    {
        SyncClient c(server_.base);
        c.signIn(QStringLiteral("kassir"), ReferenceServer::password);
        const qint64 store = *c.auth->storeId();
        // The server is shared by the tests, so the time in the number keeps this receipt apart
        // from other sales it has seen.
        const QString localNumber = u"T-"_qs + QString::number(QDateTime::currentMSecsSinceEpoch());
        LocalReceiptsCompanion receipt;
        receipt.localNumber = localNumber;
        receipt.data = QStringLiteral("{}");
        receipt.createdAt = QDateTime::currentMSecsSinceEpoch();
        // The empty braces mean no local stock changes; the receipt is stored together with the
        // queued sale and carries the same local number as the payload, which is the link that the
        // server's answer is joined by.
        const QString saleId = awaitTask(
            c.sync->queueSale(Payloads::sale(store, product_, localNumber.toStdString()), {}, receipt));
        // An operation without a receipt, to show that its answer neither creates a receipt nor
        // disturbs the one of the sale.
        const QString expenseId = awaitTask(c.sync->queueOp(QStringLiteral("expense.create"), Payloads::expense(store)));
        // Queueing may already have started a run, and syncNow() returns at once while one is in
        // progress. Waiting first makes sure that the run on the next line really takes place and
        // picks up what the earlier one missed.
        QVERIFY(c.settle());
        c.run();

        const OutboxData sale = *c.op(saleId);
        QCOMPARE(sale.status, QStringLiteral("sent"));
        const Json result = Json::parse(sale.result.toStdString());
        const QString number = QString::fromStdString(result["number"].get<std::string>());
        QVERIFY(!number.isEmpty());
        const auto row = awaitTask(c.db->localReceipts().selectOne(Query::matching(R"("local_number" = ?)", {localNumber})));
        QCOMPARE(row->serverNumber, number);
        QCOMPARE(c.op(expenseId)->status, QStringLiteral("sent"));
        // Still one receipt: the server's number was written into the existing row and no second
        // row was added.
        QCOMPARE(awaitTask(c.db->localReceipts().select()).size(), size_t(1));
    }

    void oldSentOperationsGoOnlyAfterAPushThatSent()
    {
        SyncClient c(server_.base);
        c.signIn(QStringLiteral("kassir"), ReferenceServer::password);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // One day in milliseconds, 86,400,000. The ages of 8 and 6 days lie on either side of the
        // limit for sent operations, while the failed one, at 9 days, is older than both.
        const qint64 day = 24LL * 3600 * 1000;
        const QString old = c.insertOp(QStringLiteral("expense.create"), Json::object(), now - 8 * day, u"sent"_qs);
        const QString recent = c.insertOp(QStringLiteral("expense.create"), Json::object(), now - 6 * day, u"sent"_qs);
        const QString failed = c.insertOp(QStringLiteral("expense.create"), Json::object(), now - 9 * day, u"error"_qs);

        c.run(); // nothing to send
        // With an empty queue the run sends nothing, and so the cleanup does not happen either.
        QVERIFY(c.op(old));

        // One real operation gives the push something to send, which is the condition for the
        // cleanup.
        awaitTask(c.sync->queueOp(QStringLiteral("expense.create"), Payloads::expense(*c.auth->storeId())));
        QVERIFY(c.settle());
        c.run();
        QVERIFY(!c.op(old));
        QVERIFY(c.op(recent));
        // Age alone does not remove a refused operation, even though this one is the oldest of the
        // three.
        QVERIFY(c.op(failed));
    }

    void syncNowDuringARunReturnsAtOnce()
    {
        SyncClient c(server_.base);
        c.signIn(QStringLiteral("kassir"), ReferenceServer::password);
        QSignalSpy finished(c.sync.get(), &SyncService::runFinished);
        // The task starts running as soon as it is called, up to its first wait, so busy() is
        // already true on the next line without a turn of the event loop.
        QCoro::Task<> first = c.sync->syncNow();
        QVERIFY(c.sync->busy());
        QCoro::Task<> second = c.sync->syncNow();
        // Ready at once means that the second call neither waits for the first run nor queues
        // another.
        QVERIFY(second.isReady());
        awaitTask(std::move(first));
        QVERIFY(!c.sync->busy());
        // Leaves time for a second run to show itself. Without the wait a late one would go
        // unnoticed and the count of 1 would prove little.
        QTest::qWait(100);
        QCOMPARE(finished.size(), 1);
    }

    void signedOutStoresButDoesNotSync()
    {
        SyncClient c(server_.base);
        QSignalSpy finished(c.sync.get(), &SyncService::runFinished);
        // Nobody has signed in, so there is no store to name and the payload carries a null store
        // id.
        const QString id = awaitTask(c.sync->queueOp(QStringLiteral("expense.create"), Payloads::expense(nullptr)));
        QCOMPARE(c.op(id)->status, QStringLiteral("pending"));
        QCOMPARE(c.sync->pendingCount(), qint64(1));
        c.run();
        // Even the forced warm-up, which ignores the hourly limit, does nothing while nobody is
        // signed in: no time is stored and the read cache stays empty.
        awaitTask(c.sync->warmCache(true));
        QTest::qWait(50);
        QCOMPARE(finished.size(), 0);
        QVERIFY(!c.sync->lastSyncTime());
        QVERIFY(!c.platform.prefs().contains(PrefKeys::warmAt));
        QCOMPARE(c.api->cache().size(), 0);

        // Sent under the sign-in that comes later.
        c.signIn(QStringLiteral("kassir"), ReferenceServer::password);
        // The operation queued before the sign-in goes out unchanged, null store id included, and
        // the server accepts it from the signed-in user.
        c.run();
        QCOMPARE(c.op(id)->status, QStringLiteral("sent"));
    }

    // A kiosk till: no keychain keeps the token past a restart, and the server is away when it starts.
    void kioskRestartSellsOfflineUntilASignIn()
    {
        // Imitates a restart of the program: only the cached user, stores, chosen store and device
        // fingerprint pass to the new client. The token is not copied. `keychain` decides whether
        // the new client's secure store claims to keep things, and it is set before init() so that
        // init() sees it.
        const auto restartOf = [](SyncClient &before, SyncClient &after, bool keychain) {
            for (const QString &key : {PrefKeys::me, PrefKeys::stores, PrefKeys::storeId, PrefKeys::deviceFp})
                after.platform.prefs().setValue(key, before.platform.prefs().value(key));
            dynamic_cast<MemorySecureStore *>(after.platform.plugins().secureStore())->keeps = keychain;
            awaitTask(after.auth->init());
        };
        SyncClient first(server_.base);
        first.signIn(QStringLiteral("kassir"), ReferenceServer::password);
        // Kept for the end of the test, where the sale must still bear this user and not the one
        // who sends it.
        const qint64 kassir = first.auth->userId();
        const qint64 store = *first.auth->storeId();

        // With a keychain, a cached user without a token still means a sign-in.
        SyncClient withKeychain(server_.base);
        restartOf(first, withKeychain, true);
        // Same cached user, but a store that keeps its contents: a lost token then means signed
        // out, with no offline session.
        QVERIFY(!withKeychain.auth->signedIn());
        QVERIFY(!withKeychain.auth->offlineSession());

        // Stopped before the restart, so init() has nothing but the cached values to go by.
        server_.stop();
        SyncClient c(server_.base);
        restartOf(first, c, false);
        QVERIFY(c.auth->signedIn());
        QVERIFY(c.auth->offlineSession());
        // The two states differ on purpose: signedIn() lets the till sell, canSend() stays false
        // until there is a token to send with.
        QVERIFY(!c.auth->canSend());
        QCOMPARE(c.auth->userId(), kassir);
        QCOMPARE(*c.auth->storeId(), store);

        const QString id =
            awaitTask(c.sync->queueOp(QStringLiteral("sale.create"), Payloads::sale(store, product_, "KIOSK-1")));
        // The run that queueing may start has to end first, or the explicit run below would return
        // without doing anything.
        QVERIFY(c.settle());
        c.run();
        QVERIFY(!c.sync->online());
        QCOMPARE(c.op(id)->status, QStringLiteral("pending"));

        QVERIFY2(server_.start(), qPrintable(server_.error));
        // On a busy machine the first probe may still time out: the next run sees the server.
        QTRY_VERIFY_WITH_TIMEOUT((c.run(), c.sync->online()), 30000);
        // Being online is not enough. The server answers now, yet without a token the queue is
        // held back and not marked as failed.
        QCOMPARE(c.op(id)->status, QStringLiteral("pending"));
        // A refusal for want of a token signs nobody out of the offline session.
        QVERIFY_THROWS_EXCEPTION(ApiException, awaitTask(c.api->get(QStringLiteral("/auth/me/"), {}, ApiClient::Caching::Bypass)));
        // Gives a reaction to the refusal that goes through the event loop time to happen before
        // the session is checked.
        QTest::qWait(20);
        QVERIFY(c.auth->offlineSession());

        // Another company's account may not send this till's queue.
        QVERIFY_THROWS_EXCEPTION(ApiException, awaitTask(c.auth->login(QStringLiteral("producer"), ReferenceServer::password)));
        QVERIFY(c.auth->offlineSession());
        // The refused login must leave no token behind, or the next run would send the queue under
        // the wrong company.
        QVERIFY(!c.api->token());
        QCOMPARE(c.op(id)->status, QStringLiteral("pending"));

        // The manager signs in; the sale goes out as the cashier who rang it up.
        awaitTask(c.auth->login(QStringLiteral("manager"), ReferenceServer::password));
        QVERIFY(!c.auth->offlineSession());
        QVERIFY(c.auth->canSend());
        c.run();
        QCOMPARE(c.op(id)->status, QStringLiteral("sent"));
        // Asked of the server itself, past the read cache. One result shows that the sale arrived
        // once, and its cashier is the user who was cached on the till when it was queued, not the
        // manager whose token sent it.
        ApiQuery byNumber;
        byNumber.append({QStringLiteral("number"), QStringLiteral("KIOSK-1")});
        const Json found = awaitTask(c.api->get(QStringLiteral("/receipts/"), byNumber, ApiClient::Caching::Bypass));
        QCOMPARE(found["results"].size(), size_t(1));
        QCOMPARE(found["results"][0]["cashier"].get<qint64>(), kassir);
    }

    void queueOpRefusesAPayloadThatIsNoObject()
    {
        SyncClient c(server_.base);
        // An array is valid JSON, but a payload has to be an object. The exception must come
        // before the row is written, which the empty outbox confirms.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 awaitTask(c.sync->queueOp(QStringLiteral("expense.create"), Json::array())));
        QVERIFY(c.outbox().empty());
    }

    void resyncAllRebuildsTheLocalCopy()
    {
        SyncClient c(server_.base);
        c.signIn(QStringLiteral("kassir"), ReferenceServer::password);
        c.run();
        // clearAll() drops the cursor as well, so it is kept here and put back afterwards. The
        // result is a client that believes it is up to date while its tables are empty.
        const std::optional<QString> cursor = awaitTask(c.db->kvGet(SyncService::cursorKey));
        QVERIFY(cursor);
        awaitTask(c.db->clearAll());
        awaitTask(c.db->kvSet(SyncService::cursorKey, *cursor));
        c.run(); // from the cursor: nothing has changed
        // An ordinary run cannot repair that state, since it asks only for changes after the
        // cursor. That is why resyncAll() exists.
        QVERIFY(awaitTask(c.db->products().select()).empty());
        awaitTask(c.sync->resyncAll());
        QCOMPARE(awaitTask(c.db->products().select()).size(), size_t(226));
    }

    void startRunsCountsAndWarmsUp()
    {
        SyncClient c(server_.base);
        c.signIn(QStringLiteral("manager"), ReferenceServer::password);
        // Written straight to the table, past the service, so the count of 1 after start() can
        // only come from reading the database.
        c.insertOp(QStringLiteral("expense.create"), Payloads::expense(*c.auth->storeId()),
                   QDateTime::currentMSecsSinceEpoch());
        QSignalSpy finished(c.sync.get(), &SyncService::runFinished);
        awaitTask(c.sync->start());
        // start() returns before its run is over: the operation is counted but not yet sent, and
        // the run is awaited through its signal.
        QCOMPARE(c.sync->pendingCount(), qint64(1));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
        QCOMPARE(c.sync->pendingCount(), qint64(0));
        // Again: one more run.
        awaitTask(c.sync->start());
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 20000);
        // The time is stored when the warm-up has gone through, so the cached pages can be checked
        // after it.
        QTRY_VERIFY_WITH_TIMEOUT(c.platform.prefs().contains(PrefKeys::warmAt), 30000);
        QVERIFY(c.api->cache().contains(u"/products/?page=1"_qs));
        QVERIFY(c.api->cache().contains(u"/employees/?page=1"_qs));
        QVERIFY(c.settle());
    }

    void connectivityLossAndReturn()
    {
        SyncClient c(server_.base);
        c.signIn(QStringLiteral("kassir"), ReferenceServer::password);
        awaitTask(c.sync->start());
        QVERIFY(c.settle());
        // The spies are attached after the first run has settled, so they see only what the change
        // of connectivity causes.
        QSignalSpy changed(c.sync.get(), &SyncService::changed);
        QSignalSpy finished(c.sync.get(), &SyncService::runFinished);

        c.connectivity.set(false);
        QVERIFY(!c.sync->online());
        QVERIFY(!c.sync->busy());
        QVERIFY(changed.size() >= 1);

        // The warm-up of start() happened moments ago and would hold back another for an hour.
        // Removing its time makes the return of the connection warm up again.
        c.platform.prefs().remove(PrefKeys::warmAt);
        c.connectivity.set(true);
        QVERIFY(c.sync->online());
        // Checked without a wait in between: the run and the warm-up begin inside set(true).
        QVERIFY(c.sync->busy());
        QVERIFY(c.sync->warming());
        QVERIFY(finished.wait(20000));
        QVERIFY(c.settle());
        QVERIFY(c.platform.prefs().contains(PrefKeys::warmAt));

        // Online again while online: no run.
        c.connectivity.set(true);
        // Only the change from offline to online starts a run; a repeated report must not.
        QVERIFY(!c.sync->busy());
    }

    void warmCacheOncePerHourUnlessForced()
    {
        SyncClient c(server_.base);
        c.signIn(QStringLiteral("kassir"), ReferenceServer::password);
        const QString key = u"/products/?page=1"_qs;
        awaitTask(c.sync->warmCache());
        const qint64 warmedAt = c.platform.prefs().value(PrefKeys::warmAt).toLongLong();
        QVERIFY(warmedAt > 0);
        // The time of the cached answer shows whether the page was fetched again. The waits of 20
        // ms make sure that a second fetch would get a later time.
        const QDateTime stored = c.api->cache().find(key)->storedAt;
        QTest::qWait(20);

        awaitTask(c.sync->warmCache());
        QCOMPARE(c.platform.prefs().value(PrefKeys::warmAt).toLongLong(), warmedAt);
        // The second call is within the hour: neither the stored time nor the cached page may
        // move.
        QCOMPARE(c.api->cache().find(key)->storedAt, stored);

        awaitTask(c.sync->warmCache(true));
        QVERIFY(c.platform.prefs().value(PrefKeys::warmAt).toLongLong() > warmedAt);
        QVERIFY(c.api->cache().find(key)->storedAt > stored);

        // An hour later it runs again by itself.
        c.platform.prefs().setValue(PrefKeys::warmAt, QDateTime::currentMSecsSinceEpoch() - SyncService::warmEveryMs - 1);
        // Taken after the forced warm-up, so that a later time can come only from the call below.
        const QDateTime forced = c.api->cache().find(key)->storedAt;
        QTest::qWait(20);
        awaitTask(c.sync->warmCache());
        QVERIFY(c.api->cache().find(key)->storedAt > forced);
    }

    // The server goes away in the middle of a push and comes back: every sale reaches it once.
    void serverStoppedDuringAPush()
    {
        SyncClient c(server_.base);
        c.signIn(QStringLiteral("kassir"), ReferenceServer::password);
        // Pulls the stock first, so that `before` is the server's figure at this point.
        c.run();
        const qint64 store = *c.auth->storeId();
        const double before = serverQty(c, product_);

        // Fewer than the batch size of 100, so all 60 sales travel in a single push.
        const int sales = 60;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (int i = 0; i < sales; ++i)
            c.insertOp(QStringLiteral("sale.create"), Payloads::sale(store, product_, "S-" + std::to_string(i)), now + i);
        // Started but not awaited, so that the server can be stopped while the run is under way.
        // How far it has got after 30 ms depends on the machine; the checks below hold whether
        // none, some or all of the sales were applied.
        QCoro::Task<> running = c.sync->syncNow();
        QTest::qWait(30);
        server_.stop();
        awaitTask(std::move(running));
        QVERIFY(c.settle());
        // Whatever the server managed, nothing is lost here.
        QCOMPARE(c.outbox().size(), size_t(sales));
        // A broken connection is no refusal, so no sale may end up with the error status.
        QCOMPARE(c.sync->failedCount(), qint64(0));

        QVERIFY2(server_.start(), qPrintable(server_.error));
        c.run();
        c.run();
        QVERIFY2(!c.sync->lastError(), qPrintable(c.sync->lastErrorText()));
        QCOMPARE(c.outbox(QStringLiteral("sent")).size(), size_t(sales));
        // Each sale takes one piece, so a quantity of 500 must end at 440. A sale applied twice
        // would push it lower, a lost one would leave it higher.
        QCOMPARE(serverQty(c, product_), before - sales);
    }

    // Queued while the server is down, it arrives once when the server is back.
    void operationQueuedOfflineArrivesOnce()
    {
        SyncClient c(server_.base);
        c.signIn(QStringLiteral("kassir"), ReferenceServer::password);
        awaitTask(c.sync->start());
        QVERIFY(c.settle());
        const qint64 store = *c.auth->storeId();
        const double before = serverQty(c, product_);

        // The client has settled before the server stops, so the failure meets the queued sale and
        // not the first run.
        server_.stop();
        const QString id = awaitTask(c.sync->queueOp(QStringLiteral("sale.create"), Payloads::sale(store, product_, "OFF-1")));
        QVERIFY(c.settle());
        c.run();
        QVERIFY(!c.sync->online());
        QCOMPARE(c.sync->lastErrorText(), ApiException::networkMarker);
        QCOMPARE(c.op(id)->status, QStringLiteral("pending"));
        // A push that got no answer does not count as an attempt.
        QCOMPARE(c.op(id)->attempts, qint64(0));

        QVERIFY2(server_.start(), qPrintable(server_.error));
        // Goes offline first because a report of online while already online starts no run.
        c.connectivity.set(false);
        c.connectivity.set(true); // the connection is back: a run starts at once
        QVERIFY(c.settle());
        QVERIFY(c.sync->online());
        QCOMPARE(c.op(id)->status, QStringLiteral("sent"));
        c.run();
        // The second run pulls the stock after the sale has been applied; exactly one piece less
        // shows that it arrived once.
        QCOMPARE(serverQty(c, product_), before - 1);
    }
};

// Runs the slots under a QCoreApplication: sockets, timers and coroutines need its event loop, but
// no display is required. The moc include below belongs to a class with Q_OBJECT declared in a
// source file.
QTEST_GUILESS_MAIN(TstSyncService)
#include "tst_syncservice.moc"
