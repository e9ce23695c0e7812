/*
 * Serves HTTP/1.1 connections, plain or TLS, from one epoll loop and passes whole requests to a
 * pool of worker threads. The loop in listen() accepts, reads, parses and writes; only it touches
 * connections. dispatch() queues a copied request as a Job, work() runs it through the engine and
 * queues a Done, and finishDone() matches that to its connection by id and writes the answer. The
 * job and done queues are shared under their own mutexes, and an eventfd wakes the loop. Call
 * bind() before listen(), which runs until stop().
 */
#include "http/HttpFront.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zs {

namespace {

// Epoll events carry an id rather than a pointer. These two values mark the listening socket and
// the eventfd, so no connection may be given either of them.
constexpr uint64_t kListenId = 0;
constexpr uint64_t kWakeId = ~uint64_t(0);
constexpr auto kSweepEvery = std::chrono::milliseconds(200);
// After an answer that closes the connection, what the client still sends is read and dropped for a moment,
// so that closing does not reset the connection before the client has read the answer.
constexpr auto kDrainTime = std::chrono::milliseconds(2000);

std::string lower(std::string text)
{
    // tolower is defined only for unsigned char values and EOF, so each byte is cast before the
    // call.
    for (char &ch : text)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

// Removes spaces and tabs at both ends, so " chunked " gives "chunked"; text made of nothing else
// gives an empty string.
std::string trim(const std::string &text)
{
    const size_t a = text.find_first_not_of(" \t");
    if (a == std::string::npos)
        return {};
    const size_t b = text.find_last_not_of(" \t");
    return text.substr(a, b - a + 1);
}

bool isTokenChar(unsigned char ch)
{
    return std::isalnum(ch) || std::strchr("!#$%&'*+-.^_`|~", ch) != nullptr;
}

const char *reason(int status)
{
    switch (status) {
    case 400:
        return "Bad Request";
    case 408:
        return "Request Timeout";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

// Builds a complete answer for requests that never reach the engine. The detail goes into the JSON
// unescaped, so it must hold no quotes, backslashes or control characters. The answer announces
// that the connection closes, so the caller has to close it after sending. Retry-After is left out
// when retryAfter is 0.
std::string errorAnswer(int status, const std::string &detail, int retryAfter = 0)
{
    const std::string body = "{\"detail\": \"" + detail + "\"}";
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
    out += "Content-Type: application/json; charset=utf-8\r\n";
    if (retryAfter > 0)
        out += "Retry-After: " + std::to_string(retryAfter) + "\r\n";
    out += "Connection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return out;
}

// For a family other than IPv4 or IPv6 the address becomes empty and the port keeps the value the
// caller gave it.
void addressOf(const sockaddr_storage &addr, std::string &ip, int &port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto *a = reinterpret_cast<const sockaddr_in *>(&addr);
        inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto *a = reinterpret_cast<const sockaddr_in6 *>(&addr);
        inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        port = ntohs(a->sin6_port);
    }
    ip = text;
}

} // namespace

// State of one client connection, used by the loop thread alone. Workers get copies in a Job, so a
// connection can be closed while its request is still running.
struct HttpFront::Connection {
    // A request moves from Head through Body, if it has one, to Working and Writing, then to Idle
    // until the next one starts. An answer that ends the connection leads to Draining instead of
    // Idle.
    enum class Phase { Head, Body, Working, Writing, Idle, Draining };

    uint64_t id = 0;
    int fd = -1;
    std::string peer;
    int peerPort = 0;
    std::string local;
    int localPort = 0;
    SSL *ssl = nullptr;
    bool handshaking = false;
    bool peerClosed = false;
    // The epoll events now asked for, kept so that watch() can skip a system call when nothing
    // changes.
    uint32_t watching = 0;

    Phase phase = Phase::Head;
    // When sweep() gives up on the current phase. It is set anew on entering each phase except
    // Working, where it is not checked.
    Clock::time_point deadline;
    size_t served = 0;

    // Bytes received but not yet used. They may run past the current request into the next one, so
    // parsing removes only what it has consumed.
    std::string in;
    // How much of the input was already searched for the end of the head, so that a head arriving
    // in small pieces is not searched from the start each time.
    size_t scanned = 0;

    // The request being read.
    std::string head;
    bool chunked = false;
    size_t length = 0;
    std::string body;
    enum class Chunk { Size, Data, DataEnd, Trailer } chunk = Chunk::Size;
    size_t chunkLeft = 0;

    std::string out;
    size_t outPos = 0;
    bool closeAfterWrite = false;
};

HttpFront::HttpFront(HttpEngine &engine, FrontLimits limits)
    : engine_(engine)
    , limits_(limits)
{
}

HttpFront::~HttpFront()
{
    // SSL_free does not close a descriptor set with SSL_set_fd, so both steps are needed.
    for (auto &[id, c] : conns_) {
        if (c->ssl)
            SSL_free(c->ssl);
        ::close(c->fd);
    }
    // listen() closes the listening socket itself and sets it to -1, but leaves the epoll and
    // event descriptors to be closed here.
    for (int fd : {listenFd_, epollFd_, wakeFd_})
        if (fd >= 0)
            ::close(fd);
    if (tls_)
        SSL_CTX_free(tls_);
}

// Returns an empty string on success, otherwise a message. The new context replaces the old one
// only after the certificate and key have loaded and matched, so a failed call leaves the previous
// setting in place.
std::string HttpFront::useTls(const std::string &certFile, const std::string &keyFile)
{
    SSL_CTX *ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx)
        return "OpenSSL could not be set up";
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // Partial writes let SSL_write report progress on a large answer, which writeSome() adds to
    // outPos. The second mode lets a retried write come from another buffer address.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) != 1) {
        SSL_CTX_free(ctx);
        return "cannot read the certificate " + certFile;
    }
    if (SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1
        || SSL_CTX_check_private_key(ctx) != 1) {
        SSL_CTX_free(ctx);
        return "cannot read the key " + keyFile + " or it does not match the certificate";
    }
    if (tls_)
        SSL_CTX_free(tls_);
    tls_ = ctx;
    return {};
}

// Tries the resolved addresses in order and keeps the first that can both bind and listen. Returns
// the port actually bound, or -1 on failure; with port 0 the system picks one, which is why it is
// read back with getsockname.
int HttpFront::bind(const std::string &host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    for (addrinfo *a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        const int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 1024) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0)
        return -1;
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    std::string ip;
    int bound = -1;
    addressOf(addr, ip, bound);
    listenFd_ = fd;
    return bound;
}

// Adds to the eventfd's counter so that epoll_wait returns at once. Several wakes before the loop
// reads it merge into one, which is enough because finishDone() takes everything that is queued.
void HttpFront::wake()
{
    const uint64_t one = 1;
    if (wakeFd_ >= 0)
        [[maybe_unused]] const auto n = ::write(wakeFd_, &one, sizeof one);
}

void HttpFront::stop()
{
    // The flag is set before the wake so that the loop finds it when it runs. Before listen()
    // there is no eventfd yet, but the flag alone then keeps the loop from starting.
    stopping_ = true;
    wake();
}

bool HttpFront::listen()
{
    if (listenFd_ < 0)
        return false;
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epollFd_ < 0 || wakeFd_ < 0)
        return false;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kListenId;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &ev);
    ev.data.u64 = kWakeId;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &ev);

    // The workers share one engine and call it at the same time, so the route handlers must be
    // able to run in parallel.
    for (unsigned i = 0; i < limits_.workers; ++i)
        workers_.emplace_back([this] { work(); });

    std::vector<epoll_event> events(256);
    auto lastSweep = Clock::now();
    // The wait ends after 200 ms even without events, so that sweep() still runs on a quiet
    // server.
    while (!stopping_) {
        const int n = epoll_wait(epollFd_, events.data(), static_cast<int>(events.size()),
                                 static_cast<int>(kSweepEvery.count()));
        for (int i = 0; i < n && !stopping_; ++i) {
            const uint64_t id = events[i].data.u64;
            if (id == kListenId) {
                acceptAll();
            } else if (id == kWakeId) {
                uint64_t count = 0;
                // One read sets the counter back to zero; without it the eventfd would stay
                // readable and the loop would spin.
                [[maybe_unused]] const auto r = ::read(wakeFd_, &count, sizeof count);
            } else if (const auto it = conns_.find(id); it != conns_.end()) {
                onEvent(*it->second, events[i].events);
            }
        }
        // Runs after every wait, whatever woke it, so a finished answer does not depend on its own
        // wake event being seen in this round.
        finishDone();
        if (Clock::now() - lastSweep >= kSweepEvery) {
            lastSweep = Clock::now();
            sweep();
        }
    }

    {
        // Set under the mutex so that a worker cannot test the condition, miss the change and then
        // sleep through the notification.
        std::lock_guard lock(jobsMutex_);
        jobsClosed_ = true;
    }
    jobsCv_.notify_all();
    // A worker in the middle of a request finishes it first, so this can take as long as the
    // slowest handler. Requests still queued are dropped, and the remaining connections are closed
    // without an answer.
    for (std::thread &t : workers_)
        t.join();
    workers_.clear();
    while (!conns_.empty())
        close(*conns_.begin()->second);
    ::close(listenFd_);
    listenFd_ = -1;
    return true;
}

// A worker's life: take a job, run it with no lock held, queue the answer, wake the loop. The
// answer is queued before the wake, so the loop finds it when it looks.
void HttpFront::work()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(jobsMutex_);
            jobsCv_.wait(lock, [this] { return jobsClosed_ || !jobs_.empty(); });
            // Tested before the queue is used, so closing wins over jobs that are still waiting.
            if (jobsClosed_)
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        Done done;
        done.id = job.id;
        done.answer = engine_.handle(job.request, job.peer, job.peerPort, job.local, job.localPort, job.last,
                                     done.close);
        {
            std::lock_guard lock(doneMutex_);
            done_.push_back(std::move(done));
        }
        wake();
    }
}

void HttpFront::acceptAll()
{
    if (acceptPaused_)
        return;
    // Takes everything in the backlog until accept4 reports that nothing is left or fails
    // otherwise. Interrupted calls and clients that left before being accepted are passed over.
    for (;;) {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        const int fd = accept4(listenFd_, reinterpret_cast<sockaddr *>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: stop accepting for a moment instead of spinning on the listening socket.
                acceptPaused_ = true;
                acceptResume_ = Clock::now() + std::chrono::milliseconds(500);
                epoll_event ev{};
                ev.data.u64 = kListenId;
                epoll_ctl(epollFd_, EPOLL_CTL_MOD, listenFd_, &ev);
            }
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        addressOf(addr, c->peer, c->peerPort);
        sockaddr_storage local{};
        socklen_t localLen = sizeof local;
        getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localLen);
        addressOf(local, c->local, c->localPort);

        // Looking up a new address creates a count of zero; the refusal below erases it again so
        // that refused addresses do not pile up in the map.
        size_t &fromPeer = perAddress_[c->peer];
        if (fromPeer >= limits_.maxPerAddress || conns_.size() >= limits_.maxConnections) {
            // Under TLS no handshake has taken place, so the client could not read a plain answer
            // and the connection is simply closed.
            if (!tls_) {
                const std::string answer = conns_.size() >= limits_.maxConnections
                    ? errorAnswer(503, "The server is busy. Try again shortly.", 5)
                    : errorAnswer(429, "Too many connections from this address.", 5);
                [[maybe_unused]] const auto sent = ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
            }
            if (fromPeer == 0)
                perAddress_.erase(c->peer);
            ::close(fd);
            continue;
        }
        ++fromPeer;
        const int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        if (tls_) {
            c->ssl = SSL_new(tls_);
            SSL_set_fd(c->ssl, fd);
            SSL_set_accept_state(c->ssl);
            // The handshake has no time limit of its own: the head deadline set below runs from
            // accept and covers both the handshake and the first request's head.
            c->handshaking = true;
        }
        c->id = nextId_++;
        c->phase = Connection::Phase::Head;
        c->deadline = Clock::now() + limits_.headTimeout;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = c->id;
        c->watching = EPOLLIN;
        epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
        conns_.emplace(c->id, std::move(c));
    }
}

void HttpFront::watch(Connection &c, uint32_t events)
{
    if (c.watching == events)
        return;
    c.watching = events;
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = c.id;
    epoll_ctl(epollFd_, EPOLL_CTL_MOD, c.fd, &ev);
}

// Releases everything the connection holds and destroys it, so c must not be used after this call,
// nor after any method that may end here, such as writeSome(), fail() or readSome().
void HttpFront::close(Connection &c)
{
    epoll_ctl(epollFd_, EPOLL_CTL_DEL, c.fd, nullptr);
    if (c.ssl)
        SSL_free(c.ssl);
    ::close(c.fd);
    // An address whose last connection closes leaves the map, which therefore holds only addresses
    // that are connected now.
    if (const auto it = perAddress_.find(c.peer); it != perAddress_.end() && --it->second == 0)
        perAddress_.erase(it);
    // A descriptor has just become free, so accepting starts again without waiting for the pause
    // to run out.
    if (acceptPaused_) {
        acceptPaused_ = false;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = kListenId;
        epoll_ctl(epollFd_, EPOLL_CTL_MOD, listenFd_, &ev);
    }
    conns_.erase(c.id);
}

void HttpFront::onEvent(Connection &c, uint32_t events)
{
    using Phase = Connection::Phase;
    // Until the handshake is done, each event only carries it further, and OpenSSL says which
    // direction it waits for next.
    if (c.handshaking) {
        const int r = SSL_accept(c.ssl);
        if (r == 1) {
            c.handshaking = false;
            watch(c, EPOLLIN);
            // The client's first request may already have been read into OpenSSL along with the
            // end of the handshake; the socket would not announce it again, so it is read now.
            readSome(c);
            return;
        }
        const int err = SSL_get_error(c.ssl, r);
        if (err == SSL_ERROR_WANT_READ)
            watch(c, EPOLLIN);
        else if (err == SSL_ERROR_WANT_WRITE)
            watch(c, EPOLLOUT);
        else
            close(c);
        // OpenSSL's error queue belongs to the thread, and an entry left behind would confuse
        // SSL_get_error for the next connection the loop serves.
        ERR_clear_error();
        return;
    }
    switch (c.phase) {
    case Phase::Head:
    case Phase::Body:
    case Phase::Idle:
        readSome(c);
        break;
    case Phase::Writing:
        if (events & (EPOLLOUT | EPOLLERR | EPOLLHUP))
            writeSome(c);
        break;
    case Phase::Working:
        // The answer is on its way; a connection that broke meanwhile is dropped then.
        if (events & (EPOLLERR | EPOLLHUP))
            close(c);
        break;
    case Phase::Draining: {
        char buf[4096];
        // Read straight from the socket even under TLS, because the bytes are thrown away and need
        // no decrypting.
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            close(c);
        break;
    }
    }
}

void HttpFront::readSome(Connection &c)
{
    // Sixteen rounds of 16,384 bytes make at most 262,144 bytes a turn. That is also the largest
    // plaintext of one TLS record, so a single SSL_read can take a whole record.
    char buf[16384];
    // A bounded amount per turn, so that one fast sender does not keep the loop from the others.
    for (int round = 0; round < 16; ++round) {
        ssize_t n;
        if (c.ssl) {
            const int r = SSL_read(c.ssl, buf, sizeof buf);
            if (r > 0) {
                n = r;
            } else {
                const int err = SSL_get_error(c.ssl, r);
                ERR_clear_error();
                if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE)
                    break;
                // A clean TLS close counts as end of input. For other failures errno is set
                // explicitly, since an old EAGAIN in it would make the test below treat the
                // failure as a mere pause.
                n = err == SSL_ERROR_ZERO_RETURN ? 0 : -1;
                if (n < 0)
                    errno = EPIPE;
            }
        } else {
            n = ::recv(c.fd, buf, sizeof buf, 0);
        }
        if (n > 0) {
            c.in.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            break;
        // Set before parsing, so that a request completed by these last bytes is still answered
        // and dispatch() marks it as the last one.
        c.peerClosed = true;
        break;
    }
    // Copied because parse() may destroy c, after which only a lookup by id is safe.
    const uint64_t id = c.id;
    parse(c);
    // The connection may have been closed while parsing.
    const auto it = conns_.find(id);
    if (it == conns_.end())
        return;
    Connection &still = *it->second;
    using Phase = Connection::Phase;
    // With the client's side closed, an incomplete request can never be completed. Phases that
    // still owe an answer go on.
    if (still.peerClosed && (still.phase == Phase::Head || still.phase == Phase::Body || still.phase == Phase::Idle))
        close(still);
}

// Moves the connection as far as the received bytes allow and starts at most one request. While
// that one is being worked on, further bytes stay in the input until startIdle() comes back here.
void HttpFront::parse(Connection &c)
{
    using Phase = Connection::Phase;
    if (c.phase == Phase::Idle) {
        if (c.in.empty())
            return;
        c.phase = Phase::Head;
        c.deadline = Clock::now() + limits_.headTimeout;
    }
    // A false result means that more bytes are needed, that the request was refused, or that it
    // had no body and is already dispatched; in each case there is nothing left to do here.
    if (c.phase == Phase::Head && !parseHead(c))
        return;
    if (c.phase != Phase::Body)
        return;
    if (c.chunked) {
        if (!parseChunked(c))
            return;
    } else {
        if (c.in.size() < c.length)
            return;
        // Only the announced length is taken; anything behind it belongs to the next request.
        c.body = c.in.substr(0, c.length);
        c.in.erase(0, c.length);
    }
    dispatch(c);
}

// Checks the request head and copies it to c.head without the headers that describe the body's
// framing, which dispatch() writes afresh. Returns true only when a body is to follow. After a
// false result c may already be destroyed.
bool HttpFront::parseHead(Connection &c)
{
    // Empty lines before a request are allowed and skipped.
    size_t start = 0;
    while (c.in.compare(start, 2, "\r\n") == 0)
        start += 2;
    if (start > 0) {
        c.in.erase(0, start);
        c.scanned = 0;
    }
    // The four-byte end mark may be split between two reads, so the search steps back three bytes:
    // with 100 bytes already searched it starts at 97.
    const size_t from = c.scanned > 3 ? c.scanned - 3 : 0;
    const size_t end = c.in.find("\r\n\r\n", from);
    if (end == std::string::npos || end + 4 > limits_.maxHead) {
        c.scanned = c.in.size();
        // An end mark found beyond the limit also means the input is longer than the limit, so
        // this one test covers both cases.
        if (c.in.size() > limits_.maxHead)
            fail(c, 431, "The request headers are too large.");
        return false;
    }
    const size_t headEnd = end + 4;
    c.scanned = 0;
    c.head.clear();
    c.body.clear();
    c.chunked = false;
    c.length = 0;
    c.chunk = Connection::Chunk::Size;
    bool hasLength = false;
    bool hasEncoding = false;
    bool expectContinue = false;
    size_t lines = 0;
    size_t pos = 0;
    bool first = true;
    // The last header line ends at the mark's first line break, so the loop stops at end + 2. For
    // "GET / HTTP/1.1" and "Host: a" the mark is at 23; lines start at 0 and 16, and position 25
    // ends the loop.
    while (pos < end + 2) {
        const size_t eol = c.in.find("\r\n", pos);
        const std::string line = c.in.substr(pos, eol - pos);
        pos = eol + 2;
        if (first) {
            first = false;
            c.head = line + "\r\n";
            continue;
        }
        if (++lines > limits_.maxHeaderLines) {
            fail(c, 431, "Too many request headers.");
            return false;
        }
        // httplib reads header lines of up to 8 KiB; a longer one is the client's fault, not a malformed request.
        if (line.size() >= 8192) {
            fail(c, 431, "A request header is too large.");
            return false;
        }
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0
            || !std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon),
                            [](char ch) { return isTokenChar(static_cast<unsigned char>(ch)); })) {
            fail(c, 400, "A request header is malformed.");
            return false;
        }
        const std::string name = lower(line.substr(0, colon));
        const std::string value = trim(line.substr(colon + 1));
        if (name == "content-length") {
            // A repeated length is refused even when both values agree. Eighteen digits at most
            // keep the number below 2^64, so stoull cannot overflow.
            if (hasLength || value.empty() || value.size() > 18
                || !std::all_of(value.begin(), value.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
                fail(c, 400, "The Content-Length header is malformed or repeated.");
                return false;
            }
            hasLength = true;
            c.length = std::stoull(value);
            continue;
        }
        if (name == "transfer-encoding") {
            if (hasEncoding || lower(value) != "chunked") {
                fail(c, 400, "Only one Transfer-Encoding, chunked, is understood.");
                return false;
            }
            // The header is not passed on, because the engine receives the body already joined
            // together.
            hasEncoding = true;
            c.chunked = true;
            continue;
        }
        if (name == "expect") {
            // Handled here and kept out of the forwarded head, since by the time the engine runs
            // the whole body has arrived.
            expectContinue = lower(value) == "100-continue";
            continue;
        }
        c.head += line + "\r\n";
    }
    // The two could disagree on where the body ends and the next request begins.
    if (hasLength && hasEncoding) {
        fail(c, 400, "Content-Length and Transfer-Encoding cannot both be given.");
        return false;
    }
    // Refused by the announced length, before the body is waited for. A chunked body has no such
    // number and is checked chunk by chunk.
    if (c.length > limits_.maxBody) {
        fail(c, 413, "The request body is too large.");
        return false;
    }
    c.in.erase(0, headEnd);
    // Without either header there is no body, so the request is complete already. False keeps
    // parse() from looking for one.
    if (!hasLength && !hasEncoding) {
        dispatch(c);
        return false;
    }
    c.phase = Connection::Phase::Body;
    c.deadline = Clock::now() + limits_.bodyTimeout;
    // A client that has already sent its whole body is not waiting for permission, so the interim
    // answer is skipped.
    if (expectContinue && (c.chunked || c.in.size() < c.length)) {
        static const std::string go = "HTTP/1.1 100 Continue\r\n\r\n";
        // Sent at once: nothing else is being written on the connection while a request is read.
        if (c.ssl)
            SSL_write(c.ssl, go.data(), static_cast<int>(go.size()));
        else
            [[maybe_unused]] const auto sent = ::send(c.fd, go.data(), go.size(), MSG_NOSIGNAL);
    }
    return true;
}

// Decodes chunks into c.body and returns true once the closing empty line is read. The state is
// kept in c.chunk and c.chunkLeft, so it can stop at any byte and go on with the next read. For
// "5", "hello", "0" and an empty line it passes through Size, Data, DataEnd, Size and Trailer.
bool HttpFront::parseChunked(Connection &c)
{
    using Chunk = Connection::Chunk;
    size_t pos = 0;
    bool complete = false;
    while (!complete) {
        if (c.chunk == Chunk::Size || c.chunk == Chunk::Trailer) {
            const size_t eol = c.in.find("\r\n", pos);
            if (eol == std::string::npos) {
                // A size or trailer line may wait for its line break only while it stays within
                // 1,024 bytes.
                if (c.in.size() - pos > 1024) {
                    fail(c, 400, "A chunk header is malformed.");
                    return false;
                }
                break;
            }
            const std::string line = c.in.substr(pos, eol - pos);
            pos = eol + 2;
            if (c.chunk == Chunk::Trailer) {
                // Trailer lines are read and dropped; the empty one ends the body.
                complete = line.empty();
                continue;
            }
            size_t digits = 0;
            size_t size = 0;
            // Hexadecimal, so "1a" gives 1 * 16 + 10 = 26. Eight digits at most keep the sum with
            // the body's size from overflowing 64 bits; a ninth digit is refused by the check
            // below.
            while (digits < line.size() && digits < 8 && std::isxdigit(static_cast<unsigned char>(line[digits]))) {
                const char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(line[digits])));
                size = size * 16 + static_cast<size_t>(ch <= '9' ? ch - '0' : ch - 'a' + 10);
                ++digits;
            }
            if (digits == 0 || (digits < line.size() && line[digits] != ';' && line[digits] != ' ')) {
                fail(c, 400, "A chunk header is malformed.");
                return false;
            }
            if (c.body.size() + size > limits_.maxBody) {
                fail(c, 413, "The request body is too large.");
                return false;
            }
            c.chunkLeft = size;
            c.chunk = size == 0 ? Chunk::Trailer : Chunk::Data;
        } else if (c.chunk == Chunk::Data) {
            // Takes what has arrived, up to the chunk's end. With 100 bytes due and 30 here, 70
            // remain for the next call.
            const size_t take = std::min(c.chunkLeft, c.in.size() - pos);
            c.body.append(c.in, pos, take);
            pos += take;
            c.chunkLeft -= take;
            if (c.chunkLeft > 0)
                break;
            c.chunk = Chunk::DataEnd;
        } else {
            if (c.in.size() - pos < 2)
                break;
            if (c.in.compare(pos, 2, "\r\n") != 0) {
                fail(c, 400, "A chunk is longer than its size.");
                return false;
            }
            pos += 2;
            c.chunk = Chunk::Size;
        }
    }
    // Drops only what was decoded. The failure paths return before this, because fail() has
    // cleared the input and may have destroyed the connection.
    c.in.erase(0, pos);
    return complete;
}

void HttpFront::dispatch(Connection &c)
{
    Job job;
    job.id = c.id;
    job.request = std::move(c.head);
    // The length is that of the decoded body, whichever way it was sent. An empty chunked body
    // gets "Content-Length: 0".
    if (!c.body.empty() || c.length > 0 || c.chunked)
        job.request += "Content-Length: " + std::to_string(c.body.size()) + "\r\n";
    job.request += "\r\n";
    job.request += c.body;
    c.body.clear();
    c.body.shrink_to_fit();
    job.peer = c.peer;
    job.peerPort = c.peerPort;
    job.local = c.local;
    job.localPort = c.localPort;
    // Counts this request as well: with a limit of 100 and 99 answered, this one is the last.
    job.last = c.served + 1 >= limits_.maxRequestsPerConnection || c.peerClosed;
    c.phase = Connection::Phase::Working;
    // Reading stops while a worker has the request, so a connection has one request in progress at
    // a time, answers keep their order and the client cannot fill the input buffer meanwhile.
    watch(c, 0);
    {
        std::lock_guard lock(jobsMutex_);
        jobs_.push_back(std::move(job));
    }
    jobsCv_.notify_one();
}

void HttpFront::finishDone()
{
    std::vector<Done> done;
    {
        std::lock_guard lock(doneMutex_);
        // The swap keeps the lock short; writing happens after it is released, so workers do not
        // wait for the network.
        done.swap(done_);
    }
    for (Done &d : done) {
        const auto it = conns_.find(d.id);
        // The connection was closed while the worker was busy, so nobody is left to receive the
        // answer.
        if (it == conns_.end())
            continue;
        Connection &c = *it->second;
        ++c.served;
        c.out = std::move(d.answer);
        c.outPos = 0;
        c.closeAfterWrite = d.close || c.peerClosed || stopping_;
        c.phase = Connection::Phase::Writing;
        c.deadline = Clock::now() + limits_.writeTimeout;
        writeSome(c);
    }
}

// Sends as much as the socket takes and returns when it is full; the next event continues from
// outPos. Once everything is sent it either starts draining or goes idle.
void HttpFront::writeSome(Connection &c)
{
    while (c.outPos < c.out.size()) {
        const size_t left = c.out.size() - c.outPos;
        ssize_t n;
        if (c.ssl) {
            // SSL_write takes an int, so one call is given at most 1 MiB of a large answer.
            const int r = SSL_write(c.ssl, c.out.data() + c.outPos, static_cast<int>(std::min<size_t>(left, 1 << 20)));
            if (r <= 0) {
                const int err = SSL_get_error(c.ssl, r);
                ERR_clear_error();
                if (err == SSL_ERROR_WANT_WRITE || err == SSL_ERROR_WANT_READ) {
                    watch(c, err == SSL_ERROR_WANT_WRITE ? EPOLLOUT : EPOLLIN);
                    return;
                }
                close(c);
                return;
            }
            n = r;
        } else {
            n = ::send(c.fd, c.out.data() + c.outPos, left, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                    watch(c, EPOLLOUT);
                    return;
                }
                close(c);
                return;
            }
        }
        c.outPos += static_cast<size_t>(n);
    }
    // Gives the memory back, so that an idle connection does not hold on to its last answer.
    c.out.clear();
    c.out.shrink_to_fit();
    c.outPos = 0;
    if (c.closeAfterWrite) {
        // Sends the TLS closing notice before the sending side is shut. The receiving side stays
        // open for draining.
        if (c.ssl)
            SSL_shutdown(c.ssl);
        ::shutdown(c.fd, SHUT_WR);
        c.phase = Connection::Phase::Draining;
        c.deadline = Clock::now() + kDrainTime;
        watch(c, EPOLLIN);
        return;
    }
    startIdle(c);
}

void HttpFront::startIdle(Connection &c)
{
    c.phase = Connection::Phase::Idle;
    c.deadline = Clock::now() + limits_.keepAlive;
    watch(c, EPOLLIN);
    // A request sent right behind the last one, or held inside TLS, is not announced by the socket again.
    if (!c.in.empty() || c.ssl)
        readSome(c);
}

// Answers a refused request without the engine and closes afterwards. The remaining input is
// dropped, because the start of a next request cannot be found in it. The answer is sent at once
// and c may be destroyed by it, so callers must return straight away.
void HttpFront::fail(Connection &c, int status, const std::string &detail)
{
    if (c.handshaking) {
        close(c);
        return;
    }
    c.in.clear();
    c.out = errorAnswer(status, detail);
    c.outPos = 0;
    c.closeAfterWrite = true;
    c.phase = Connection::Phase::Writing;
    c.deadline = Clock::now() + limits_.writeTimeout;
    writeSome(c);
}

void HttpFront::sweep()
{
    const auto now = Clock::now();
    if (acceptPaused_ && now >= acceptResume_) {
        acceptPaused_ = false;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = kListenId;
        epoll_ctl(epollFd_, EPOLL_CTL_MOD, listenFd_, &ev);
    }
    // Ids are gathered first because closing erases from conns_, which must not happen while it is
    // being walked.
    std::vector<uint64_t> late;
    // A request with a worker is exempt: how long a handler may run is not limited here.
    for (const auto &[id, c] : conns_)
        if (c->phase != Connection::Phase::Working && now >= c->deadline)
            late.push_back(id);
    for (const uint64_t id : late) {
        Connection &c = *conns_.at(id);
        using Phase = Connection::Phase;
        // Only a client that has begun a request is told 408. Idle connections, unfinished
        // handshakes, stalled writes and finished drains are closed without a word.
        if (!c.handshaking && (c.phase == Phase::Body || (c.phase == Phase::Head && !c.in.empty())))
            fail(c, 408, "The request took too long to arrive.");
        else
            close(c);
    }
}

} // namespace zs
