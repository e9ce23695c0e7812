#include "ServerFixture.h"

#include <httplib.h>

#include <QRegularExpression>
#include <QUuid>

#include <cstdlib>

namespace {

constexpr const char *kProgram = ZARIVO_SERVER_PROGRAM;

std::string pgSocket()
{
    const char *dir = std::getenv("ZARIVO_TEST_PG");
    return dir ? std::string(dir) : std::string();
}

std::string pgAddress(const std::string &name)
{
    return "postgresql:///" + name + "?host=" + pgSocket() + "&port=5432&user=postgres";
}

// A database of a random name in the test cluster.
std::string createPgDatabase()
{
    const std::string name = "zt_" + QUuid::createUuid().toString(QUuid::Id128).toStdString();
    zs::openConn(pgAddress("postgres"))->run("CREATE DATABASE " + name);
    return name;
}

} // namespace

bool ServerFixture::onPostgres()
{
    return !pgSocket().empty();
}

std::string ServerFixture::newDatabase(const QTemporaryDir &dir, const std::string &name)
{
    if (onPostgres())
        return pgAddress(createPgDatabase());
    return dir.filePath(QString::fromStdString(name) + ".sqlite").toStdString();
}

QStringList ServerFixture::databaseArgs(const std::string &database)
{
    return {zs::isPostgresTarget(database) ? "--database" : "--data", QString::fromStdString(database)};
}

bool ServerFixture::start(std::string &error)
{
    if (!dir_.isValid()) {
        error = "no temporary folder";
        return false;
    }
    if (database_.empty()) {
        if (onPostgres()) {
            pgName_ = createPgDatabase();
            database_ = pgAddress(pgName_);
        } else {
            database_ = dir_.filePath("zarivo.sqlite").toStdString();
        }
    }
    QProcess seed;
    seed.start(kProgram, QStringList{"seed-demo"} + databaseArgs(database_)
                             + QStringList{"--password", kPassword, "--pin", kPin});
    if (!seed.waitForFinished(60000) || seed.exitCode() != 0) {
        error = "seed-demo failed: " + seed.readAllStandardError().toStdString();
        return false;
    }
    return serve(error);
}

bool ServerFixture::startBeside(const ServerFixture &first, std::string &error)
{
    database_ = first.database_;
    return serve(error);
}

bool ServerFixture::serve(std::string &error)
{
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    // The shop's days must not depend on the zone the server process runs in.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TZ", "UTC");
    process_->setProcessEnvironment(env);
    QStringList args = QStringList{"serve"} + databaseArgs(database_) + QStringList{"--port", "0"};
    for (const std::string &arg : serveArgs)
        args << QString::fromStdString(arg);
    process_->start(kProgram, args);
    if (!process_->waitForStarted(10000)) {
        error = "serve did not start";
        return false;
    }
    QByteArray line;
    while (!line.contains('\n')) {
        if (!process_->waitForReadyRead(10000)) {
            error = "serve printed nothing: " + process_->readAllStandardError().toStdString();
            return false;
        }
        line += process_->readAllStandardOutput();
    }
    const auto match =
        QRegularExpression(R"(^listening on http://127\.0\.0\.1:(\d+)\n$)").match(QString::fromUtf8(line));
    if (!match.hasMatch()) {
        error = "unexpected first line: " + line.toStdString();
        return false;
    }
    port_ = match.captured(1).toInt();
    return true;
}

int ServerFixture::stop()
{
    if (!process_ || process_->state() == QProcess::NotRunning)
        return process_ ? process_->exitCode() : -1;
    process_->terminate();
    if (!process_->waitForFinished(10000)) {
        process_->kill();
        process_->waitForFinished(5000);
        return -1;
    }
    return process_->exitStatus() == QProcess::NormalExit ? process_->exitCode() : -1;
}

ServerFixture::~ServerFixture()
{
    stop();
    if (!pgName_.empty()) {
        try {
            zs::openConn(pgAddress("postgres"))->run("DROP DATABASE IF EXISTS " + pgName_ + " WITH (FORCE)");
        } catch (const std::exception &) {
            // The cluster goes away with the test run anyway.
        }
    }
}

ServerFixture::Answer ServerFixture::send(const std::string &method, const std::string &path, const std::string &body,
                                          const std::string &token)
{
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(60, 0);
    httplib::Headers headers = {{"Accept", "application/json"}, {"Accept-Language", "uz"}};
    if (!token.empty())
        headers.emplace("Authorization", "Token " + token);
    for (const auto &[name, value] : extraHeaders)
        headers.emplace(name, value);
    const bool rooted = path.rfind("/app/display/", 0) == 0 || path.rfind("/api/", 0) == 0;
    const std::string full = rooted ? path : "/api/v1" + path;
    httplib::Result result = method == "GET" ? client.Get(full, headers)
        : method == "POST"                   ? client.Post(full, headers, body, "application/json")
                                             : client.Patch(full, headers, body, "application/json");
    Answer answer;
    if (!result)
        return answer;
    answer.status = result->status;
    answer.raw = result->body;
    answer.contentType = result->get_header_value("Content-Type");
    answer.contentDisposition = result->get_header_value("Content-Disposition");
    answer.body = Json::parse(result->body, nullptr, false);
    return answer;
}

ServerFixture::Answer ServerFixture::get(const std::string &path, const std::string &token)
{
    return send("GET", path, {}, token);
}

ServerFixture::Answer ServerFixture::post(const std::string &path, const Json &body, const std::string &token)
{
    return send("POST", path, body.is_null() ? std::string() : body.dump(), token);
}

ServerFixture::Answer ServerFixture::patch(const std::string &path, const Json &body, const std::string &token)
{
    return send("PATCH", path, body.dump(), token);
}

ServerFixture::Answer ServerFixture::postRaw(const std::string &path, const std::string &body, const std::string &token)
{
    return send("POST", path, body, token);
}

ServerFixture::Answer ServerFixture::patchRaw(const std::string &path, const std::string &body, const std::string &token)
{
    return send("PATCH", path, body, token);
}

std::string ServerFixture::freshToken(const std::string &username)
{
    const Answer a = post("/auth/login/", Json{{"username", username},
                                               {"password", kPassword},
                                               {"device",
                                                {{"name", "macos test"},
                                                 {"fingerprint", "fp-" + username},
                                                 {"platform", "macos"},
                                                 {"app_version", "1.0.0"}}}});
    if (a.status != 200 || !a.body.contains("token"))
        return {};
    return a.body["token"].get<std::string>();
}

std::string ServerFixture::token(const std::string &username)
{
    auto &t = tokens_[username];
    if (t.empty())
        t = freshToken(username);
    return t;
}

Json ServerFixture::all(const std::string &path, const std::string &token)
{
    Json items = Json::array();
    for (int page = 1; page <= 1000; ++page) {
        const std::string sep = path.find('?') == std::string::npos ? "?" : "&";
        const Answer a = get(path + sep + "page=" + std::to_string(page), token);
        if (a.status != 200 || !a.body.is_object())
            return nullptr;
        for (const Json &item : a.body["results"])
            items.push_back(item);
        if (a.body["next"].is_null())
            break;
    }
    return items;
}

Json ServerFixture::saleOp(const std::string &id, int64_t store, int64_t product, const std::string &qty,
                           const std::string &price, const std::string &method, const Json &customer)
{
    const double total = std::stod(qty) * std::stod(price);
    char amount[64];
    std::snprintf(amount, sizeof amount, "%.2f", total);
    Json payload;
    payload["store_id"] = store;
    payload["local_number"] = "MAC-" + id;
    payload["sold_at"] = "2024-05-01T09:30:00.000Z";
    payload["lines"] = Json::array({Json{{"product_id", product}, {"qty", qty}, {"unit_price", price}, {"discount", "0.00"}}});
    payload["payments"] = Json::array({Json{{"method", method}, {"amount", amount}}});
    payload["discount"] = "0.00";
    payload["discount_note"] = "";
    if (!customer.is_null())
        payload["customer"] = customer;
    return Json{{"client_op_id", id}, {"type", "sale.create"}, {"payload", payload}};
}
