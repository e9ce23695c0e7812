/*
 * Runs a selling till as a child process, kills it and checks the database it leaves behind, over
 * several rounds on the same files. The test seeds products and stock once; runChild then sells in
 * an endless loop and prints a sale's number after the sale has completed. After a kill the parent
 * opens the database itself and compares three records of the same sales: the outbox operations,
 * the local receipts and the stock quantities. The printed numbers accumulate over the rounds, so
 * a later round also checks the sales of the earlier ones.
 */
#include "CartFixture.h"
#include "support/KillAtRandom.h"

#include "core/utils/Fmt.h"
#include "host/plugins/HostPackageInfo.h"
#include "host/plugins/JsonPreferencesStore.h"
#include "support/MemorySecureStore.h"

#include <QSet>

#include <cstdio>

// A till process is killed with SIGKILL at random moments while it sells. Every sale must
// afterwards be there whole (operation, stock change and receipt) or not at all, every sale
// the till reported must be there, and no receipt number may ever come twice.
class TstCartCrash : public QObject {
    Q_OBJECT

public:
    static constexpr int rounds = 16;
    static constexpr int products = 4;
    static constexpr double initialQty = 100000;

    static KilledChild killChildAtRandom(const QStringList &arguments, int round)
    {
        // The leading :: is needed: without it the name would find this member instead of the free
        // function. Rounds 0, 4, 8 and 12 pass false, the others true.
        return ::killChildAtRandom(arguments, round % 4 != 0, 120);
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void salesAreWholeOrAbsentAndNumbersNeverRepeat()
    {
        QTemporaryDir dir;
        const QString dbPath = dir.filePath(QStringLiteral("zarivo.sqlite"));
        // The block closes the preferences and the database before the first child opens the same
        // files.
        const QString prefsPath = dir.filePath(QStringLiteral("preferences.json"));
        {
            JsonPreferencesStore prefs(prefsPath);
            prefs.setValue(PrefKeys::me, QString::fromStdString(CartFixture::userJson().dump()));
            AppDb db(dbPath);
            Json list = Json::array();
            Json stocks = Json::array();
            for (int p = 1; p <= products; ++p) {
                list.push_back(CartFixture::product(p, "Mahsulot " + std::to_string(p), std::to_string(p), 1000.0 * p));
                stocks.push_back(CartFixture::stock(p, initialQty, 500));
            }
            awaitTask(db.upsertProducts(list));
            awaitTask(db.upsertStocks(stocks));
        }

        QSet<QString> reported;
        for (int round = 0; round < rounds; ++round) {
            const KilledChild child =
                killChildAtRandom({QStringLiteral("--child"), dbPath, prefsPath, QString::number(round)}, round);
            // A child that ended in another way, say by an error of its own, fails the test.
            QVERIFY2(child.end.killed, qPrintable(child.end.describe()));
            for (const QString &number : child.lines)
                reported.insert(number);

            AppDb db(dbPath);
            QCOMPARE(awaitTask(db.integrityCheck()), QStringLiteral("ok"));
            QStringList queued;
            // Indexed by product id, so there are 5 entries and entry 0 stays unused.
            std::vector<double> expected(products + 1, initialQty);
            // Nothing is pushed, so the outbox holds the sales of all rounds and the expected
            // stock is computed afresh from the initial quantity. Sales of 1 and 0.5 of a product
            // leave 100000 - 1.5 = 99998.5.
            for (const OutboxData &op : awaitTask(db.outbox().select())) {
                const Json payload = Json::parse(op.payload.toStdString());
                queued << QString::fromStdString(payload["local_number"]);
                for (const Json &line : payload["lines"])
                    expected[size_t(line["product_id"].get<qint64>())] -= std::stod(line["qty"].get<std::string>());
            }
            // The set drops duplicates, so a repeated number makes it smaller than the list.
            const QSet<QString> distinct(queued.cbegin(), queued.cend());
            QCOMPARE(distinct.size(), queued.size());
            QSet<QString> receipts;
            for (const LocalReceipt &r : awaitTask(db.localReceipts().select()))
                receipts.insert(r.localNumber);
            // Equality works both ways: an operation without a receipt fails, and so does a
            // receipt without an operation.
            QCOMPARE(receipts, distinct);
            const QHash<qint64, Stock> stock = awaitTask(db.stockMap(CartFixture::store));
            for (int p = 1; p <= products; ++p)
                QCOMPARE(stock.value(p).qty, expected[size_t(p)]);
            // Only this direction is checked: a child may be killed after storing a sale but
            // before printing its number.
            for (const QString &number : std::as_const(reported))
                QVERIFY2(distinct.contains(number), qPrintable(QStringLiteral("round %1 lost %2").arg(round).arg(number)));
        }
        qInfo("%lld sales reported complete over %d kills", qint64(reported.size()), rounds);
        QVERIFY2(reported.size() > rounds, "the child completed too few sales to prove anything");
    }
};

namespace {

// The child: a till that sells until it is killed, reporting each completed sale's number.
int runChild(const QStringList &args)
{
    // Wired like CartFixture::build, but over the two paths passed in by the parent, so that the
    // data outlives the process.
    PluginRegistry plugins;
    plugins.registerSecureStore(std::make_unique<MemorySecureStore>());
    plugins.registerPackageInfo(std::make_unique<HostPackageInfo>());
    plugins.registerPreferences(std::make_unique<JsonPreferencesStore>(args.at(1)));
    AppStorage storage;
    storage.init(plugins);
    SettingsController settings(storage);
    ApiClient api(QStringLiteral("http://127.0.0.1:9"), storage.prefs());
    AuthProvider auth(api, storage.prefs(), storage, plugins.packageInfo());
    awaitTask(auth.init());
    AppDb db(args.at(0));
    SyncService sync(api, auth, db, storage.prefs(), nullptr);
    CartProvider cart(auth, db, settings, sync, api, storage.prefs());
    awaitTask(cart.load());
    for (int n = 0;; ++n) {
        // Sale n takes one of product n % 4, and an even n adds half of the next one: sale 0 sells
        // products 0 and 1, sale 1 only product 1, sale 2 products 2 and 3.
        cart.add(cart.products()[size_t(n % TstCartCrash::products)], 1);
        if (n % 2 == 0)
            cart.add(cart.products()[size_t((n + 1) % TstCartCrash::products)], 0.5);
        const Json payments = Json::array({Json{{"method", "NAQD"}, {"amount", Fmt::fixed(cart.total()).toStdString()}}});
        const Json receipt = awaitTask(cart.finishSale(payments, std::nullopt, std::nullopt));
        std::printf("%s\n", receipt["number"].get<std::string>().c_str());
        // Output to a pipe is buffered, and a killed process never flushes it; without this line
        // the numbers of completed sales would be lost.
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char **argv)
{
    return crashTestMain<TstCartCrash>(argc, argv, runChild);
}
#include "tst_cart_crash.moc"
