#pragma once

#include <httplib.h>

#include <string>

namespace zs {

// cpp-httplib with its routes, handlers and answer writer, driven one whole request at a time.
class HttpEngine : public httplib::Server {
public:
    // Runs one complete request held in `request`; gives the answer's bytes and whether to close afterwards.
    std::string handle(const std::string &request, const std::string &peer, int peerPort, const std::string &local,
                       int localPort, bool lastOnConnection, bool &closeAfter);
};

} // namespace zs
