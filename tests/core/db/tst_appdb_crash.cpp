/*
 * Two roles share this program: the parent runs the Qt tests, and the child, runChild, writes to
 * the database until it is killed. The child prints an id only after the awaited write has
 * returned, so the printed ids are a lower bound on what the file must hold. Each test reuses one
 * database file for all its rounds and keeps adding to the reported ids, so a row lost in a later
 * round is noticed too.
 */
#include "core/db/AppDb.h"

#include "support/AwaitTask.h"
#include "support/KillAtRandom.h"

#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <cstdio>

using Json = nlohmann::ordered_json;

// A process that writes to the database is killed with SIGKILL at random moments; whatever a
// completed call wrote must still be there, and the file must stay sound.
class TstAppDbCrash : public QObject {
    Q_OBJECT

public:
    static constexpr int rounds = 20;
    static constexpr int products = 4;

    // What the child reported as completed before it died, and how it ended.
    static KilledChild killChildAtRandom(const QStringList &arguments, int round)
    {
        // Odd rounds pass true and even rounds false, so the 20 rounds split evenly, ten for each
        // setting.
        return ::killChildAtRandom(arguments, round % 2 == 1, 80);
    }

    // Depends on n alone, so the parent can rebuild the lines of a sale from its number. For n = 4
    // it gives product 2 minus 1.0 and product 4 minus 0.5; for n = 5 only product 3 minus 1.0.
    static std::vector<StockAdjustment> saleLines(int n)
    {
        std::vector<StockAdjustment> lines{{1, 1 + n % 3, -1.0}};
        if (n % 2 == 0)
            lines.push_back({1, products, -0.5});
        return lines;
    }

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void completedOperationsSurviveAKill()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("zarivo.sqlite"));
        QSet<QString> reported;
        for (int round = 0; round < rounds; ++round) {
            const KilledChild child = killChildAtRandom({QStringLiteral("--child"), QStringLiteral("outbox"), path}, round);
            // The child's loops have no exit, so a child that ended in any way other than the kill
            // fails the round.
            QVERIFY2(child.end.killed, qPrintable(child.end.describe()));
            for (const QString &id : child.lines)
                reported.insert(id);

            AppDb db(path);
            QCOMPARE(awaitTask(db.integrityCheck()), QStringLiteral("ok"));
            QSet<QString> stored;
            for (const OutboxData &op : awaitTask(db.outbox().select()))
                stored.insert(op.clientOpId);
            // Checked in one direction only: a kill between the write and the print leaves a
            // stored id that was never reported.
            for (const QString &id : std::as_const(reported))
                QVERIFY2(stored.contains(id), qPrintable(QStringLiteral("round %1 lost %2").arg(round).arg(id)));
            // The set holds distinct ids, so a duplicated row or an operation that is no longer
            // pending makes the two counts differ.
            QCOMPARE(awaitTask(db.outboxCounts()).pending, qint64(stored.size()));
        }
        qInfo("%lld operations reported complete over %d kills", qint64(reported.size()), rounds);
        QVERIFY2(reported.size() > rounds, "the child completed too few operations to prove anything");
    }

    void salesAreWholeOrAbsentAfterAKill()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("zarivo.sqlite"));
        {
            // The inner scope closes this connection before the first child starts.
            AppDb db(path);
            Json stocks = Json::array();
            // Quantities start at 0, so later the stock must equal the plain sum of the sale
            // deltas.
            for (int p = 1; p <= products; ++p)
                stocks.push_back({{"id", p}, {"store", 1}, {"product", p}, {"qty", 0}});
            awaitTask(db.upsertStocks(stocks));
        }
        QSet<QString> reported;
        for (int round = 0; round < rounds; ++round) {
            // The round goes into the sale numbers, which keeps them unique although n restarts at
            // 0 in every child.
            const KilledChild child = killChildAtRandom(
                {QStringLiteral("--child"), QStringLiteral("sale"), path, QString::number(round)}, round);
            QVERIFY2(child.end.killed, qPrintable(child.end.describe()));
            for (const QString &number : child.lines)
                reported.insert(number);

            AppDb db(path);
            QCOMPARE(awaitTask(db.integrityCheck()), QStringLiteral("ok"));
            QSet<QString> queued;
            // One extra slot lets product ids from 1 to 4 index the vector directly.
            std::vector<double> expected(products + 1, 0.0);
            for (const OutboxData &op : awaitTask(db.outbox().select())) {
                const QString number = QString::fromStdString(Json::parse(op.payload.toStdString())["local_number"]);
                QCOMPARE(op.clientOpId, QStringLiteral("op-") + number);
                queued.insert(number);
                // The third dash-separated section is n: LIN-3-7 gives 7, hence product 2 minus
                // 1.0.
                for (const StockAdjustment &a : saleLines(number.section(u'-', 2).toInt()))
                    expected[std::size_t(a.product)] += a.delta;
            }
            QSet<QString> receipts;
            for (const LocalReceipt &r : awaitTask(db.localReceipts().select()))
                receipts.insert(r.localNumber);
            // Equality works both ways: a receipt without its operation fails, and so does an
            // operation without its receipt.
            QCOMPARE(receipts, queued);
            const QHash<qint64, Stock> stock = awaitTask(db.stockMap(1));
            for (int p = 1; p <= products; ++p)
                QCOMPARE(stock.value(p).qty, expected[std::size_t(p)]);
            for (const QString &number : std::as_const(reported))
                QVERIFY2(queued.contains(number), qPrintable(QStringLiteral("round %1 lost %2").arg(round).arg(number)));
        }
        qInfo("%lld sales reported complete over %d kills", qint64(reported.size()), rounds);
        QVERIFY2(reported.size() > rounds, "the child completed too few sales to prove anything");
    }
};

namespace {

// The child: writes until it is killed and reports every completed write on its own line.
int runChild(const QStringList &args)
{
    AppDb db(args.at(1));
    if (args.at(0) == u"outbox") {
        for (;;) {
            OutboxCompanion op;
            op.clientOpId = QUuid::createUuid().toString(QUuid::WithoutBraces);
            op.type = QStringLiteral("customer.create");
            op.payload = QStringLiteral(R"({"client_ref":"%1","name":"Ali","phone":""})").arg(*op.clientOpId);
            op.createdAt = QDateTime::currentMSecsSinceEpoch();
            awaitTask(db.insertOutbox(op));
            std::printf("%s\n", qPrintable(*op.clientOpId));
            // SIGKILL discards whatever is still in the stdio buffer, so without the flush
            // completed writes would go unreported.
            std::fflush(stdout);
        }
    }
    const int round = args.at(2).toInt();
    for (int n = 0;; ++n) {
        const QString number = QStringLiteral("LIN-%1-%2").arg(round).arg(n);
        OutboxCompanion op;
        op.clientOpId = QStringLiteral("op-") + number;
        op.type = QStringLiteral("sale.create");
        op.payload = QString::fromStdString(Json{{"store_id", 1}, {"local_number", number.toStdString()}}.dump());
        op.createdAt = QDateTime::currentMSecsSinceEpoch();
        LocalReceiptsCompanion receipt;
        receipt.localNumber = number;
        receipt.data = QString::fromStdString(Json{{"number", number.toStdString()}}.dump());
        receipt.createdAt = *op.createdAt;
        // Operation, stock lines and receipt go in through one call, and the parent accepts all
        // three or none of them.
        awaitTask(db.recordSale(op, TstAppDbCrash::saleLines(n), receipt));
        std::printf("%s\n", qPrintable(number));
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char **argv)
{
    return crashTestMain<TstAppDbCrash>(argc, argv, runChild);
}
#include "tst_appdb_crash.moc"
