#include "core/api/ApiCache.h"
#include "core/storage/PrefKeys.h"
#include "support/TestPlatform.h"
#include "CountingPreferences.h"

#include <QSignalSpy>
#include <QTest>

using Json = ApiCache::Json;

// JSON compared as its text, which also shows in a failure message.
static QString js(const Json &j)
{
    return QString::fromStdString(j.dump());
}

class TstApiCache : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void the201stAnswerEvictsTheOldest()
    {
        TestPlatform platform;
        ApiCache cache(platform.prefs());
        for (int i = 0; i < ApiCache::maxEntries; ++i)
            cache.store(QStringLiteral("/k/%1/").arg(i), Json{{"i", i}});
        // A refreshed answer is young again, so the second one is now the oldest.
        cache.store(QStringLiteral("/k/0/"), Json{{"i", "again"}});
        cache.store(QStringLiteral("/k/new/"), Json{{"i", "new"}});

        QCOMPARE(cache.size(), ApiCache::maxEntries);
        QVERIFY(!cache.contains(QStringLiteral("/k/1/")));
        QVERIFY(cache.contains(QStringLiteral("/k/0/")));
        QVERIFY(cache.contains(QStringLiteral("/k/2/")));
        QVERIFY(cache.contains(QStringLiteral("/k/new/")));
        QCOMPARE(js(cache.find(QStringLiteral("/k/0/"))->body), js((Json{{"i", "again"}})));
    }

    void sizeLimitCountsCharacters_data()
    {
        QTest::addColumn<QString>("fill");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("kept");
        // The JSON text of a string is the string and its two quotes.
        QTest::newRow("exactly the limit") << QStringLiteral("a") << 199998 << true;
        QTest::newRow("one character over") << QStringLiteral("a") << 199999 << false;
        // Two UTF-8 bytes each, but one character: counted by characters, not bytes.
        QTest::newRow("cyrillic within the limit") << QStringLiteral("ў") << 199998 << true;
        QTest::newRow("emoji count twice") << QStringLiteral("😀") << 100000 << false;
    }

    void sizeLimitCountsCharacters()
    {
        QFETCH(QString, fill);
        QFETCH(int, count);
        QFETCH(bool, kept);
        TestPlatform platform;
        ApiCache cache(platform.prefs());
        cache.store(QStringLiteral("/big/"), Json("older"));
        cache.store(QStringLiteral("/big/"), Json(fill.repeated(count).toStdString()));
        const Json expected = kept ? Json(fill.repeated(count).toStdString()) : Json("older");
        QCOMPARE(js(cache.find(QStringLiteral("/big/"))->body), js(expected));
    }

    void servesDeepCopies()
    {
        TestPlatform platform;
        ApiCache cache(platform.prefs());
        Json body = {{"items", {1, 2}}};
        cache.store(QStringLiteral("/x/"), body);
        body["items"].push_back(3);
        auto served = cache.find(QStringLiteral("/x/"))->body;
        served["items"].clear();
        QCOMPARE(js(cache.find(QStringLiteral("/x/"))->body), js((Json{{"items", {1, 2}}})));
    }

    void survivesRestart()
    {
        TestPlatform platform;
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        {
            ApiCache cache(platform.prefs());
            cache.store(QStringLiteral("/a/"), Json{{"b", 1}, {"a", 2}});
            cache.store(QStringLiteral("/z/?store=3"), Json::array({"x"}));
        }
        platform.reset();
        const ApiCache cache(platform.prefs());
        QCOMPARE(cache.size(), 2);
        const auto entry = cache.find(QStringLiteral("/a/"));
        QVERIFY(entry);
        QCOMPARE(entry->body.dump(), std::string(R"({"b":1,"a":2})"));
        QVERIFY(entry->storedAt.toMSecsSinceEpoch() >= before);
        QVERIFY(entry->storedAt.toMSecsSinceEpoch() <= QDateTime::currentMSecsSinceEpoch());
        // The persisted form: key → {"t", "d"} in this order.
        const Json stored = Json::parse(platform.prefs().value(PrefKeys::apiCache).toString().toStdString());
        QCOMPARE(stored["/z/?store=3"].begin().key(), std::string("t"));
        QCOMPARE(js(stored["/z/?store=3"]["d"]), js(Json::array({"x"})));
    }

    void unreadableStoredCache_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("size");
        QTest::newRow("not JSON") << QVariant(QStringLiteral("{nope")) << 0;
        QTest::newRow("a list") << QVariant(QStringLiteral("[1,2]")) << 0;
        QTest::newRow("not a text") << QVariant(42) << 0;
        QTest::newRow("broken entries are dropped")
            << QVariant(QStringLiteral(R"({"/a/":{"t":1,"d":null},"/b/":{"d":1},"/c/":{"t":"x","d":1},"/d/":5})"))
            << 1;
    }

    void unreadableStoredCache()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, size);
        TestPlatform platform;
        platform.prefs().setValue(PrefKeys::apiCache, stored);
        ApiCache cache(platform.prefs());
        QCOMPARE(cache.size(), size);
        // Still usable: storing works and evicts without tripping over anything.
        for (int i = 0; i <= ApiCache::maxEntries; ++i)
            cache.store(QStringLiteral("/n/%1/").arg(i), Json(i));
        QCOMPARE(cache.size(), ApiCache::maxEntries);
    }

    void aBurstIsWrittenOnce()
    {
        TestPlatform platform;
        CountingPreferences prefs(platform.prefs());
        ApiCache cache(prefs);
        cache.setPersistDelay(std::chrono::milliseconds(50));
        for (int i = 0; i < 20; ++i)
            cache.store(QStringLiteral("/page/?page=%1").arg(i), Json{{"i", i}});
        QCOMPARE(prefs.writes, 0);
        QVERIFY(cache.writePending());
        QTRY_COMPARE(prefs.writes, 1);
        QVERIFY(!cache.writePending());
        const Json stored = Json::parse(prefs.value(PrefKeys::apiCache).toString().toStdString());
        QCOMPARE(int(stored.size()), 20);
        // Nothing changed since: nothing more is written.
        QTest::qWait(100);
        QCOMPARE(prefs.writes, 1);
    }

    void pendingWriteIsFlushedOnDestruction()
    {
        TestPlatform platform;
        {
            ApiCache cache(platform.prefs());
            cache.setPersistDelay(std::chrono::hours(1));
            cache.store(QStringLiteral("/late/"), Json("x"));
            QVERIFY(!platform.prefs().contains(PrefKeys::apiCache));
        }
        platform.reset();
        QCOMPARE(js(ApiCache(platform.prefs()).find(QStringLiteral("/late/"))->body), js(Json("x")));
    }

    void zeroDelayWritesEveryAnswer()
    {
        TestPlatform platform;
        CountingPreferences prefs(platform.prefs());
        ApiCache cache(prefs);
        cache.setPersistDelay(std::chrono::milliseconds(0));
        cache.store(QStringLiteral("/a/"), Json(1));
        cache.store(QStringLiteral("/b/"), Json(2));
        QCOMPARE(prefs.writes, 2);
    }
};

QTEST_GUILESS_MAIN(TstApiCache)
#include "tst_apicache.moc"
