#pragma once

#include <map>
#include <string>

// One TCP connection to the server that sends exactly the bytes given, for requests that a client library
// would refuse to make: broken framing, slow or endless headers, chosen source addresses.
class RawHttp {
public:
    struct Answer {
        int status = 0; // 0 when no answer arrived
        std::map<std::string, std::string> headers; // names in lower case
        std::string body;
    };

    RawHttp() = default;
    ~RawHttp();
    RawHttp(const RawHttp &) = delete;
    RawHttp &operator=(const RawHttp &) = delete;
    RawHttp(RawHttp &&other) noexcept;

    // Connects to 127.0.0.1:port, from `source` (another loopback address) when given.
    bool open(int port, const std::string &source = {});
    [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
    // Sends everything; false when the server closed or reset the connection.
    bool send(const std::string &bytes);
    void shutdownWrite();
    // Reads one answer (head and a Content-Length body) within the time.
    Answer read(int timeoutMs);
    // True when the server closes the connection within the time.
    bool closedWithin(int timeoutMs);
    void close();

    // A whole request on a fresh connection.
    static Answer request(int port, const std::string &bytes, const std::string &source = {}, int timeoutMs = 30000);
    // A request text with a JSON body and the usual headers.
    static std::string post(const std::string &path, const std::string &body, const std::string &token = {});
    static std::string get(const std::string &path, const std::string &token = {});

private:
    int fd_ = -1;
    std::string buffer_;
};
