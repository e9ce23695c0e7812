/*
 * Forces the failures that a well-behaved server does not produce and checks what the sync service
 * leaves in the outbox, the local tables and the cursor. Most tests run a client against Scripted,
 * whose push and pull handlers each test replaces; the recorded requests then show what was sent
 * and in which order. The last test puts AnswerDroppingProxy in front of the real reference
 * server, so that work is done but its answer is lost. Handlers run while the client's run is
 * being awaited, in the same event loop, and many capture local variables by reference, so those
 * variables must live as long as requests can arrive. Each test has its own server and its own
 * client, so nothing carries over between them.
 */
#include "SyncClient.h"
#include "features/home/ShellController.h"
#include "core/api/ScriptedServer.h" // tests/core/api
#include "core/storage/PrefKeys.h"
#include "support/ReferenceServer.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace {

// The user that Scripted signs in. Its own store list is empty; store 7 comes from the answer to
// "/stores/". The id 1 is what operations queued by this user must carry.
const QByteArray user = R"({"id": 1, "username": "boss", "role": "OWNER",
    "company": {"id": 1, "name": "C", "type": "STORE"}, "stores": []})";

// Builds a well-formed page in the shape the service expects. Tests for malformed pages start from
// one of these and change a single field, so that the failure has one cause.
Json pullPage(const Json &products, const Json &stocks, const Json &customers, const std::string &next, bool more)
{
    return Json{{"products", products}, {"stocks", stocks}, {"customers", customers}, {"next_cursor", next},
                {"has_more", more}};
}

Json product(qint64 id) { return Json{{"id", id}, {"name", "P" + std::to_string(id)}}; }
// Store 7 is the one Scripted hands out, and the quantity 5 is the starting point of the figures
// in saleDuringAPullKeepsItsStock.
Json stock(qint64 id) { return Json{{"id", id}, {"store", 7}, {"product", id}, {"qty", 5}}; }
Json customer(qint64 id) { return Json{{"id", id}, {"name", "C" + std::to_string(id)}}; }

QByteArray answerOf(const Json &j) { return ScriptedServer::reply(200, QByteArray::fromStdString(j.dump())); }

// The path of a request target, without "/api/v1" and the query.
QByteArray pathOf(const ScriptedServer::Request &r)
{
    // Drops the seven characters of "/api/v1" without checking them, then everything from the
    // question mark on: "/api/v1/sync/pull/?since=c1&limit=500" becomes "/sync/pull/".
    return r.target.mid(7).split('?').first();
}

// A server that signs anyone in as an owner with store 7 and answers what the test scripts.
struct Scripted {
    // Also keeps the list of requests that targets() and several tests read.
    ScriptedServer server;
    // By default a push is answered with an empty list, which mentions no operation and so leaves
    // them all pending.
    std::function<QByteArray(const ScriptedServer::Request &)> push = [](const ScriptedServer::Request &) {
        return answerOf(Json{{"results", Json::array()}});
    };
    // By default the feed is empty and ends with its first page, so a test that cares only about
    // pushes gets a run that succeeds.
    std::function<QByteArray(const ScriptedServer::Request &)> pull = [](const ScriptedServer::Request &) {
        return answerOf(pullPage(Json::array(), Json::array(), Json::array(), "c0", false));
    };

    Scripted()
    {
        // Captures `this` and looks up push and pull at each request, so a test can replace them
        // at any time, even after the client exists. The object must stay where it was built,
        // since the handler keeps its address.
        server.answer = [this](const ScriptedServer::Request &r) {
            const QByteArray path = pathOf(r);
            if (path == "/auth/login/")
                return ScriptedServer::reply(200, R"({"token": "t1", "user": )" + user + "}");
            if (path == "/auth/me/")
                return ScriptedServer::reply(200, user);
            if (path == "/stores/")
                return ScriptedServer::reply(200, R"([{"id": 7, "name": "S"}])");
            if (path == "/sync/push/")
                return push(r);
            if (path == "/sync/pull/")
                return pull(r);
            // Other reads, such as those of the warm-up, get an empty object with status 200 and
            // count as successful.
            return ScriptedServer::reply(200, "{}");
        };
    }

    // Gives the full targets with their queries, in the order of the recorded requests, so tests
    // can check both how many there were and with which cursor.
    [[nodiscard]] QList<QByteArray> targets(const QByteArray &path) const
    {
        QList<QByteArray> out;
        for (const auto &r : server.requests)
            if (pathOf(r) == path)
                out << r.target;
        return out;
    }
};

// Answers every pushed operation with `element`, its "client_op_id" filled in.
std::function<QByteArray(const ScriptedServer::Request &)> answerEach(const Json &element)
{
    // The element is captured by value, because the handler outlives the call that made it.
    return [element](const ScriptedServer::Request &r) {
        const Json body = Json::parse(r.body.toStdString());
        Json results = Json::array();
        for (const Json &op : body["ops"]) {
            Json e{{"client_op_id", op["client_op_id"]}};
            // The fields are copied after the id, so an element that has its own "client_op_id"
            // would replace the one of the operation.
            for (const auto &[k, v] : element.items())
                e[k] = v;
            results.push_back(e);
        }
        return answerOf(Json{{"results", results}});
    };
}

// Passes traffic to the reference server; while `dropAnswers` is set it cuts every answer off
// after its first bytes, so that the server has done the work and the client never learns of it.
class AnswerDroppingProxy : public QObject {
public:
    // Read whenever bytes come back from the server, so a test can switch it between two runs
    // without a new connection setup.
    bool dropAnswers = false;

    explicit AnswerDroppingProxy(quint16 upstream)
    {
        // No port is given, so the system picks a free one; base() asks for it afterwards.
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this, upstream] {
            // One signal can stand for several waiting connections, hence the loop until none is
            // left.
            while (QTcpSocket *client = server_.nextPendingConnection()) {
                // The upstream socket is a child of the client socket and is destroyed with it, so
                // each pair needs a single deleteLater.
                auto *up = new QTcpSocket(client);
                up->connectToHost(QHostAddress::LocalHost, upstream);
                // Requests are passed on whatever the flag says: the server must receive the whole
                // request and do its work.
                connect(client, &QTcpSocket::readyRead, up, [client, up] { up->write(client->readAll()); });
                connect(up, &QTcpSocket::readyRead, client, [this, client, up] {
                    const QByteArray bytes = up->readAll();
                    if (dropAnswers) {
                        // Five bytes are less than a status line, so the client sees an answer
                        // begin and break off. They are flushed first because abort() throws away
                        // what is still waiting to be written.
                        client->write(bytes.left(5));
                        client->flush();
                        client->abort();
                        return;
                    }
                    client->write(bytes);
                });
                // disconnectFromHost() lets pending bytes go out before it closes, so an answer
                // that is passed on is not cut short when the server closes first.
                connect(up, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
                connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            }
        });
    }

    // The client under test is given this address instead of the server's. The port is known once
    // the constructor has called listen().
    [[nodiscard]] QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

private:
    QTcpServer server_;
};

} // namespace

// The sync service where a fault must be forced: scripted answers, lost answers, old pages.
class TstSyncServiceFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Keeps the standard paths away from the files of the real user, as in the other sync test.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Each row pairs one element of a push answer with the status, error text and result that the
    // outbox row must have afterwards.
    void pushResults_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("result");

        // The result is stored as compact JSON, so the space after the colon in the answer is gone
        // in the expected text.
        QTest::newRow("applied") << QByteArray(R"({"status": "applied", "result": {"expense_id": 5}})") << "sent"
                                 << "" << R"({"expense_id":5})";
        // A duplicate counts as sent. Without a result in the answer the row gets "{}", so the
        // stored text can still be parsed.
        QTest::newRow("duplicate without result") << QByteArray(R"({"status": "duplicate"})") << "sent" << "" << "{}";
        QTest::newRow("error with detail only")
            << QByteArray(R"({"status": "error", "detail": "title: required"})") << "error" << "title: required" << "{}";
        // When both texts are present, "error" wins over "detail"; the row above shows that
        // "detail" is used when it stands alone.
        QTest::newRow("error before detail")
            << QByteArray(R"({"status": "error", "error": "E", "detail": "D"})") << "error" << "E" << "{}";
        // A status the client does not know is handled as a refusal, with an empty text when the
        // server gives none. The operation does not stay pending.
        QTest::newRow("unknown status without text") << QByteArray(R"({"status": "later"})") << "error" << "" << "{}";
    }

    void pushResults()
    {
        QFETCH(QByteArray, element);
        QFETCH(QString, status);
        QFETCH(QString, error);
        QFETCH(QString, result);

        Scripted s;
        // The handler is set before the client exists, so no push can meet the default answer.
        s.push = answerEach(Json::parse(element.toStdString()));
        SyncClient c(s.server.base());
        c.signIn(u"boss"_qs, u"pw"_qs);
        const QString id = c.insertOp(u"expense.create"_qs, Json{{"title", "x"}}, QDateTime::currentMSecsSinceEpoch());
        // The message appears for refused operations only. Announcing it in the other rows would
        // fail them, because Qt Test insists that an announced message arrives.
        if (status == u"error")
            QTest::ignoreMessage(QtDebugMsg, qPrintable(u"sync push error ["_qs + id + u"]: "_qs + error));
        c.run();

        const OutboxData op = *c.op(id);
        QCOMPARE(op.status, status);
        QCOMPARE(op.error, error);
        QCOMPARE(op.result, result);
        QCOMPARE(op.attempts, qint64(1));
        // One operation was pushed, so the failed count is 1 for the error rows and 0 otherwise.
        QCOMPARE(c.sync->failedCount(), qint64(status == u"error" ? 1 : 0));
        QCOMPARE(c.sync->lastErrorText(), error);
        // A refusal is still an answer: the server was reached, and the client stays online.
        QVERIFY(c.sync->online());
        // What was pushed: the stored payload as an object.
        QByteArray pushed;
        // Keeps the body of the last push among the recorded requests.
        for (const auto &r : s.server.requests)
            if (pathOf(r) == "/sync/push/")
                pushed = r.body;
        const Json body = Json::parse(pushed.toStdString());
        // The texts are compared, not the values. Json keeps its keys in insertion order, so this
        // also fixes their order. The operation was inserted directly into the table and therefore
        // has no "user_id" in what is sent.
        QCOMPARE(QString::fromStdString(body.dump()),
                 QString::fromStdString(Json{{"ops", Json::array({Json{{"client_op_id", id.toStdString()},
                                                                       {"type", "expense.create"},
                                                                       {"payload", Json{{"title", "x"}}}}})}}
                                            .dump()));
    }

    // An answer changes only the operations of its batch; those it leaves out stay pending.
    void answerTouchesOnlyItsBatch()
    {
        Scripted s;
        SyncClient c(s.server.base());
        c.signIn(u"boss"_qs, u"pw"_qs);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Two pending operations and one refused earlier. Only the first two belong to the batch.
        const QString pending = c.insertOp(u"expense.create"_qs, Json::object(), now);
        const QString answered = c.insertOp(u"expense.create"_qs, Json::object(), now + 1);
        const QString rejectedBefore = c.insertOp(u"expense.create"_qs, Json::object(), now - 1, u"error"_qs);
        // The answer names the operation refused earlier, which was not sent, and one of the two
        // that were. It also holds a text and an element without an id, which must be skipped
        // without failing the run.
        s.push = [&](const ScriptedServer::Request &) {
            return answerOf(Json{{"results", Json::array({Json{{"client_op_id", rejectedBefore.toStdString()}, {"status", "applied"}},
                                                          Json{{"client_op_id", answered.toStdString()}, {"status", "applied"}},
                                                          Json("not an object"), Json{{"status", "applied"}}})}});
        };
        c.run();
        QCOMPARE(c.op(pending)->status, u"pending"_qs);
        // An operation that the answer leaves out is not counted as attempted; it goes again with
        // the next push.
        QCOMPARE(c.op(pending)->attempts, qint64(0));
        QCOMPARE(c.op(answered)->status, u"sent"_qs);
        // Its "applied" came for an operation outside the batch and must not turn a refused row
        // into a sent one.
        QCOMPARE(c.op(rejectedBefore)->status, u"error"_qs);
        QCOMPARE(c.sync->pendingCount(), qint64(1));
        QCOMPARE(c.sync->failedCount(), qint64(1));
    }

    // Operations go to the server as the user who queued them, whoever is signed in when they are
    // sent; those queued before the user was kept go without one and count as the sender's.
    void eachOperationCarriesTheUserWhoQueuedIt()
    {
        Scripted s;
        bool serverDown = true;
        // A copy of the scripted handler, taken before it is replaced, so that the new one can
        // pass on whatever it does not treat itself.
        const auto base = s.server.answer;
        s.server.answer = [&](const ScriptedServer::Request &r) {
            const QByteArray path = pathOf(r);
            // Tells the two users apart by the name in the login request. The cashier gets token
            // t3 and id 3, while "boss" falls through to token t1 and id 1.
            if (path == "/auth/login/" && r.body.contains("kassir"))
                return ScriptedServer::reply(200, R"({"token": "t3", "user": {"id": 3, "username": "kassir", )"
                                                  R"("role": "KASSIR", "company": {"id": 1, "name": "C"}}})");
            // Keeps the queue pending until the second user has signed in. The flag is captured by
            // reference and cleared further down.
            if (path == "/sync/push/" && serverDown)
                return ScriptedServer::reply(503, R"({"detail": "later"})");
            return base(r);
        };
        s.push = answerEach(Json{{"status", "applied"}});
        SyncClient c(s.server.base());
        // Inserted straight into the table before anyone signed in, so it stands for a row without
        // a stored user.
        const QString old = c.insertOp(u"expense.create"_qs, Json::object(), QDateTime::currentMSecsSinceEpoch() - 1000);
        c.signIn(u"kassir"_qs, u"pw"_qs);
        const QString bySeller = awaitTask(c.sync->queueOp(u"expense.create"_qs, Json::object()));
        // Queueing starts a push by itself. Waiting until it has reached the server makes sure
        // that the failure happens now and not after the change of user.
        QTRY_VERIFY(!s.targets("/sync/push/").isEmpty());
        QVERIFY(c.settle());
        QCOMPARE(c.outbox(u"pending"_qs).size(), size_t(2));

        c.signIn(u"boss"_qs, u"pw"_qs);
        serverDown = false;
        // Queueing the third operation also starts the run that sends all three.
        const QString byOwner = awaitTask(c.sync->queueOp(u"expense.create"_qs, Json::object()));
        QTRY_COMPARE(c.outbox(u"sent"_qs).size(), size_t(3));

        QHash<QString, Json> sent;
        // Takes only the pushes made with the owner's token, which leaves out the failed one that
        // the cashier made before.
        for (const auto &r : s.server.requests)
            if (pathOf(r) == "/sync/push/" && r.headers.value("authorization") == "Token t1") {
                const Json body = Json::parse(r.body.toStdString());
                for (const Json &op : body["ops"])
                    sent.insert(QString::fromStdString(op["client_op_id"].get<std::string>()), op);
            }
        QCOMPARE(sent.size(), 3);
        // Without a stored user the field is left out altogether, not sent as null or filled in
        // with the sender.
        QVERIFY(!sent[old].contains("user_id"));
        QCOMPARE(sent[bySeller]["user_id"].get<qint64>(), qint64(3));
        QCOMPARE(sent[byOwner]["user_id"].get<qint64>(), qint64(1));
    }

    // The clock was an hour ahead in the last run (a customer created then) and has been set right
    // since: a sale to that customer made now still goes after the customer.
    void aClockSetBackKeepsTheQueueOrder()
    {
        Scripted s;
        s.push = answerEach(Json{{"status", "applied"}});
        SyncClient c(s.server.base());
        // 3,600,000 ms is one hour, so this row lies an hour ahead of the clock that the sale is
        // queued by.
        const QString customer =
            c.insertOp(u"customer.create"_qs, Json::object(), QDateTime::currentMSecsSinceEpoch() + 3600000);
        c.signIn(u"boss"_qs, u"pw"_qs);
        const QString sale = awaitTask(c.sync->queueOp(u"sale.create"_qs, Json::object()));
        // queueOp() does not simply take the current time, which would put the sale an hour before
        // its customer. It has to choose one later than what is already queued.
        QVERIFY(c.op(sale)->createdAt > c.op(customer)->createdAt);
        QTRY_COMPARE(c.outbox(u"sent"_qs).size(), size_t(2));
        // Collected across all pushes in the order of arrival, so the check holds whether the two
        // travel in one batch or in two.
        QStringList order;
        for (const auto &r : s.server.requests)
            if (pathOf(r) == "/sync/push/") {
                const Json body = Json::parse(r.body.toStdString());
                for (const Json &op : body["ops"])
                    order << QString::fromStdString(op["client_op_id"].get<std::string>());
            }
        // A sale that reached the server before its customer would refer to someone the server
        // does not know yet.
        QCOMPARE(order, (QStringList{customer, sale}));
    }

    // An error status and two answers with status 200 that cannot be used. The error status hands
    // its "detail" on as the text, while a "results" that is an object and one that is absent give
    // the same message.
    void failedPush_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("lastError");
        QTest::newRow("server error") << ScriptedServer::reply(500, R"({"detail": "boom"})") << "boom";
        QTest::newRow("results not a list")
            << ScriptedServer::reply(200, R"({"results": {}})") << R"(malformed push answer: "results" is not a list)";
        QTest::newRow("no results") << ScriptedServer::reply(200, R"({})")
                                    << R"(malformed push answer: "results" is not a list)";
    }

    // The whole batch stays pending and the run reports the failure.
    void failedPush()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, lastError);
        Scripted s;
        s.push = [answer](const ScriptedServer::Request &) { return answer; };
        SyncClient c(s.server.base());
        c.signIn(u"boss"_qs, u"pw"_qs);
        c.insertOp(u"expense.create"_qs, Json::object(), QDateTime::currentMSecsSinceEpoch());
        c.run();
        QCOMPARE(c.sync->lastErrorText(), lastError);
        // The server did answer, so this is a failed run and not an offline one.
        QVERIFY(c.sync->online());
        QVERIFY(!c.sync->lastSyncTime());
        QCOMPARE(c.sync->pendingCount(), qint64(1));
        // An unusable answer says nothing about single operations, so none of them counts as
        // attempted.
        QCOMPARE(c.outbox(u"pending"_qs).front().attempts, qint64(0));
        // The run ends at the failed push. Pulling anyway could bring in stock that does not yet
        // reflect the operations still waiting here.
        QVERIFY(s.targets("/sync/pull/").isEmpty());
    }

    // A payload that does not decode is set aside instead of blocking the batches behind it.
    void undecodablePayloadIsSetAside()
    {
        Scripted s;
        s.push = answerEach(Json{{"status", "applied"}});
        SyncClient c(s.server.base());
        c.signIn(u"boss"_qs, u"pw"_qs);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Built by hand, because insertOp() always writes the dump of a Json value and could not
        // produce broken text.
        OutboxCompanion broken;
        broken.clientOpId = SyncService::newOpId();
        broken.type = u"expense.create"_qs;
        broken.payload = u"{not json"_qs;
        broken.createdAt = now;
        awaitTask(c.db->insertOutbox(broken));
        // Queued behind the broken one and expected to be sent by the same single run.
        const QString good = c.insertOp(u"expense.create"_qs, Json::object(), now + 1);
        QTest::ignoreMessage(QtDebugMsg, qPrintable(u"sync push error ["_qs + *broken.clientOpId
                                                    + u"]: stored payload is not a JSON object"_qs));
        c.run();
        QCOMPARE(c.op(*broken.clientOpId)->status, u"error"_qs);
        // The text is left as it was, so the content can still be looked at.
        QCOMPARE(c.op(*broken.clientOpId)->payload, u"{not json"_qs);
        QCOMPARE(c.op(good)->status, u"sent"_qs);
    }

    void malformedPullPage_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("lastError");
        // A good page with rows numbered 2 and one field replaced. The good rows matter: they
        // would show up in the tables if the page were written before it was checked in full.
        const auto p2 = [](const Json &change) {
            Json page = pullPage(Json::array({product(2)}), Json::array({stock(2)}), Json::array({customer(2)}), "c2", false);
            for (const auto &[k, v] : change.items())
                page[k] = v;
            return answerOf(page);
        };
        // Built apart from the others because p2 can replace a field but not take one away.
        Json noProducts = pullPage(Json::array({product(2)}), Json::array(), Json::array(), "c2", false);
        noProducts.erase("products");
        QTest::newRow("products missing")
            << answerOf(noProducts) << R"(malformed pull answer: "products" is not a list)";
        QTest::newRow("stocks not a list")
            << p2(Json{{"stocks", Json::object()}}) << R"(malformed pull answer: "stocks" is not a list)";
        QTest::newRow("customers null")
            << p2(Json{{"customers", nullptr}}) << R"(malformed pull answer: "customers" is not a list)";
        QTest::newRow("next_cursor a number")
            << p2(Json{{"next_cursor", 3}}) << R"(malformed pull answer: "next_cursor" is not a text)";
        // Valid JSON of the wrong kind at the top level, which has its own message.
        QTest::newRow("a list") << ScriptedServer::reply(200, "[]") << "malformed pull answer: not an object";
    }

    // The run fails with the text; the first page stays written and its cursor kept.
    void malformedPullPage()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, lastError);
        Scripted s;
        // The first request has no cursor and gets a good page that says there is more. The next
        // one comes with since=c1 and gets the page of the data row.
        s.pull = [page](const ScriptedServer::Request &r) {
            if (!r.target.contains("since="))
                return answerOf(pullPage(Json::array({product(1)}), Json::array({stock(1)}), Json::array({customer(1)}),
                                         "c1", true));
            return page;
        };
        SyncClient c(s.server.base());
        c.signIn(u"boss"_qs, u"pw"_qs);
        c.run();
        QCOMPARE(c.sync->lastErrorText(), lastError);
        QVERIFY(!c.sync->lastSyncTime());
        // The cursor still names the good page, so the next run asks again for the one that failed
        // instead of skipping it.
        QCOMPARE(awaitTask(c.db->kvGet(SyncService::cursorKey)), std::optional<QString>(u"c1"_qs));
        const auto products = awaitTask(c.db->products().select());
        // Only row 1 is there: nothing of the malformed page was written, not even its well-formed
        // lists.
        QCOMPARE(products.size(), size_t(1));
        QCOMPARE(products.front().id, qint64(1));
        QCOMPARE(awaitTask(c.db->stocks().select()).size(), size_t(1));
        QCOMPARE(awaitTask(c.db->customers().select()).size(), size_t(1));
    }

    void pullPageFailsHalfWay_data()
    {
        // The last two columns hold the ids expected in each table after the failed run; row 1
        // comes from the good first page in both cases.
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QList<qint64>>("products");
        QTest::addColumn<QList<qint64>>("customers");
        // Products and stocks go all or nothing; customers one by one.
        QTest::newRow("customer without name")
            << answerOf(pullPage(Json::array({product(2)}), Json::array({stock(2)}),
                                 Json::array({customer(2), Json{{"id", 3}, {"name", nullptr}}, customer(4)}), "c2", false))
            << QList<qint64>{1, 2} << QList<qint64>{1, 2};
        // The stock and the customer of this page are good, yet customer 2 is not written either:
        // products come first, and their failure ends the page.
        QTest::newRow("product without id")
            << answerOf(pullPage(Json::array({product(2), Json{{"name", "no id"}}}), Json::array({stock(2)}),
                                 Json::array({customer(2)}), "c2", false))
            << QList<qint64>{1} << QList<qint64>{1};
    }

    // What was written stays; the cursor is the last good page's, and the next run resumes there.
    void pullPageFailsHalfWay()
    {
        QFETCH(QByteArray, page);
        QFETCH(QList<qint64>, products);
        QFETCH(QList<qint64>, customers);
        Scripted s;
        // Switches the second page from the failing one to a good one between the two runs; the
        // handler sees the change because it captures by reference.
        bool fixed = false;
        s.pull = [&](const ScriptedServer::Request &r) {
            if (!r.target.contains("since="))
                return answerOf(pullPage(Json::array({product(1)}), Json::array({stock(1)}), Json::array({customer(1)}),
                                         "c1", true));
            if (fixed)
                return answerOf(pullPage(Json::array({product(5)}), Json::array(), Json::array(), "c5", false));
            return page;
        };
        SyncClient c(s.server.base());
        c.signIn(u"boss"_qs, u"pw"_qs);
        c.run();
        QVERIFY(c.sync->lastError());
        QVERIFY(!c.sync->lastSyncTime());
        // Customer 2 may already be in the table, but the cursor does not move until a whole page
        // has been written. Taking the page again is harmless as long as rows are replaced by id.
        QCOMPARE(awaitTask(c.db->kvGet(SyncService::cursorKey)), std::optional<QString>(u"c1"_qs));
        QList<qint64> productIds;
        for (const Product &p : awaitTask(c.db->products().select(Query{}.orderedBy("id"))))
            productIds << p.id;
        QCOMPARE(productIds, products);
        QList<qint64> customerIds;
        // The id of a customer is optional in the local table; 0 stands for a row without one and
        // would make the comparison fail.
        for (const Customer &cu : awaitTask(c.db->customers().select(Query{}.orderedBy("id"))))
            customerIds << cu.id.value_or(0);
        QCOMPARE(customerIds, customers);

        fixed = true;
        c.run();
        QVERIFY2(!c.sync->lastError(), qPrintable(c.sync->lastErrorText()));
        // The second run continues with since=c1 and does not start from the beginning.
        QCOMPARE(s.targets("/sync/pull/").last(), QByteArray("/api/v1/sync/pull/?since=c1&limit=500"));
        QCOMPARE(awaitTask(c.db->kvGet(SyncService::cursorKey)), std::optional<QString>(u"c5"_qs));
    }

    // A run goes on, round after round of at most 20 pages with a push before each, until the
    // feed is drained; the progress counts the rows the server said were left.
    void runDrainsTheFeedInRounds()
    {
        Scripted s;
        int served = 0;
        const int pages = 45;
        // Each page brings one product and moves the cursor by one, c1 to c45. "remaining" counts
        // down alongside: 44 after the first page, 0 after the last, which is also the first to
        // say that there is no more.
        s.pull = [&](const ScriptedServer::Request &) {
            ++served;
            Json page = pullPage(Json::array({product(served)}), Json::array(), Json::array(),
                                 "c" + std::to_string(served), served < pages);
            page["remaining"] = pages - served;
            return answerOf(page);
        };
        QList<int> pushedAfter;
        // Notes how many pages had been served when a push came in. The operation is never
        // mentioned in the answers, so it stays queued and gives every round something to push.
        s.push = [&](const ScriptedServer::Request &) {
            pushedAfter << served;
            return answerOf(Json{{"results", Json::array()}}); // unanswered: it stays queued
        };
        SyncClient c(s.server.base());
        c.signIn(u"boss"_qs, u"pw"_qs);
        c.insertOp(u"expense.create"_qs, Json::object(), QDateTime::currentMSecsSinceEpoch());
        QList<QPair<qint64, qint64>> progress;
        // Records the figures at each change while a pull is in progress. Connected before the
        // run, so the first page is caught as well.
        QObject::connect(c.sync.get(), &SyncService::changed, [&] {
            if (c.sync->pulling())
                progress << qMakePair(c.sync->pullReceived(), c.sync->pullTotal());
        });
        // The shell's banner shows the figures, but not for every page.
        ShellController shell;
        // The shell listens to the same service, so its banner can be compared with the raw
        // progress above.
        shell.setSync(c.sync.get());
        QStringList banners;
        QObject::connect(&shell, &ShellController::bannerChanged, [&] { banners << shell.banner(); });
        // The number of banners that is allowed depends on how long the run really took, hence the
        // clock around it.
        QElapsedTimer running;
        running.start();
        c.run();
        const qint64 took = running.elapsed();
        QVERIFY(!banners.isEmpty());
        // One row received plus 44 remaining gives the total of 45.
        QVERIFY2(banners.first().endsWith(QStringLiteral(" 1 / 45")), qPrintable(banners.first()));
        // One banner per interval, plus two for the edges: the first comes at once, and the last
        // clears the text. A run of two and a half intervals may thus show at most 4, not one for
        // each of the 45 pages.
        QVERIFY2(banners.size() <= took / ShellController::progressEveryMs + 2, qPrintable(banners.join(u'|')));
        QCOMPARE(shell.banner(), QString());
        QVERIFY2(!c.sync->lastError(), qPrintable(c.sync->lastErrorText()));
        QCOMPARE(served, pages);
        // 45 pages make rounds of 20, 20 and 5, so the pushes come after 0, 20 and 40 pages.
        QCOMPARE(pushedAfter, (QList<int>{0, 20, 40}));
        const QList<QByteArray> targets = s.targets("/sync/pull/");
        // No cursor is stored yet, so the first request has no since parameter.
        QCOMPARE(targets.first(), QByteArray("/api/v1/sync/pull/?limit=500"));
        // The second request asks for the count with count=1 and the third does not. Index 20
        // below is the first page of the second round, which does not ask again.
        QCOMPARE(targets[1], QByteArray("/api/v1/sync/pull/?since=c1&limit=500&count=1"));
        QCOMPARE(targets[2], QByteArray("/api/v1/sync/pull/?since=c2&limit=500"));
        QCOMPARE(targets[20], QByteArray("/api/v1/sync/pull/?since=c20&limit=500"));
        QCOMPARE(awaitTask(c.db->kvGet(SyncService::cursorKey)), std::optional<QString>(u"c45"_qs));
        QCOMPARE(awaitTask(c.db->products().select()).size(), size_t(pages));
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.first(), qMakePair(qint64(1), qint64(pages)));
        QCOMPARE(progress[1], qMakePair(qint64(2), qint64(pages)));
        // The last figure seen while pulling is 44 of 45: by the time the final page is reported,
        // the pull is no longer in progress.
        QCOMPARE(progress.last(), qMakePair(qint64(pages - 1), qint64(pages)));
        QVERIFY(!c.sync->pulling());
    }

    // A feed that says there is more without moving its cursor ends the run instead of looping.
    void feedThatDoesNotMoveOnEndsTheRun()
    {
        Scripted s;
        int served = 0;
        s.pull = [&](const ScriptedServer::Request &) {
            ++served;
            // The first answer moves the cursor from nothing to c1. The second, asked with
            // since=c1, names c1 again, and that ends the run after two requests although has_more
            // is still true.
            return answerOf(pullPage(Json::array(), Json::array(), Json::array(), "c1", true));
        };
        SyncClient c(s.server.base());
        c.signIn(u"boss"_qs, u"pw"_qs);
        c.run();
        QCOMPARE(served, 2);
        QVERIFY(!c.sync->pulling());
    }

    // Following the server reads from the stored cursor only.
    void fullPullFollowsFromTheCursor()
    {
        Scripted s;
        // The feed always ends at c1, so each run and each fullPull() makes exactly one request,
        // and the totals below can be counted by hand.
        s.pull = [](const ScriptedServer::Request &) {
            return answerOf(pullPage(Json::array(), Json::array(), Json::array(), "c1", false));
        };
        SyncClient c(s.server.base());
        c.signIn(u"boss"_qs, u"pw"_qs);
        c.run();
        awaitTask(c.sync->fullPull());
        QCOMPARE(s.targets("/sync/pull/").size(), 2);
        // In spite of its name, fullPull() sends the stored cursor. The pull from the beginning is
        // resyncAll(), tested next.
        QCOMPARE(s.targets("/sync/pull/").last(), QByteArray("/api/v1/sync/pull/?since=c1&limit=500"));
    }

    void resyncAllSendsOnlyTheLimit()
    {
        Scripted s;
        s.pull = [](const ScriptedServer::Request &) {
            return answerOf(pullPage(Json::array(), Json::array(), Json::array(), "c1", false));
        };
        SyncClient c(s.server.base());
        c.signIn(u"boss"_qs, u"pw"_qs);
        c.run();
        c.run();
        // Shows that a cursor is stored and in use just before it is left out. Otherwise the
        // request without since could be explained by an empty database.
        QCOMPARE(s.targets("/sync/pull/").last(), QByteArray("/api/v1/sync/pull/?since=c1&limit=500"));
        awaitTask(c.sync->resyncAll());
        // Two runs and one resync, with one request each.
        QCOMPARE(s.targets("/sync/pull/").size(), 3);
        QCOMPARE(s.targets("/sync/pull/").last(), QByteArray("/api/v1/sync/pull/?limit=500"));
    }

    // A full pull asked for while a pull is under way still happens, and its cursor wins.
    void resyncAllDuringARun()
    {
        Scripted s;
        // Holds every answer for 300 ms, long enough for resyncAll() to be called while the first
        // pull is still waiting.
        s.server.delay = std::chrono::milliseconds(300);
        s.pull = [](const ScriptedServer::Request &r) {
            // The cursor handed out tells which kind of request it answered, so the stored value
            // shows which pull wrote last.
            const std::string next = r.target.contains("since=") ? "incremental" : "full";
            return answerOf(pullPage(Json::array(), Json::array(), Json::array(), next, false));
        };
        SyncClient c(s.server.base());
        c.signIn(u"boss"_qs, u"pw"_qs);
        // With a stored cursor the run makes an incremental request, which can be told apart from
        // the full one.
        awaitTask(c.db->kvSet(SyncService::cursorKey, u"c0"_qs));
        QCoro::Task<> running = c.sync->syncNow();
        // Waits until the pull has reached the server. Calling resyncAll() earlier could come
        // before the pull and would test something else.
        QTRY_COMPARE(s.targets("/sync/pull/").size(), 1);
        awaitTask(c.sync->resyncAll());
        awaitTask(std::move(running));
        QCOMPARE(s.targets("/sync/pull/").last(), QByteArray("/api/v1/sync/pull/?limit=500"));
        // Had the interrupted pull written its cursor last, "incremental" would stand here and the
        // copy would count as newer than it is.
        QCOMPARE(awaitTask(c.db->kvGet(SyncService::cursorKey)), std::optional<QString>(u"full"_qs));
    }

    // A pull page that comes from the read cache is an old page: the run counts as offline and
    // nothing of the page is written again.
    void cachedPullPageIsNoSuccess()
    {
        // Held by pointer so that the server can be destroyed in the middle of the test while the
        // client lives on.
        auto s = std::make_unique<Scripted>();
        s->pull = [](const ScriptedServer::Request &) {
            return answerOf(pullPage(Json::array({product(1)}), Json::array(), Json::array(), "c1", false));
        };
        SyncClient c(s->server.base());
        c.signIn(u"boss"_qs, u"pw"_qs);
        c.run();
        // Kept from the successful run, to show that the offline run does not move it.
        const QDateTime lastSync = c.sync->lastSync();
        QVERIFY(lastSync.isValid());
        // Without the cursor the next pull makes exactly the request of the first run, the one
        // case in which an old answer could match.
        awaitTask(c.db->clearAll()); // also the cursor: the next pull asks what is cached
        s.reset();                    // the server is gone

        c.run();
        QVERIFY(!c.sync->online());
        QCOMPARE(c.sync->lastErrorText(), ApiException::networkMarker);
        QCOMPARE(c.sync->lastSync(), lastSync);
        // The tables were emptied after the first run, so a row here could only come from an old
        // page.
        QVERIFY(awaitTask(c.db->products().select()).empty());
        QVERIFY(!awaitTask(c.db->kvGet(SyncService::cursorKey)));
    }

    // Pull pages are never kept for offline use: a first pull of a big catalogue is hundreds of
    // pages, which would push out every answer the back-office screens keep there.
    void pullPagesStayOutOfTheReadCache()
    {
        Scripted s;
        s.pull = [](const ScriptedServer::Request &r) {
            // Two pages, told apart by the cursor, so that both the first request and a following
            // one are covered.
            const bool first = !r.target.contains("since=");
            return answerOf(pullPage(Json::array({product(first ? 1 : 2)}), Json::array(), Json::array(),
                                     first ? "c1" : "c2", first));
        };
        SyncClient c(s.server.base());
        c.signIn(u"boss"_qs, u"pw"_qs);
        // Counted after the sign-in, whose own reads may be in the cache already. The pull must
        // not change the number.
        const int before = c.api->cache().size();
        c.run();
        QCOMPARE(s.targets("/sync/pull/").size(), 2);
        QCOMPARE(awaitTask(c.db->products().select()).size(), size_t(2));
        QCOMPARE(c.api->cache().size(), before);
        // The size alone would not notice a page that took the place of another entry, so the key
        // of the first request is looked up as well.
        QVERIFY(!c.api->cache().contains(ApiClient::cacheKey(u"/sync/pull/"_qs, {{u"limit"_qs, 500}})));
        // Other reads still are.
        awaitTask(c.api->get(u"/auth/me/"_qs));
        QVERIFY(c.api->cache().contains(u"/auth/me/"_qs));
    }

    // The warm-up sends the 31 reads in order, three at a time, and stops when the connection goes.
    void warmUpOrderAndLoss()
    {
        Scripted s;
        // A short delay keeps several requests open at the same time, so the limit of three in
        // flight has an effect on the order.
        s.server.delay = std::chrono::milliseconds(20);
        SyncClient c(s.server.base());
        c.signIn(u"boss"_qs, u"pw"_qs);
        // Drops the requests of the sign-in, so that the list begins with what the warm-up sends.
        s.server.requests.clear();
        awaitTask(c.sync->warmCache());

        const QDate today = QDate::currentDate();
        // The date `back` days ago: d(0) is today and d(6) the first day of a week that ends
        // today.
        const auto d = [&](int back) { return today.addDays(-back).toString(Qt::ISODate); };
        QStringList expected;
        // Seven daily reports, today first and then back in time. With the 24 reads below they
        // make up the 31.
        for (int i = 0; i < 7; ++i)
            expected << u"/reports/daily/?store=7&date="_qs + d(i);
        expected << u"/reports/products/?store=7&days=30"_qs
                 << u"/reports/period/?store=7&from="_qs + d(6) + u"&to="_qs + d(0)
                 << u"/reports/payments/?store=7&period=day&date="_qs + d(0)
                 << u"/reports/payments/?store=7&period=month&date="_qs + d(0)
                 << u"/reports/payments/?store=7&period=year&date="_qs + d(0)
                 << u"/reports/stats/?store=7&months=12"_qs
                 << u"/receipts/?store=7&date="_qs + d(0) + u"&page=1"_qs
                 << u"/expenses/?store=7&page=1"_qs << u"/shifts/?store=7&page=1"_qs << u"/returns/?store=7&page=1"_qs
                 << u"/stock/movements/?store=7&page=1"_qs << u"/products/?page=1"_qs << u"/stocks/?store=7&page=1"_qs
                 << u"/suppliers/?page=1"_qs << u"/customers/?page=1"_qs << u"/customers/debtors/?days=14"_qs
                 << u"/stores/?page=1"_qs << u"/auth/company/"_qs << u"/employees/?page=1"_qs
                 << u"/b2b/offers/?page=1"_qs << u"/b2b/orders/?page=1"_qs << u"/b2b/partners/?page=1"_qs
                 << u"/b2b/ledger/?page=1"_qs << u"/b2b/restock/?store=7"_qs;
        QStringList sent;
        for (const auto &r : s.server.requests)
            sent << QString::fromUtf8(r.target.mid(7));
        // Before the reads the warm-up asks for the current user. That request is taken off, so
        // the positions in both lists agree.
        QCOMPARE(sent.takeFirst(), u"/auth/me/"_qs);
        QCOMPARE(sent.size(), 31);
        // Three in flight: each arrives within two places of its place in the list.
        for (int i = 0; i < sent.size(); ++i)
            QVERIFY2(std::abs(expected.indexOf(sent[i]) - i) <= 2, qPrintable(sent[i]));
        QVERIFY(c.platform.prefs().contains(PrefKeys::warmAt));

        // Lost half-way: it stops, and counts as not done.
        awaitTask(c.sync->start()); // subscribes to the connectivity
        QVERIFY(c.settle());
        // Without this the warm-up just done would count for an hour, and the next call would
        // return without a request.
        c.platform.prefs().remove(PrefKeys::warmAt);
        s.server.requests.clear();
        // Slower answers leave time to cut the connection while most of the reads are still to
        // come.
        s.server.delay = std::chrono::milliseconds(100);
        QCoro::Task<> warming = c.sync->warmCache();
        // Five requests mean that the first answers are in and later reads have been sent, so the
        // loss falls in the middle.
        QTRY_VERIFY(s.server.requests.size() >= 5);
        c.connectivity.set(false);
        awaitTask(std::move(warming));
        // Those already in flight cannot be taken back, so the limit leaves some room. It is still
        // far from the 31 of a full warm-up.
        QVERIFY2(s.server.requests.size() < 12, qPrintable(QString::number(s.server.requests.size())));
        // No time is stored for a warm-up that was cut short; otherwise the rest would have to
        // wait an hour.
        QVERIFY(!c.platform.prefs().contains(PrefKeys::warmAt));
        // Back: it runs again at once, with a run.
        c.connectivity.set(true);
        QVERIFY(c.sync->warming());
        QVERIFY(c.sync->busy());
        QVERIFY(c.settle());
        QVERIFY(c.platform.prefs().contains(PrefKeys::warmAt));
    }

    // A sale made while a pull page is on its way: the server read the page before the sale
    // reached it, so the page must not bring back the stock from before the sale.
    void saleDuringAPullKeepsItsStock()
    {
        Scripted s;
        // The handler needs the client, but the client needs the address of the server, so the
        // pointer is filled in once both exist and before the first run.
        SyncClient *client = nullptr;
        // Empty until the first pull arrives. It also makes sure that the sale is queued once,
        // although the handler runs for later pulls too, and it keeps the task alive until it is
        // awaited.
        std::optional<QCoro::Task<QString>> sale;
        // Only the pull is held back, so the sale is stored locally while the page is on its way
        // to the client.
        s.server.delayFor = [](const ScriptedServer::Request &r) {
            return pathOf(r) == "/sync/pull/" ? std::chrono::milliseconds(400) : std::chrono::milliseconds(0);
        };
        s.pull = [&](const ScriptedServer::Request &) {
            if (!sale) {
                LocalReceiptsCompanion receipt;
                receipt.localNumber = u"L-1"_qs;
                receipt.data = u"{}"_qs;
                receipt.createdAt = QDateTime::currentMSecsSinceEpoch();
                // Queued from inside the server's handler, that is, after the request was read and
                // before its answer arrives. The stock change takes two pieces of product 1 from
                // store 7.
                sale.emplace(client->sync->queueSale(Json{{"local_number", "L-1"}}, {{7, 1, -2.0}}, receipt));
            }
            // The page still states the quantity of 5 from before the sale.
            return answerOf(pullPage(Json::array(), Json::array({stock(1)}), Json::array(), "c1", false));
        };
        SyncClient c(s.server.base());
        client = &c;
        c.signIn(u"boss"_qs, u"pw"_qs);
        // The local stock starts at 5 as well, so the sale brings it to 3 before the page arrives.
        awaitTask(c.db->upsertStocks(Json::array({stock(1)})));
        c.run();
        QVERIFY(sale);
        awaitTask(std::move(*sale));
        // 5 from the page less the 2 of the waiting sale. Writing the page as it came would give
        // 5, and taking the sale off twice would give 1.
        QCOMPARE(awaitTask(c.db->stockMap(7)).value(1).qty, 3.0);
        // The server never answered the sale: the next page still counts it.
        c.run();
        // The default push handler names no operation, so the sale is still pending and its 2
        // pieces are taken off the server's 5 again. Running twice also shows that the deduction
        // does not add up from run to run.
        QCOMPARE(awaitTask(c.db->stockMap(7)).value(1).qty, 3.0);
    }

    // The server applies a batch but its answer never arrives; the next push gets "duplicate"
    // for each, with the first result: every sale applied once and joined to its receipt.
    void answerLostAfterTheServerApplied()
    {
        if (!ReferenceServer::available())
            QSKIP("zarivo-server is not built");
        // This test has a reference server of its own, as the scripted one keeps no record of what
        // was applied.
        ReferenceServer server;
        QVERIFY2(server.start(), qPrintable(server.error));
        // The client knows only the address of the proxy, so all its traffic passes through it.
        AnswerDroppingProxy proxy(quint16(QUrl(server.base).port()));
        SyncClient c(proxy.base());
        c.signIn(u"kassir"_qs, ReferenceServer::password);
        // The first run goes through while answers are still passed on. It gives the store's
        // stock, from which the product and its starting quantity are taken.
        c.run();
        const qint64 store = *c.auth->storeId();
        const auto stocks = awaitTask(c.db->stockMap(store));
        const qint64 productId = stocks.begin().key();
        const double before = stocks.begin()->qty;

        const int sales = 5;
        QStringList ids;
        for (int i = 0; i < sales; ++i) {
            const QString number = u"L-"_qs + QString::number(i);
            LocalReceiptsCompanion receipt;
            receipt.localNumber = number;
            receipt.data = u"{}"_qs;
            receipt.createdAt = QDateTime::currentMSecsSinceEpoch();
            // The receipt and the operation are written directly to the database and not with
            // queueSale(), so that no run starts before the proxy has begun to drop answers. The
            // shared local number joins the two.
            awaitTask(c.db->saveLocalReceipt(receipt));
            ids << c.insertOp(u"sale.create"_qs, Payloads::sale(store, productId, number.toStdString()),
                              QDateTime::currentMSecsSinceEpoch() + i);
        }
        proxy.dropAnswers = true;
        c.run();
        // An answer that breaks off is treated like a lost connection: the client is offline, and
        // all five sales stay pending instead of failed.
        QVERIFY(!c.sync->online());
        QCOMPARE(c.sync->pendingCount(), qint64(sales));

        proxy.dropAnswers = false;
        // Sends the same five ids again, this time with the answers getting through.
        c.run();
        QVERIFY2(!c.sync->lastError(), qPrintable(c.sync->lastErrorText()));
        QCOMPARE(c.sync->pendingCount(), qint64(0));
        QCOMPARE(c.sync->failedCount(), qint64(0));
        // One piece for each sale: from 100 the stock must come to 95. Sales applied by both
        // pushes would bring it to 90.
        QCOMPARE(awaitTask(c.db->stockMap(store)).value(productId).qty, before - sales);
        // The server's number reaches the receipts through the answer to the repeat, since the
        // first answer was lost.
        for (const LocalReceipt &r : awaitTask(c.db->localReceipts().select()))
            QVERIFY2(!r.serverNumber.isEmpty(), qPrintable(r.localNumber));
    }
};

// A QCoreApplication is enough here too: the servers, the proxy and the client share its event
// loop.
QTEST_GUILESS_MAIN(TstSyncServiceFaults)
#include "tst_syncservice_faults.moc"
