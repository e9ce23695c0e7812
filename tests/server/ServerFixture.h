#pragma once

#include "store/Conn.h"

#include <nlohmann/json.hpp>

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using Json = nlohmann::ordered_json;

// A zarivo-server process on a free loopback port, serving a freshly seeded demo database: a file of its own, or,
// when ZARIVO_TEST_PG names the socket folder of a test cluster, a PostgreSQL database of its own there.
class ServerFixture {
public:
    static constexpr const char *kPassword = "fixture-pass-7";
    static constexpr const char *kPin = "4321";

    struct Answer {
        int status = 0; // 0 when the request could not be made
        Json body;
        std::string raw;
        std::string contentType;
        std::string contentDisposition;
    };

    // Seeds and starts; on failure gives false with the reason in `error`.
    bool start(std::string &error);
    // Starts another server process on the database of `first` (already seeded and started).
    bool startBeside(const ServerFixture &first, std::string &error);
    // Stops with SIGTERM and gives the exit code (-1 if it did not stop in time).
    int stop();
    ~ServerFixture();

    [[nodiscard]] int port() const { return port_; }
    // The server's database as the program's options name it: a file path or a postgresql:// address.
    [[nodiscard]] const std::string &database() const { return database_; }
    // The server's database opened beside it, for checks of what it stored.
    [[nodiscard]] std::unique_ptr<zs::Conn> openDb() const { return zs::openConn(database_); }

    // Whether the tests of this process run on PostgreSQL.
    static bool onPostgres();
    // A further empty database in dir (on PostgreSQL in the test cluster, dropped with the cluster).
    static std::string newDatabase(const QTemporaryDir &dir, const std::string &name);
    // The program's options naming a database.
    static QStringList databaseArgs(const std::string &database);

    Answer get(const std::string &path, const std::string &token = {});
    Answer post(const std::string &path, const Json &body, const std::string &token = {});
    Answer patch(const std::string &path, const Json &body, const std::string &token = {});
    Answer postRaw(const std::string &path, const std::string &body, const std::string &token = {});
    Answer patchRaw(const std::string &path, const std::string &body, const std::string &token = {});

    // Further options of "serve", set before start().
    std::vector<std::string> serveArgs;

    // Sent with every request while set.
    std::vector<std::pair<std::string, std::string>> extraHeaders;

    // A token of the user, signed in once and then reused.
    std::string token(const std::string &username);
    // Signs in afresh, giving a new token.
    std::string freshToken(const std::string &username);

    // Every page of a paged collection.
    Json all(const std::string &path, const std::string &token);
    // A sale operation of one line.
    static Json saleOp(const std::string &id, int64_t store, int64_t product, const std::string &qty,
                       const std::string &price, const std::string &method, const Json &customer = nullptr);

private:
    bool serve(std::string &error);
    Answer send(const std::string &method, const std::string &path, const std::string &body, const std::string &token);

    QTemporaryDir dir_;
    std::string database_;
    std::string pgName_;
    std::unique_ptr<QProcess> process_;
    int port_ = 0;
    std::map<std::string, std::string> tokens_;
};
