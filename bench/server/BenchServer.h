#pragma once

#include "DataStore.h"
#include "Secrets.h"
#include "ZarivoServer.h"

#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

// The reference server in this process on a free loopback port, over a fresh file (or the empty PostgreSQL
// database ZARIVO_BENCH_DATABASE names) that `seed` fills, with the owner signed in; the file is removed when it goes.
struct BenchServer {
    std::filesystem::path dir;
    std::unique_ptr<zs::DataStore> db;
    std::unique_ptr<zs::ZarivoServer> server;
    std::thread thread;
    int port = 0;
    std::string token;

    BenchServer(const std::string &name, const std::string &password, const std::function<void(zs::DataStore &)> &seed)
    {
        zs::initSecrets();
        dir = std::filesystem::temp_directory_path() / ("zarivo-" + name + "-" + zs::randomHex(6));
        std::filesystem::create_directories(dir);
        // ZARIVO_BENCH_DATABASE names an empty PostgreSQL database (postgresql://…) to run on instead of a file.
        const char *pg = std::getenv("ZARIVO_BENCH_DATABASE");
        db = std::make_unique<zs::DataStore>(pg && *pg ? std::string(pg) : (dir / "data.sqlite").string());
        seed(*db);
        server = std::make_unique<zs::ZarivoServer>(*db);
        port = server->bind("127.0.0.1", 0);
        thread = std::thread([this] { server->listen(); });
        httplib::Client client("127.0.0.1", port);
        // Sign-in hashing is slow on purpose, and slower on a busy machine.
        client.set_read_timeout(120, 0);
        const zs::Json body = {{"username", "owner"}, {"password", password}};
        const auto res = client.Post("/api/v1/auth/login/", body.dump(), "application/json");
        if (!res || res->status != 200)
            throw std::runtime_error("the bench server refused the sign-in: "
                                     + (res ? std::to_string(res->status) + " " + res->body : httplib::to_string(res.error())));
        token = zs::Json::parse(res->body)["token"].get<std::string>();
    }

    ~BenchServer()
    {
        server->stop();
        thread.join();
        server.reset();
        db.reset();
        std::filesystem::remove_all(dir);
    }
};
