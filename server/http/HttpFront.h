#pragma once

#include "http/HttpEngine.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

using SSL_CTX = struct ssl_ctx_st;

namespace zs {

// Limits the front keeps; see server/README.md.
struct FrontLimits {
    size_t maxHead = 16 * 1024;
    size_t maxHeaderLines = 100;
    size_t maxBody = 4 * 1024 * 1024;
    std::chrono::milliseconds headTimeout{10000};
    std::chrono::milliseconds bodyTimeout{60000};
    std::chrono::milliseconds writeTimeout{30000};
    std::chrono::milliseconds keepAlive{5000};
    size_t maxRequestsPerConnection = 1000;
    size_t maxPerAddress = 128;
    size_t maxConnections = 8192;
    unsigned workers = 16;
};

// The server's connections: one event thread accepts, reads and writes every connection without blocking,
// with a deadline for each request's head, body and answer, limits on header size and framing, and a cap on
// connections per client address. Only complete requests reach the worker threads, so slow or idle clients
// hold no thread that others need. With a certificate it speaks TLS (OpenSSL) on the same loop.
class HttpFront {
public:
    HttpFront(HttpEngine &engine, FrontLimits limits);
    ~HttpFront();
    HttpFront(const HttpFront &) = delete;
    HttpFront &operator=(const HttpFront &) = delete;

    // Loads the certificate chain and key; gives an error text, empty on success.
    std::string useTls(const std::string &certFile, const std::string &keyFile);
    // Binds the address; port 0 picks a free one. Gives the bound port, or -1 on failure.
    int bind(const std::string &host, int port);
    // Serves until stop() is called.
    bool listen();
    void stop();

private:
    struct Connection;
    struct Job {
        uint64_t id = 0;
        std::string request;
        std::string peer;
        int peerPort = 0;
        std::string local;
        int localPort = 0;
        bool last = false;
    };
    struct Done {
        uint64_t id = 0;
        std::string answer;
        bool close = false;
    };
    using Clock = std::chrono::steady_clock;

    void work();
    void wake();
    void acceptAll();
    void onEvent(Connection &c, uint32_t events);
    void readSome(Connection &c);
    void parse(Connection &c);
    bool parseHead(Connection &c);
    bool parseChunked(Connection &c);
    void dispatch(Connection &c);
    void writeSome(Connection &c);
    void finishDone();
    void sweep();
    void fail(Connection &c, int status, const std::string &detail);
    void watch(Connection &c, uint32_t events);
    void close(Connection &c);
    void startIdle(Connection &c);

    HttpEngine &engine_;
    FrontLimits limits_;
    SSL_CTX *tls_ = nullptr;
    int listenFd_ = -1;
    int epollFd_ = -1;
    int wakeFd_ = -1;
    bool acceptPaused_ = false;
    Clock::time_point acceptResume_;
    std::atomic<bool> stopping_{false};

    uint64_t nextId_ = 1;
    std::unordered_map<uint64_t, std::unique_ptr<Connection>> conns_;
    std::unordered_map<std::string, size_t> perAddress_;

    std::mutex jobsMutex_;
    std::condition_variable jobsCv_;
    std::deque<Job> jobs_;
    bool jobsClosed_ = false;
    std::mutex doneMutex_;
    std::vector<Done> done_;
    std::vector<std::thread> workers_;
};

} // namespace zs
