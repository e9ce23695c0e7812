#pragma once

#include "api/Api.h"
#include "http/HttpFront.h"
#include "api/IdempotentReplies.h"
#include "outside/Telegram.h"

#include <httplib.h>

#include <functional>
#include <string>

namespace zs {

// The HTTP side: routes, token check, body limits and error answers, over one DataStore.
class ZarivoServer {
public:
    explicit ZarivoServer(DataStore &db, FrontLimits limits = {});

    // Serves HTTPS with this certificate chain and key; gives an error text, empty on success.
    std::string useTls(const std::string &certFile, const std::string &keyFile);
    // Binds the address; port 0 picks a free one. Gives the bound port, or -1 on failure.
    int bind(const std::string &host, int port);
    // Serves until stop() is called.
    bool listen();
    void stop();

    // Where Telegram notices go; set before listening.
    void setTelegram(TelegramSettings settings) { telegram_ = std::move(settings); }

    static constexpr size_t kMaxBody = 4 * 1024 * 1024;

private:
    using Handler = std::function<Reply(DataStore &, Request &)>;
    // TokenMinting: signed in, and the answer carries a new token, so it is never kept for a repeated key.
    enum class Access { Public, Token, TokenMinting };

    void route(const char *method, const std::string &pattern, Access access, Handler handler);
    void serve(const httplib::Request &in, httplib::Response &out, Access access, const Handler &handler);
    Caller authenticate(const httplib::Request &in);

    DataStore &db_;
    IdempotentReplies idempotent_{db_};
    HttpEngine http_;
    HttpFront front_;
    TelegramSettings telegram_;
};

} // namespace zs
