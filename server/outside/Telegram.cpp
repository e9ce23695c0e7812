/*
 * Sends one message through the Bot API and turns every result into an outcome with a readable
 * reason. telegramSend() first checks that a token is set and that the address splits into origin
 * and path, then posts JSON and judges the answer by both its HTTP status and its "ok" field.
 * checkTelegramApi() uses the same splitting, so an address it accepts also passes that step when
 * sending.
 */
#include "outside/Telegram.h"

#include "domain/Values.h"

#include <httplib.h>

#include <regex>

namespace zs {

namespace {

struct BaseUrl {
    std::string origin; // scheme://host[:port]
    std::string path;   // without the trailing slash
};

std::optional<BaseUrl> splitUrl(const std::string &url)
{
    // Group 1 is the origin, group 2 the optional path; a query, fragment or user name makes the
    // match fail.
    static const std::regex pattern(R"(^(https?://[A-Za-z0-9.\-]+(?::\d{1,5})?|https?://\[[0-9A-Fa-f:]+\](?::\d{1,5})?)(/[A-Za-z0-9._~/\-]*)?$)");
    std::smatch m;
    if (!std::regex_match(url, m, pattern))
        return std::nullopt;
    BaseUrl base{m[1].str(), m[2].str()};
    while (!base.path.empty() && base.path.back() == '/')
        base.path.pop_back();
    return base;
}

// The token must never leave the server, also not inside a text some other party wrote.
std::string withoutToken(std::string text, const std::string &token)
{
    // An empty search text matches everywhere, and the loop below would never end.
    if (token.empty())
        return text;
    for (auto at = text.find(token); at != std::string::npos; at = text.find(token, at))
        text.replace(at, token.size(), "***");
    return text;
}

} // namespace

bool isBotToken(const std::string &token)
{
    static const std::regex pattern(R"(^\d{1,20}:[A-Za-z0-9_\-]{20,100}$)");
    return std::regex_match(token, pattern);
}

std::string checkTelegramApi(const std::string &url)
{
    return splitUrl(url) ? std::string() : "the Telegram API address must be http:// or https:// with a host";
}

TelegramOutcome telegramSend(const TelegramSettings &settings, const std::string &chatId, const std::string &text)
{
    if (!settings.configured())
        return {false, "Telegram is not configured on this server."};
    const auto base = splitUrl(settings.api);
    if (!base)
        return {false, "The Telegram API address of this server is not usable."};

    Json body;
    // Chat ids are numbers (groups and channels negative); Telegram takes them as numbers.
    try {
        body["chat_id"] = std::stoll(chatId);
    } catch (const std::exception &) {
        // Ids that stoll cannot read, such as "@shop", go out as text.
        body["chat_id"] = chatId;
    }
    body["text"] = text;
    body["parse_mode"] = "HTML";
    body["disable_web_page_preview"] = true;

    httplib::Client client(base->origin);
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(10, 0);
    client.set_write_timeout(10, 0);
    // A redirect thus comes back as a plain 3xx answer and counts as a failure below.
    client.set_follow_location(false);
    const std::string path = base->path + "/bot" + settings.token + "/sendMessage";
    // The replace handler swaps broken UTF-8 in the text for U+FFFD, where the default one would
    // throw.
    const httplib::Result result = client.Post(path, body.dump(-1, ' ', false, Json::error_handler_t::replace),
                                               "application/json");
    if (!result)
        return {false, "Telegram could not be reached: " + httplib::to_string(result.error()) + "."};

    // With exceptions off, a body that is not JSON gives a discarded value, which fails
    // is_object() and leads to the HTTP status text.
    const Json answer = Json::parse(result->body, nullptr, false);
    if (answer.is_object() && answer.value("ok", false) == true && result->status == 200)
        return {true, {}};
    std::string detail;
    if (answer.is_object() && answer.contains("description") && answer["description"].is_string())
        detail = answer["description"].get<std::string>();
    else
        detail = "Telegram answered HTTP " + std::to_string(result->status) + ".";
    if (detail.size() > 500)
        detail.resize(500);
    return {false, withoutToken(detail, settings.token)};
}

} // namespace zs
