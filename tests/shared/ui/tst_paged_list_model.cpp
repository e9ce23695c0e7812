/*
 * Drives PagedListModel and AsyncDataModel through an ApiClient and checks both what they hold and
 * which requests they send. init() builds a new platform, scripted server, client, model and model
 * tester for each case, and cleanup() takes them down again. A typical case sets the scripted
 * answer, then the api and the path, and waits for the signal that ends the load; the setters only
 * schedule it, so several in a row lead to one request. With ZARIVO_WITH_SERVER the list is also
 * compared with a reference server.
 */
#include "ScriptedPages.h"
#include "core/api/ApiClient.h"
#include "shared/ui/AsyncDataModel.h"
#include "shared/ui/PagedListModel.h"
#include "support/TestPlatform.h"

#ifdef ZARIVO_WITH_SERVER
#include "ServerFixture.h"
#endif

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

// Builds one page in the server's paged form. The count is 99 whatever the list holds, so a model
// that trusted it instead of next would fail the hasMore() checks. The text "more" is no address:
// the model only needs next to be other than null and counts the pages itself.
QByteArray page(QList<int> ids, bool next)
{
    QByteArray items;
    for (int id : ids)
        items += (items.isEmpty() ? "" : ",") + QByteArray("{\"id\":") + QByteArray::number(id) + "}";
    return "{\"count\":99,\"next\":" + QByteArray(next ? "\"more\"" : "null") + ",\"results\":[" + items + "]}";
}

// Reads through rowCount(), index() and data(), the way a view does, so the rows are checked in
// display order.
QList<int> ids(const PagedListModel &model)
{
    QList<int> out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.data(model.index(row), PagedListModel::ItemRole).toMap().value(QStringLiteral("id")).toInt();
    return out;
}

// Waits for the end of the load that is running or about to start.
bool waitLoaded(PagedListModel &model)
{
    // The spy sees only what is emitted from here on. That is enough because the answer arrives
    // through the event loop, which runs again inside wait(). A failed load emits the signal too,
    // so true does not mean success.
    QSignalSpy spy(&model, &PagedListModel::loaded);
    return spy.wait(5000);
}

} // namespace

// The paged list's logic against a scripted server (forced answers and failures) and against
// the reference server (real pages of a signed-in company).
class TstPagedListModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        platform_ = std::make_unique<TestPlatform>();
        pages_ = std::make_unique<ScriptedPages>();
        api_ = std::make_unique<ApiClient>(pages_->base(), platform_->prefs());
        model_ = std::make_unique<PagedListModel>();
        // Follows the model's signals through the whole case and fails it when rows are inserted,
        // removed or reset against the rules of item models.
        tester_ = std::make_unique<QAbstractItemModelTester>(model_.get(),
                                                              QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    // Goes from the users to what they use: the tester watches the model, the model calls the
    // client, and the client works with the platform's preferences. Resetting an empty pointer
    // does nothing, so a case may drop the server or the model early.
    void cleanup()
    {
        tester_.reset();
        model_.reset();
        api_.reset();
        pages_.reset();
        platform_.reset();
    }

    void plainListIsOnePageWithoutMore()
    {
        pages_->answer = [](const QByteArray &) { return ScriptedPages::Answer{200, "[{\"id\":1},{\"id\":2},{\"id\":3}]"}; };
        model_->setApi(api_.get());
        model_->setPath(QStringLiteral("/things/"));
        QVERIFY(waitLoaded(*model_));
        QCOMPARE(ids(*model_), QList<int>({1, 2, 3}));
        QVERIFY(!model_->hasMore());
        QVERIFY(!model_->loading());
        QVERIFY(model_->error().isEmpty());
        // A single target shows that setting the api and the path one after the other caused one
        // load, not two.
        QCOMPARE(pages_->targets, QList<QByteArray>({"/api/v1/things/?page=1"}));
    }

    void nextPagesAppendUntilNextIsNull()
    {
        // The page number in the request picks the answer: pages 1 and 2 announce more, page 3
        // ends the list.
        pages_->answer = [](const QByteArray &target) {
            const int n = ScriptedPages::param(target, QStringLiteral("page")).toInt();
            return ScriptedPages::Answer{200, n == 1 ? page({1, 2}, true) : n == 2 ? page({3, 4}, true) : page({5}, false)};
        };
        model_->setApi(api_.get());
        model_->setPath(QStringLiteral("/things/"));
        QVERIFY(waitLoaded(*model_));
        QCOMPARE(ids(*model_), QList<int>({1, 2}));
        QVERIFY(model_->hasMore());
        // page() is the page to ask for next, so it is 2 as soon as the first has arrived.
        QCOMPARE(model_->page(), 2);

        model_->loadMore();
        // A second call while the page is on its way asks for nothing.
        model_->loadMore();
        QVERIFY(waitLoaded(*model_));
        QCOMPARE(ids(*model_), QList<int>({1, 2, 3, 4}));
        model_->loadMore();
        QVERIFY(waitLoaded(*model_));
        QCOMPARE(ids(*model_), QList<int>({1, 2, 3, 4, 5}));
        QVERIFY(!model_->hasMore());
        // Three pages took three requests; the doubled loadMore() added none.
        QCOMPARE(pages_->targets.size(), 3);
    }

    void failureOnALaterPageKeepsItemsAndAsksAgain()
    {
        int failures = 1;
        pages_->answer = [&failures](const QByteArray &target) {
            const int n = ScriptedPages::param(target, QStringLiteral("page")).toInt();
            // The && leaves the counter alone for other pages. The first request for page 2 sees 1
            // and fails, the second sees 0 and gets the rows.
            if (n == 2 && failures-- > 0)
                return ScriptedPages::Answer{500, "{\"detail\":\"Ichki xato\"}"};
            return ScriptedPages::Answer{200, n == 1 ? page({1, 2}, true) : page({3}, false)};
        };
        model_->setApi(api_.get());
        model_->setPath(QStringLiteral("/things/"));
        QVERIFY(waitLoaded(*model_));

        model_->loadMore();
        QVERIFY(waitLoaded(*model_));
        QCOMPARE(model_->error(), QStringLiteral("Ichki xato"));
        QCOMPARE(ids(*model_), QList<int>({1, 2}));
        // A failed page neither ends the list nor moves page() on, so a plain loadMore() is the
        // retry and no page is skipped.
        QVERIFY(model_->hasMore());
        QCOMPARE(model_->page(), 2);
        QVERIFY(!model_->loading());

        model_->loadMore();
        QVERIFY(waitLoaded(*model_));
        QVERIFY(model_->error().isEmpty());
        QCOMPARE(ids(*model_), QList<int>({1, 2, 3}));
        QVERIFY(!model_->hasMore());
        QCOMPARE(pages_->targets,
                 QList<QByteArray>({"/api/v1/things/?page=1", "/api/v1/things/?page=2", "/api/v1/things/?page=2"}));
    }

    void unreachableServerIsDescribedInTheListsLanguage()
    {
        // Nothing listens on the port of a closed server.
        const QString base = pages_->base();
        // The address was copied beforehand, since it cannot be asked for once the server object
        // is gone.
        pages_.reset();
        ApiClient api(base, platform_->prefs());
        model_->setLang(QStringLiteral("ru"));
        model_->setApi(&api);
        model_->setPath(QStringLiteral("/things/"));
        QVERIFY(waitLoaded(*model_));
        QCOMPARE(model_->error(), QStringLiteral("Нет связи"));
        QCOMPARE(model_->count(), 0);
        model_->setLang(QStringLiteral("en"));
        // No new load is made: the failure already held is described again in the new language.
        QCOMPARE(model_->error(), QStringLiteral("Offline"));
        // The client is local while the model lives until cleanup(), so the model has to let go of
        // it before this function ends.
        model_->setApi(nullptr);
    }

    void newReloadKeyStartsAgainAtPageOne()
    {
        pages_->answer = [](const QByteArray &target) {
            const int n = ScriptedPages::param(target, QStringLiteral("page")).toInt();
            const bool paid = ScriptedPages::param(target, QStringLiteral("status")) == QLatin1String("paid");
            // The ids tell the answers apart: 10 and 11 come from page 1, 20 and 21 from page 2,
            // and 101 from the first page of the paid filter.
            return ScriptedPages::Answer{200, paid ? page({100 + n}, true) : page({n * 10, n * 10 + 1}, true)};
        };
        model_->setApi(api_.get());
        model_->setPath(QStringLiteral("/things/"));
        model_->setReloadKey(0);
        QVERIFY(waitLoaded(*model_));
        model_->loadMore();
        QVERIFY(waitLoaded(*model_));
        QCOMPARE(ids(*model_), QList<int>({10, 11, 20, 21}));

        // Attached after the first pages are in, so it counts only what the new key causes.
        QSignalSpy reset(model_.get(), &QAbstractItemModel::modelReset);
        model_->setQuery({{QStringLiteral("status"), QStringLiteral("paid")}});
        // The filter alone changes nothing until the key says so.
        QTest::qWait(50);
        QCOMPARE(model_->count(), 4);
        model_->setReloadKey(1);
        QVERIFY(waitLoaded(*model_));
        // The old rows leave in one reset, so a view is told once and not row by row.
        QCOMPARE(reset.size(), 1);
        QCOMPARE(ids(*model_), QList<int>({101}));
        QCOMPARE(pages_->targets.last(), QByteArray("/api/v1/things/?page=1&status=paid"));
        // The same key again is no change.
        model_->setReloadKey(1);
        QTest::qWait(50);
        // Two plain pages and one paid page; neither the changed query nor the repeated key sent a
        // request.
        QCOMPARE(pages_->targets.size(), 3);
    }

    void reloadDropsThePageOnItsWay()
    {
        pages_->answer = [](const QByteArray &target) {
            const bool slow = ScriptedPages::param(target, QStringLiteral("q")) == QLatin1String("old");
            // The third value holds the answer back: the old query waits 300 ms, the new one is
            // answered at once, so the answers arrive in the opposite order of the requests.
            return ScriptedPages::Answer{200, slow ? page({1}, true) : page({2}, false), slow ? 300 : 0};
        };
        model_->setApi(api_.get());
        model_->setPath(QStringLiteral("/things/"));
        model_->setQuery({{QStringLiteral("q"), QStringLiteral("old")}});
        // The first request has to be under way before the query changes; otherwise both changes
        // would fall into one load and nothing would be dropped.
        QTRY_VERIFY(model_->loading());
        model_->setQuery({{QStringLiteral("q"), QStringLiteral("new")}});
        model_->setReloadKey(QStringLiteral("new"));
        QVERIFY(waitLoaded(*model_));
        QCOMPARE(ids(*model_), QList<int>({2}));
        // Outlasts the delay of the old answer. If it were still accepted, id 1 would appear and
        // hasMore() would turn true.
        QTest::qWait(400);
        QCOMPARE(ids(*model_), QList<int>({2}));
        QVERIFY(!model_->hasMore());
    }

    // Null, undefined and empty text mean that no filter is set and are left out. Zero, false and
    // a single blank are real values and must reach the server.
    void emptyFiltersAreNotSent_data()
    {
        QTest::addColumn<QVariantMap>("query");
        QTest::addColumn<QByteArray>("target");
        QTest::addRow("store none, date empty") << QVariantMap{{QStringLiteral("store"), QVariant::fromValue(nullptr)},
                                                               {QStringLiteral("date"), QString()}}
                                                << QByteArray("/api/v1/things/?page=1");
        QTest::addRow("undefined value") << QVariantMap{{QStringLiteral("q"), QVariant()}} << QByteArray("/api/v1/things/?page=1");
        // The names come out in alphabetical order, the order in which a QVariantMap keeps its
        // keys, so page stands between active and store.
        QTest::addRow("zero and false are values")
            << QVariantMap{{QStringLiteral("store"), 0}, {QStringLiteral("active"), false}}
            << QByteArray("/api/v1/things/?active=false&page=1&store=0");
        QTest::addRow("blank text is a value") << QVariantMap{{QStringLiteral("q"), QStringLiteral(" ")}}
                                               << QByteArray("/api/v1/things/?page=1&q=+");
        // The model alone decides on the page: the 7 from the filters gives way to 1.
        QTest::addRow("a page in the filters is replaced")
            << QVariantMap{{QStringLiteral("page"), 7}, {QStringLiteral("store"), 3}}
            << QByteArray("/api/v1/things/?page=1&store=3");
    }

    void emptyFiltersAreNotSent()
    {
        QFETCH(QVariantMap, query);
        QFETCH(QByteArray, target);
        pages_->answer = [](const QByteArray &) { return ScriptedPages::Answer{200, "[]"}; };
        model_->setApi(api_.get());
        model_->setPath(QStringLiteral("/things/"));
        model_->setQuery(query);
        QVERIFY(waitLoaded(*model_));
        QCOMPARE(pages_->targets, QList<QByteArray>({target}));
        QCOMPARE(model_->count(), 0);
        QVERIFY(!model_->hasMore());
    }

    // Valid JSON of an unexpected shape, sent with status 200, is taken as an empty last page and
    // not as an error.
    void answersWithoutItems_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addRow("object without results") << QByteArray("{\"detail\":\"x\"}");
        QTest::addRow("results not a list") << QByteArray("{\"results\":{\"id\":1},\"next\":null}");
        QTest::addRow("a bare number") << QByteArray("42");
    }

    void answersWithoutItems()
    {
        QFETCH(QByteArray, body);
        pages_->answer = [body](const QByteArray &) { return ScriptedPages::Answer{200, body}; };
        model_->setApi(api_.get());
        model_->setPath(QStringLiteral("/things/"));
        QVERIFY(waitLoaded(*model_));
        QCOMPARE(model_->count(), 0);
        QVERIFY(!model_->hasMore());
        QVERIFY(model_->error().isEmpty());
    }

    void modelGoneBeforeTheAnswer()
    {
        pages_->answer = [](const QByteArray &) { return ScriptedPages::Answer{200, page({1}, false), 100}; };
        model_->setApi(api_.get());
        model_->setPath(QStringLiteral("/things/"));
        QTRY_VERIFY(model_->loading());
        // The tester goes first because it is attached to the model that is destroyed next.
        tester_.reset();
        model_.reset();
        // Longer than the 100 ms the answer is held back, so it arrives when the model no longer
        // exists and must be ignored without touching it.
        QTest::qWait(250);
        QCOMPARE(pages_->targets.size(), 1);
        model_ = std::make_unique<PagedListModel>();
    }

    void asyncDataShowsFailureThenResultOnReload()
    {
        int calls = 0;
        pages_->answer = [&calls](const QByteArray &) {
            // The first request is refused with 401, and later ones get the report.
            return ++calls == 1 ? ScriptedPages::Answer{401, "{\"detail\":\"no\"}"}
                                : ScriptedPages::Answer{200, "{\"total\":\"12.50\",\"lines\":[1,2]}"};
        };
        AsyncDataModel data;
        QSignalSpy finished(&data, &AsyncDataModel::finished);
        data.setApi(api_.get());
        data.setPath(QStringLiteral("/reports/daily/"));
        data.setQuery({{QStringLiteral("store"), QVariant::fromValue(nullptr)}, {QStringLiteral("date"), QStringLiteral("2024-05-01")}});
        // The setters start the load from the event loop, so loading() may not be true yet and has
        // to be waited for.
        QTRY_VERIFY(data.loading());
        QVERIFY(finished.wait(5000));
        QCOMPARE(data.error(), QStringLiteral("Sessiya tugadi — qayta kiring"));
        QVERIFY(!data.ready());
        // The null store is left out as in the list, but no page number is added.
        QCOMPARE(pages_->targets.value(0), QByteArray("/api/v1/reports/daily/?date=2024-05-01"));

        data.reload();
        // Unlike the setters, reload() starts at once: loading() is true and the old error is gone
        // before the event loop runs again.
        QVERIFY(data.loading());
        QVERIFY(data.error().isEmpty());
        QVERIFY(finished.wait(5000));
        QVERIFY(data.ready());
        QCOMPARE(data.result().toMap().value(QStringLiteral("total")).toString(), QStringLiteral("12.50"));
        QCOMPARE(data.result().toMap().value(QStringLiteral("lines")).toList().size(), 2);
    }

    void asyncDataWithItsOwnLoader()
    {
        AsyncDataModel data;
        QSignalSpy finished(&data, &AsyncDataModel::finished);
        // The co_return after the throw is never reached, yet it makes the lambda a coroutine.
        // Without it the exception would leave the call itself instead of being stored in the
        // task.
        data.setLoader([]() -> QCoro::Task<QVariant> {
            throw std::runtime_error("disk full");
            co_return QVariant();
        });
        QVERIFY(finished.wait(5000));
        QCOMPARE(data.error(), QStringLiteral("disk full"));
        // A new loader starts a new load by itself, and its result replaces the failure. Captures
        // would live in the lambda object and not in the coroutine, so a loader that has some must
        // stay alive until its task ends.
        data.setLoader([]() -> QCoro::Task<QVariant> { co_return QVariant(7); });
        QVERIFY(finished.wait(5000));
        QCOMPARE(data.result().toInt(), 7);
        QVERIFY(data.ready());
    }

#ifdef ZARIVO_WITH_SERVER
    void referenceServerPages()
    {
        ServerFixture server;
        std::string why;
        QVERIFY2(server.start(why), why.c_str());
        const std::string token = server.token("owner");
        const Json all = server.all("/products/", token);
        // With five products or fewer the first page would be the whole list and the paging below
        // would go untested.
        QVERIFY2(all.size() > 5, "the demo company has more than one page of five products");

        ApiClient api(QStringLiteral("http://127.0.0.1:%1").arg(server.port()), platform_->prefs());
        api.setToken(QString::fromStdString(token));
        model_->setApi(&api);
        model_->setPath(QStringLiteral("/products/"));
        model_->setQuery({{QStringLiteral("page_size"), 5}, {QStringLiteral("store"), QVariant::fromValue(nullptr)}});
        QVERIFY(waitLoaded(*model_));
        QVERIFY2(model_->error().isEmpty(), qPrintable(model_->error()));
        QCOMPARE(model_->count(), 5);
        QVERIFY(model_->hasMore());
        int rounds = 0;
        // The limit of 100 rounds turns a hasMore() that never ends into a failed count instead of
        // a hanging test.
        while (model_->hasMore() && rounds++ < 100) {
            model_->loadMore();
            QVERIFY(waitLoaded(*model_));
            QVERIFY2(model_->error().isEmpty(), qPrintable(model_->error()));
        }
        QCOMPARE(model_->count(), static_cast<int>(all.size()));
        // Compares row by row, so pages in the wrong order or a row fetched twice would fail even
        // when the count is right.
        for (int row = 0; row < model_->count(); ++row)
            QCOMPARE(model_->get(row).toMap().value(QStringLiteral("id")).toLongLong(), all[row]["id"].get<qint64>());

        // Pages are read through the API client's cache: with the server gone the first page
        // still comes, marked offline.
        QCOMPARE(server.stop(), 0);
        model_->reload();
        QVERIFY(waitLoaded(*model_));
        // Five rows and not the whole list: reload() starts again at page one and drops the later
        // pages.
        QCOMPARE(model_->count(), 5);
        QVERIFY(api.offline());
        model_->setApi(nullptr);
    }

    // The client gets no token, so the server's refusal must show as the text for an ended
    // session, with the list left empty.
    void referenceServerRefusesWithoutToken()
    {
        ServerFixture server;
        std::string why;
        QVERIFY2(server.start(why), why.c_str());
        ApiClient api(QStringLiteral("http://127.0.0.1:%1").arg(server.port()), platform_->prefs());
        model_->setApi(&api);
        model_->setPath(QStringLiteral("/products/"));
        QVERIFY(waitLoaded(*model_));
        QCOMPARE(model_->error(), QStringLiteral("Sessiya tugadi — qayta kiring"));
        QCOMPARE(model_->count(), 0);
        model_->setApi(nullptr);
    }
#endif

private:
    // Declared so that each member comes after those it depends on. C++ destroys members in
    // reverse order, which matches the order in cleanup().
    std::unique_ptr<TestPlatform> platform_;
    std::unique_ptr<ScriptedPages> pages_;
    std::unique_ptr<ApiClient> api_;
    std::unique_ptr<PagedListModel> model_;
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

QTEST_MAIN(TstPagedListModel)
#include "tst_paged_list_model.moc"
