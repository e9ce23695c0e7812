#pragma once

#include <string>

namespace zs {

// Where the server sends Telegram messages. The token stays in memory only: it is never logged and
// never part of an answer.
struct TelegramSettings {
    static constexpr const char *defaultApi = "https://api.telegram.org";
    std::string api = defaultApi;
    std::string token;

    [[nodiscard]] bool configured() const { return !token.empty(); }
};

// A bot token as BotFather hands it out ("123456:ABC-def_..."); anything else would change the URL.
[[nodiscard]] bool isBotToken(const std::string &token);
// An http(s) base address of the Bot API, optionally with a path; empty when acceptable, else why not.
[[nodiscard]] std::string checkTelegramApi(const std::string &url);

struct TelegramOutcome {
    bool ok = false;
    // Why it failed, readable by the shop; the Bot API's own description when it refused.
    std::string detail;
};

// One "sendMessage" with HTML formatting; waits at most a few seconds.
[[nodiscard]] TelegramOutcome telegramSend(const TelegramSettings &settings, const std::string &chatId,
                                           const std::string &text);

} // namespace zs
