#include "RawHttp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

int leftMs(Clock::time_point end)
{
    return static_cast<int>(
        std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count()));
}

} // namespace

RawHttp::~RawHttp()
{
    close();
}

RawHttp::RawHttp(RawHttp &&other) noexcept
    : fd_(other.fd_)
    , buffer_(std::move(other.buffer_))
{
    other.fd_ = -1;
}

bool RawHttp::open(int port, const std::string &source)
{
    close();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return false;
    if (!source.empty()) {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source.c_str(), &from.sin_addr);
        if (::bind(fd_, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0) {
            close();
            return false;
        }
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::connect(fd_, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        close();
        return false;
    }
    return true;
}

bool RawHttp::send(const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

void RawHttp::shutdownWrite()
{
    ::shutdown(fd_, SHUT_WR);
}

RawHttp::Answer RawHttp::read(int timeoutMs)
{
    Answer answer;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t headEnd = std::string::npos;
    size_t length = 0;
    for (;;) {
        if (headEnd == std::string::npos) {
            headEnd = buffer_.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                const std::string head = buffer_.substr(0, headEnd);
                if (head.rfind("HTTP/1.", 0) == 0 && head.size() > 12)
                    answer.status = std::atoi(head.c_str() + 9);
                size_t pos = head.find("\r\n");
                while (pos != std::string::npos) {
                    const size_t next = head.find("\r\n", pos + 2);
                    const std::string line = head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
                    const size_t colon = line.find(':');
                    if (colon != std::string::npos) {
                        std::string name = line.substr(0, colon);
                        for (char &ch : name)
                            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                        answer.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
                    }
                    pos = next;
                }
                length = answer.headers.count("content-length") ? std::stoul(answer.headers["content-length"]) : 0;
                // An interim answer is skipped.
                if (answer.status == 100) {
                    buffer_.erase(0, headEnd + 4);
                    headEnd = std::string::npos;
                    answer = Answer();
                    continue;
                }
            }
        }
        if (headEnd != std::string::npos && buffer_.size() >= headEnd + 4 + length) {
            answer.body = buffer_.substr(headEnd + 4, length);
            buffer_.erase(0, headEnd + 4 + length);
            return answer;
        }
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, leftMs(end)) <= 0)
            return Answer();
        char buf[65536];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0)
            return Answer();
        buffer_.append(buf, static_cast<size_t>(n));
    }
}

bool RawHttp::closedWithin(int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, leftMs(end)) <= 0)
            return false;
        char buf[4096];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0)
            return true;
    }
}

void RawHttp::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    buffer_.clear();
}

RawHttp::Answer RawHttp::request(int port, const std::string &bytes, const std::string &source, int timeoutMs)
{
    RawHttp c;
    if (!c.open(port, source))
        return Answer();
    c.send(bytes);
    return c.read(timeoutMs);
}

std::string RawHttp::post(const std::string &path, const std::string &body, const std::string &token)
{
    std::string out = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    if (!token.empty())
        out += "Authorization: Token " + token + "\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return out;
}

std::string RawHttp::get(const std::string &path, const std::string &token)
{
    std::string out = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.empty())
        out += "Authorization: Token " + token + "\r\n";
    return out + "\r\n";
}
