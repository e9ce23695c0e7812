/*
 * Tests a cache of JSON answers, both in memory and in its file: eviction, the size limit,
 * copying, delayed writes, damaged files and the move out of the preferences. `CacheFile` gives a
 * test its own temporary folder and a view of the file that does not go through the cache. Writes
 * may still be under way when they are counted, so a test destroys the cache or calls
 * `waitForWrites` before it reads the file.
 */
#include "core/api/ApiCache.h"
#include "core/storage/PrefKeys.h"
#include "support/TestPlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Json = ApiCache::Json;

// JSON compared as its text, which also shows in a failure message.
static QString js(const Json &j)
{
    return QString::fromStdString(j.dump());
}

// The cache's own file in a fresh folder.
struct CacheFile {
    QTemporaryDir dir;
    // Built from `dir`, so it must stay declared after it. The "cache" folder is only named here,
    // not created; the cache under test has to make it.
    QString path = dir.filePath(QStringLiteral("cache/api-cache.json"));

    [[nodiscard]] Json stored() const
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return Json();
        // The last argument turns exceptions off: damaged text gives a discarded value, which then
        // fails the comparison in the test.
        return Json::parse(f.readAll().toStdString(), nullptr, false);
    }
    void write(const QByteArray &bytes) const
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

class TstApiCache : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The loop fills the cache to its limit. Storing "/k/0/" again adds no entry but makes it the
    // youngest, so the one new key pushes out "/k/1/".
    void the201stAnswerEvictsTheOldest()
    {
        ApiCache cache;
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
        // 199999 letters and two quotes are 200001 characters, one more than the 200000 of the row
        // above.
        QTest::newRow("one character over") << QStringLiteral("a") << 199999 << false;
        // Two UTF-8 bytes each, but one character: counted by characters, not bytes.
        QTest::newRow("cyrillic within the limit") << QStringLiteral("ў") << 199998 << true;
        // This character takes two UTF-16 units, so 100000 of them and the quotes count as 200002.
        QTest::newRow("emoji count twice") << QStringLiteral("😀") << 100000 << false;
    }

    void sizeLimitCountsCharacters()
    {
        QFETCH(QString, fill);
        QFETCH(int, count);
        QFETCH(bool, kept);
        ApiCache cache;
        // A small answer goes in first, to show that an oversized one is refused without removing
        // what the key already held.
        cache.store(QStringLiteral("/big/"), Json("older"));
        cache.store(QStringLiteral("/big/"), Json(fill.repeated(count).toStdString()));
        const Json expected = kept ? Json(fill.repeated(count).toStdString()) : Json("older");
        QCOMPARE(js(cache.find(QStringLiteral("/big/"))->body), js(expected));
    }

    void servesDeepCopies()
    {
        ApiCache cache;
        Json body = {{"items", {1, 2}}};
        cache.store(QStringLiteral("/x/"), body);
        // Changes the caller's value after storing and, below, the served value after reading;
        // neither may reach the entry inside the cache.
        body["items"].push_back(3);
        auto served = cache.find(QStringLiteral("/x/"))->body;
        served["items"].clear();
        QCOMPARE(js(cache.find(QStringLiteral("/x/"))->body), js((Json{{"items", {1, 2}}})));
    }

    void survivesRestart()
    {
        CacheFile file;
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        {
            ApiCache cache(file.path);
            // "b" stands before "a" on purpose: the exact text compared below shows that the order
            // of keys survives the file.
            cache.store(QStringLiteral("/a/"), Json{{"b", 1}, {"a", 2}});
            cache.store(QStringLiteral("/z/?store=3"), Json::array({"x"}));
        }
        // The first cache is gone by now, and its destructor has written the file that this one
        // loads.
        const ApiCache cache(file.path);
        QCOMPARE(cache.size(), 2);
        const auto entry = cache.find(QStringLiteral("/a/"));
        QVERIFY(entry);
        QCOMPARE(entry->body.dump(), std::string(R"({"b":1,"a":2})"));
        QVERIFY(entry->storedAt.toMSecsSinceEpoch() >= before);
        QVERIFY(entry->storedAt.toMSecsSinceEpoch() <= QDateTime::currentMSecsSinceEpoch());
        // The persisted form: key → {"t", "d"} in this order.
        const Json stored = file.stored();
        // In alphabetical order "d" would come first, so this tells insertion order from sorted
        // order.
        QCOMPARE(stored["/z/?store=3"].begin().key(), std::string("t"));
        QCOMPARE(js(stored["/z/?store=3"]["d"]), js(Json::array({"x"})));
    }

    void unreadableStoredCache_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("size");
        QTest::newRow("not JSON") << QByteArray("{nope") << 0;
        QTest::newRow("a list") << QByteArray("[1,2]") << 0;
        // The length is given because the data begins with a zero byte, where a plain C string
        // would end.
        QTest::newRow("binary") << QByteArray("\x00\xff\x01", 3) << 0;
        // Only "/a/" stays, since null is a valid body. "/b/" has no time, "/c/" has a text for
        // its time and "/d/" is not an object.
        QTest::newRow("broken entries are dropped")
            << QByteArray(R"({"/a/":{"t":1,"d":null},"/b/":{"d":1},"/c/":{"t":"x","d":1},"/d/":5})") << 1;
    }

    void unreadableStoredCache()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, size);
        CacheFile file;
        file.write(stored);
        ApiCache cache(file.path);
        QCOMPARE(cache.size(), size);
        // Still usable: storing works and evicts without tripping over anything.
        for (int i = 0; i <= ApiCache::maxEntries; ++i)
            cache.store(QStringLiteral("/n/%1/").arg(i), Json(i));
        // The loop stores one answer more than the limit, so eviction has to run, also over an
        // entry that came from the damaged file.
        QCOMPARE(cache.size(), ApiCache::maxEntries);
        cache.flush();
        cache.waitForWrites();
        QCOMPARE(int(file.stored().size()), ApiCache::maxEntries);
    }

    void aBurstIsWrittenOnce()
    {
        CacheFile file;
        ApiCache cache(file.path);
        cache.setPersistDelay(std::chrono::milliseconds(50));
        for (int i = 0; i < 20; ++i)
            cache.store(QStringLiteral("/page/?page=%1").arg(i), Json{{"i", i}});
        // All 20 answers wait for the same write: none has started yet, and one is noted as
        // pending.
        QCOMPARE(cache.writes(), 0);
        QVERIFY(cache.writePending());
        QTRY_COMPARE(cache.writes(), 1);
        QVERIFY(!cache.writePending());
        cache.waitForWrites();
        QCOMPARE(int(file.stored().size()), 20);
        // Nothing changed since: nothing more is written.
        QTest::qWait(100);
        QCOMPARE(cache.writes(), 1);
    }

    void pendingWriteIsFlushedOnDestruction()
    {
        CacheFile file;
        {
            ApiCache cache(file.path);
            // With an hour to wait, only the destructor can have written the file that is read
            // below.
            cache.setPersistDelay(std::chrono::hours(1));
            cache.store(QStringLiteral("/late/"), Json("x"));
            QVERIFY(!QFile::exists(file.path));
        }
        QCOMPARE(js(ApiCache(file.path).find(QStringLiteral("/late/"))->body), js(Json("x")));
    }

    void zeroDelayWritesEveryAnswer()
    {
        CacheFile file;
        ApiCache cache(file.path);
        cache.setPersistDelay(std::chrono::milliseconds(0));
        cache.store(QStringLiteral("/a/"), Json(1));
        cache.store(QStringLiteral("/b/"), Json(2));
        // Counted right after the two calls, with no event loop in between: a zero delay starts
        // the write inside `store`.
        QCOMPARE(cache.writes(), 2);
        cache.waitForWrites();
        QCOMPARE(int(file.stored().size()), 2);
    }

    // The cache of an earlier version lived inside the preferences, which every sale rewrote: it
    // moves to its own file once and the preferences are left with preferences only.
    void cacheInThePreferencesMovesToItsFile()
    {
        TestPlatform platform;
        CacheFile file;
        platform.prefs().setValue(PrefKeys::apiCache, QStringLiteral(R"({"/me/":{"t":5,"d":{"id":1}}})"));
        {
            ApiCache cache(file.path, &platform.prefs());
            QCOMPARE(js(cache.find(QStringLiteral("/me/"))->body), js(Json{{"id", 1}}));
        }
        // Checked once the cache is destroyed, when the move and the write of the new file are
        // both complete.
        QVERIFY(!platform.prefs().contains(PrefKeys::apiCache));
        QCOMPARE(js(file.stored()["/me/"]["d"]), js(Json{{"id", 1}}));
        // In memory only, nothing is moved nor written.
        platform.prefs().setValue(PrefKeys::apiCache, QStringLiteral(R"({"/me/":{"t":5,"d":2}})"));
        ApiCache memory({}, &platform.prefs());
        QCOMPARE(memory.size(), 0);
        // Without a file to move to, the old entry has to stay, or its answers would be lost.
        QVERIFY(platform.prefs().contains(PrefKeys::apiCache));
    }

    // A folder that cannot be written loses nothing in memory.
    void unwritableFolderKeepsTheCacheInMemory()
    {
        CacheFile file;
        file.write("{}");
        // A regular file stands where a folder is needed, so creating the path fails whatever
        // rights the user running the test has.
        const QString blocked = file.path + QStringLiteral("/below/api-cache.json"); // below a file
        ApiCache cache(blocked);
        cache.setPersistDelay(std::chrono::milliseconds(0));
        cache.store(QStringLiteral("/a/"), Json(1));
        cache.waitForWrites();
        QCOMPARE(js(cache.find(QStringLiteral("/a/"))->body), js(Json(1)));
        QVERIFY(!QFile::exists(blocked));
    }
};

// No window is needed, but the delayed writes need an application object with an event loop.
QTEST_GUILESS_MAIN(TstApiCache)
#include "tst_apicache.moc"
