#pragma once

#include "store/DataStore.h"
#include "domain/Secrets.h"
#include "api/ZarivoServer.h"

#include <httplib.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

// The reference server in this process on a free loopback port, over a fresh file (or the empty PostgreSQL
// database ZARIVO_BENCH_DATABASE names) that `seed` fills, with the owner signed in; the file is removed when it goes.
// On PostgreSQL, ZARIVO_BENCH_PROCESSES=2 starts a second server, a zarivo-server process, on the same database, as
// behind a load balancer; `ports` holds both.
struct BenchServer {
    std::filesystem::path dir;
    std::unique_ptr<zs::DataStore> db;
    std::unique_ptr<zs::ZarivoServer> server;
    std::thread thread;
    int port = 0;
    std::vector<int> ports;
    pid_t second = 0;
    int secondOut = -1;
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
        // The seed's log copied into the file now, not by the first measured pushes: a server that has run a
        // while carries no such backlog.
        if (!db->postgres())
            db->conn().run("PRAGMA wal_checkpoint(TRUNCATE)");
        server = std::make_unique<zs::ZarivoServer>(*db);
        port = server->bind("127.0.0.1", 0);
        thread = std::thread([this] { server->listen(); });
        token = signIn("owner", password);
        ports.push_back(port);
        const char *processes = std::getenv("ZARIVO_BENCH_PROCESSES");
        if (processes && std::atoi(processes) >= 2) {
            if (!db->postgres())
                throw std::runtime_error("a second server process needs PostgreSQL (ZARIVO_BENCH_DATABASE)");
            ports.push_back(startSecond(pg));
        }
    }

    // A token of the user.
    std::string signIn(const std::string &username, const std::string &password) const
    {
        httplib::Client client("127.0.0.1", port);
        // Sign-in hashing is slow on purpose, and slower on a busy machine.
        client.set_read_timeout(120, 0);
        const zs::Json body = {{"username", username}, {"password", password}};
        const auto res = client.Post("/api/v1/auth/login/", body.dump(), "application/json");
        if (!res || res->status != 200)
            throw std::runtime_error("the bench server refused the sign-in: "
                                     + (res ? std::to_string(res->status) + " " + res->body : httplib::to_string(res.error())));
        return zs::Json::parse(res->body)["token"].get<std::string>();
    }

#ifdef ZARIVO_SERVER_PROGRAM
    // Starts zarivo-server on the database and gives its port, read from its "listening on" line.
    int startSecond(const std::string &database)
    {
        int out[2];
        if (pipe(out) != 0)
            throw std::runtime_error("no pipe for the second server");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> args{ZARIVO_SERVER_PROGRAM, "serve", "--database", database, "--port", "0"};
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&second, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (spawned != 0) {
            close(out[0]);
            throw std::runtime_error("the second server did not start");
        }
        // Kept open: the server's later output must not meet a closed pipe.
        secondOut = out[0];
        std::string line;
        char ch = 0;
        while (read(secondOut, &ch, 1) == 1 && ch != '\n')
            line += ch;
        const size_t colon = line.rfind(':');
        if (line.rfind("listening on ", 0) != 0 || colon == std::string::npos)
            throw std::runtime_error("the second server did not listen: " + line);
        return std::stoi(line.substr(colon + 1));
    }
#else
    int startSecond(const std::string &) { throw std::runtime_error("this bench knows no zarivo-server program"); }
#endif

    ~BenchServer()
    {
        if (second > 0) {
            kill(second, SIGTERM);
            waitpid(second, nullptr, 0);
            close(secondOut);
        }
        server->stop();
        thread.join();
        server.reset();
        db.reset();
        std::filesystem::remove_all(dir);
    }
};
