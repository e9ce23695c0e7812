/*
 * Runs one complete HTTP request through httplib without a socket. handle() wraps the request text
 * and an empty answer string in a MemoryStream, and process_request() reads from the one and
 * appends to the other while it routes and runs the handlers. The caller must pass a whole
 * request, because the stream cannot wait for more bytes.
 */
#include "http/HttpEngine.h"

#include <algorithm>
#include <cstring>

namespace zs {

namespace {

// One whole request in memory, as httplib reads it, and the answer it writes.
class MemoryStream : public httplib::Stream {
public:
    MemoryStream(const std::string &in, std::string &out, const std::string &peer, int peerPort,
                 const std::string &local, int localPort)
        : in_(in)
        , out_(out)
        , peer_(peer)
        , peerPort_(peerPort)
        , local_(local)
        , localPort_(localPort)
    {
    }
    bool is_readable() const override { return pos_ < in_.size(); }
    bool is_writable() const override { return true; }
    ssize_t read(char *ptr, size_t size) override
    {
        // Gives at most what is left, then 0 at the end of the request, which httplib takes as the
        // end of input.
        const size_t n = std::min(size, in_.size() - pos_);
        std::memcpy(ptr, in_.data() + pos_, n);
        pos_ += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char *ptr, size_t size) override
    {
        out_.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        ip = peer_;
        port = peerPort_;
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        ip = local_;
        port = localPort_;
    }
    // No socket behind it: httplib must not wait on one.
    socket_t socket() const override { return INVALID_SOCKET; }

private:
    // Held by reference, so the strings given to the constructor must outlive the stream; handle()
    // keeps them alive for the whole call.
    const std::string &in_;
    std::string &out_;
    const std::string &peer_;
    int peerPort_;
    const std::string &local_;
    int localPort_;
    size_t pos_ = 0;
};

} // namespace

std::string HttpEngine::handle(const std::string &request, const std::string &peer, int peerPort,
                               const std::string &local, int localPort, bool lastOnConnection, bool &closeAfter)
{
    std::string answer;
    MemoryStream stream(request, answer, peer, peerPort, local, localPort);
    bool closed = false;
    const bool ok = process_request(stream, lastOnConnection, closed, [](httplib::Request &) {});
    // A failed request closes the connection as well, even when httplib did not set the flag.
    closeAfter = !ok || closed || lastOnConnection;
    return answer;
}

} // namespace zs
