/*
 * Checks and converts values on their way in and out of the endpoints: JSON fields, numbers, dates
 * and text for HTML. The field readers return a value or throw an HttpError that carries the
 * status and body of the answer, while readNumber and parseIsoMs return nothing on bad input and
 * leave the error to the caller. Times are milliseconds since 1970 in UTC; localDay alone uses the
 * local zone of the process.
 */
#include "Values.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <regex>

namespace zs {

HttpError::HttpError(int s, Json b)
    : std::runtime_error("http " + std::to_string(s))
    , status(s)
    , body(std::move(b))
{
}

HttpError detailError(int status, const std::string &detail)
{
    return HttpError(status, Json{{"detail", detail}});
}

// The message is wrapped in a list under the field's name; describeBody in SyncApi.cpp relies on
// this shape.
HttpError fieldError(const std::string &field, const std::string &message)
{
    Json body = Json::object();
    body[field] = Json::array({message});
    return HttpError(400, body);
}

HttpError notFound()
{
    return detailError(404, "Not found.");
}

HttpError forbidden()
{
    return detailError(403, "You do not have permission to perform this action.");
}

// Accepts a finite JSON number or a plain decimal text with point or comma: " 12,5 " gives 12.5.
// Texts such as "1e5" or "+5" are refused.
std::optional<double> readNumber(const Json &v)
{
    if (v.is_number()) {
        const double d = v.get<double>();
        if (!std::isfinite(d))
            return std::nullopt;
        return d;
    }
    if (!v.is_string())
        return std::nullopt;
    static const std::regex pattern(R"(^\s*-?\d{1,15}([.,]\d{1,9})?\s*$)");
    std::string text = v.get<std::string>();
    if (!std::regex_match(text, pattern))
        return std::nullopt;
    for (char &c : text)
        if (c == ',')
            c = '.';
    return std::strtod(text.c_str(), nullptr);
}

double round2(double v)
{
    const double r = std::round(v * 100.0) / 100.0;
    // Turns negative zero into plain zero: -0.001 rounds to -0.0, which would otherwise be written
    // with a minus sign.
    return r == 0.0 ? 0.0 : r;
}

double round3(double v)
{
    const double r = std::round(v * 1000.0) / 1000.0;
    return r == 0.0 ? 0.0 : r;
}

int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Fields have fixed widths, so texts with four-digit years sort in time order. 1500 gives
// 1970-01-01T00:00:01.500Z.
std::string isoFromMs(int64_t ms)
{
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms % 1000));
    return buf;
}

std::string nowIso()
{
    return isoFromMs(nowMs());
}

// A time without a zone is read as UTC. Second 60 is let through for leap seconds, and timegm
// carries it into the next minute.
std::optional<int64_t> parseIsoMs(const std::string &text)
{
    static const std::regex pattern(
        R"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2}):(\d{2})(\.(\d{1,9}))?(Z|[+-]\d{2}:?\d{2})?$)");
    std::smatch m;
    if (!std::regex_match(text, m, pattern))
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = std::stoi(m[1]) - 1900;
    tm.tm_mon = std::stoi(m[2]) - 1;
    tm.tm_mday = std::stoi(m[3]);
    tm.tm_hour = std::stoi(m[4]);
    tm.tm_min = std::stoi(m[5]);
    tm.tm_sec = std::stoi(m[6]);
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59
        || tm.tm_sec > 60)
        return std::nullopt;
    int64_t ms = static_cast<int64_t>(timegm(&tm)) * 1000;
    if (m[8].matched) {
        std::string frac = m[8].str();
        // Pads or cuts to milliseconds: "5" becomes 500 and "123456" becomes 123.
        frac.resize(3, '0');
        ms += std::stoi(frac);
    }
    if (m[9].matched && m[9].str() != "Z") {
        std::string off = m[9].str();
        off.erase(std::remove(off.begin(), off.end(), ':'), off.end());
        const int hours = std::stoi(off.substr(1, 2));
        const int minutes = std::stoi(off.substr(3, 2));
        const int64_t shift = (hours * 60 + minutes) * 60000LL;
        // Local time east of UTC is ahead, so a plus offset is subtracted: +05:30 is 330 minutes,
        // and 19800000 ms are taken off.
        ms += off[0] == '+' ? -shift : shift;
    }
    return ms;
}

std::string localDay(int64_t ms)
{
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    localtime_r(&secs, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

bool isValidDate(const std::string &text)
{
    static const std::regex pattern(R"(^(\d{4})-(\d{2})-(\d{2})$)");
    std::smatch m;
    if (!std::regex_match(text, m, pattern))
        return false;
    std::tm tm{};
    tm.tm_year = std::stoi(m[1]) - 1900;
    tm.tm_mon = std::stoi(m[2]) - 1;
    tm.tm_mday = std::stoi(m[3]);
    tm.tm_hour = 12;
    std::tm check = tm;
    // timegm moves an impossible date to a real one, which the comparison then catches: 2023-02-30
    // turns into March 2. It rewrites its argument, hence the copy.
    timegm(&check);
    return check.tm_year == tm.tm_year && check.tm_mon == tm.tm_mon && check.tm_mday == tm.tm_mday;
}

const Json &requireObject(const Json &body)
{
    if (!body.is_object())
        throw detailError(400, "A JSON object is expected.");
    return body;
}

// An absent or null field gives the fallback, unchecked. A blank optional text gives an empty
// string and not the fallback. The length is counted in bytes after trimming.
std::string textField(const Json &body, const char *name, bool required, size_t maxLen, const std::string &fallback)
{
    const auto it = body.find(name);
    if (it == body.end() || it->is_null()) {
        if (required)
            throw fieldError(name, "This field is required.");
        return fallback;
    }
    if (!it->is_string())
        throw fieldError(name, "Must be a text.");
    std::string value = it->get<std::string>();
    const auto first = value.find_first_not_of(" \t\r\n");
    const auto last = value.find_last_not_of(" \t\r\n");
    value = first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
    if (required && value.empty())
        throw fieldError(name, "This field may not be blank.");
    if (value.size() > maxLen)
        throw fieldError(name, "At most " + std::to_string(maxLen) + " characters.");
    return value;
}

// An empty result means "not sent", which lets a patch tell a missing field from false.
std::optional<bool> boolField(const Json &body, const char *name)
{
    const auto it = body.find(name);
    if (it == body.end() || it->is_null())
        return std::nullopt;
    if (!it->is_boolean())
        throw fieldError(name, "Must be true or false.");
    return it->get<bool>();
}

std::optional<int64_t> intField(const Json &body, const char *name)
{
    const auto it = body.find(name);
    if (it == body.end() || it->is_null())
        return std::nullopt;
    // A number written with a fraction, such as 5.0, is refused too.
    if (!it->is_number_integer())
        throw fieldError(name, "Must be an integer.");
    return it->get<int64_t>();
}

// Both kinds of quote are replaced, so the result also fits inside a quoted attribute. Text must
// pass through once: a second call would escape the ampersands written by the first.
std::string htmlEscape(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace zs
