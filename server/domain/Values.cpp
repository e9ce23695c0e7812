/*
 * Checks and converts the values that requests carry, and builds the errors that answer bad ones.
 * The field readers look a name up in a JSON body and either return a typed value or throw an
 * HttpError made by fieldError, with status 400 and the field's name in its body. Money and
 * quantity fields share decimalField, which leaves the parsing to the type's own read(). The rest
 * converts between milliseconds and ISO times, checks dates, rounds doubles and escapes text for
 * HTML.
 */
#include "domain/Values.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <regex>

namespace zs {

// The exception's own text holds just the status; the JSON answer travels in body.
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

HttpError fieldError(const std::string &field, const std::string &message)
{
    Json body = Json::object();
    // The message stands in an array under the field's name, while detailError puts a plain text
    // under "detail".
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

// Accepts a JSON number or a text. The text is checked character by character and copied into
// clean with a comma turned into a point, so strtod sees "12.5" for "12,5" and does not meet forms
// such as "inf" or hexadecimal, which it would accept.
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
    // A plain decimal: optional minus, up to 15 digits, optional point or comma and up to 9 digits.
    const std::string &text = v.get_ref<const std::string &>();
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    std::string clean;
    if (i < n && text[i] == '-')
        clean += text[i++];
    size_t whole = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
        clean += text[i++];
        ++whole;
    }
    // At least one digit must stand before the point, so ".5" is refused.
    if (whole == 0 || whole > 15)
        return std::nullopt;
    if (i < n && (text[i] == '.' || text[i] == ',')) {
        ++i;
        clean += '.';
        size_t frac = 0;
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
            clean += text[i++];
            ++frac;
        }
        if (frac == 0 || frac > 9)
            return std::nullopt;
    }
    // An exponent, as older tills wrote large quantities ("1e+05"); the value must stay a plain
    // magnitude, so the exponent is small.
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        clean += text[i++];
        if (i < n && (text[i] == '+' || text[i] == '-'))
            clean += text[i++];
        size_t exp = 0;
        while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
            clean += text[i++];
            ++exp;
        }
        if (exp == 0 || exp > 2)
            return std::nullopt;
    }
    while (i < n && text[i] == ' ')
        ++i;
    // Anything left over after the number and its trailing spaces refuses the whole text.
    if (i != n)
        return std::nullopt;
    const double value = std::strtod(clean.c_str(), nullptr);
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

double round2(double v)
{
    const double r = std::round(v * 100.0) / 100.0;
    // Rounding -0.001 gives negative zero, which equals 0.0 and is replaced here, so that no "-0"
    // gets written out.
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

std::string isoFromMs(int64_t ms)
{
    // Seconds and milliseconds are split here: 1500 becomes 1970-01-01T00:00:01.500Z.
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

std::optional<int64_t> parseIsoMs(const std::string &text)
{
    // yyyy-MM-ddTHH:mm:ss, optional fraction, then "Z", an offset (+05:00 or +0500) or nothing for UTC.
    const auto digits = [&](size_t at, size_t count) -> std::optional<int> {
        // A range past the end gives nothing, so the offset below can be read without checking the
        // length first.
        if (at + count > text.size())
            return std::nullopt;
        int value = 0;
        for (size_t i = at; i < at + count; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(text[i])))
                return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    // The length comes first, as the fixed positions after it are read without further checks.
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != ' ') || text[13] != ':'
        || text[16] != ':')
        return std::nullopt;
    const auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2), hour = digits(11, 2),
               minute = digits(14, 2), second = digits(17, 2);
    // A second of 60, as in a leap second, is let through; timegm carries it into the next minute.
    if (!year || !month || !day || !hour || !minute || !second || *month < 1 || *month > 12 || *day < 1 || *day > 31
        || *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = *year - 1900;
    tm.tm_mon = *month - 1;
    tm.tm_mday = *day;
    tm.tm_hour = *hour;
    tm.tm_min = *minute;
    tm.tm_sec = *second;
    // timegm takes the fields as UTC whatever zone the process runs in; a written offset is
    // applied at the end.
    int64_t ms = static_cast<int64_t>(timegm(&tm)) * 1000;
    size_t i = 19;
    if (i < text.size() && text[i] == '.') {
        ++i;
        int fracDigits = 0;
        int frac = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            // Digits after the third are checked and counted but dropped, not rounded: ".1239"
            // gives 123 ms. Shorter fractions are padded below, so ".5" gives 500.
            if (fracDigits < 3)
                frac = frac * 10 + (text[i] - '0');
            ++fracDigits;
            ++i;
        }
        if (fracDigits == 0 || fracDigits > 9)
            return std::nullopt;
        for (int k = fracDigits; k < 3; ++k)
            frac *= 10;
        ms += frac;
    }
    if (i == text.size())
        return ms;
    if (text[i] == 'Z')
        return i + 1 == text.size() ? std::optional(ms) : std::nullopt;
    if (text[i] != '+' && text[i] != '-')
        return std::nullopt;
    const bool plus = text[i] == '+';
    const auto oh = digits(i + 1, 2);
    size_t at = i + 3;
    if (at < text.size() && text[at] == ':')
        ++at;
    const auto om = digits(at, 2);
    // The minutes must end the text, so nothing may follow the offset.
    if (!oh || !om || at + 2 != text.size() || *oh > 23 || *om > 59)
        return std::nullopt;
    const int64_t shift = (*oh * 60 + *om) * 60000LL;
    // A time ahead of UTC is moved back: 05:00 at +05:00 is 00:00 UTC.
    return plus ? ms - shift : ms + shift;
}

bool isValidDate(const std::string &text)
{
    // Static, so the pattern is compiled once and not on each call.
    static const std::regex pattern(R"(^(\d{4})-(\d{2})-(\d{2})$)");
    std::smatch m;
    if (!std::regex_match(text, m, pattern))
        return false;
    std::tm tm{};
    tm.tm_year = std::stoi(m[1]) - 1900;
    tm.tm_mon = std::stoi(m[2]) - 1;
    tm.tm_mday = std::stoi(m[3]);
    tm.tm_hour = 12;
    // timegm normalises the copy, and a date that does not exist comes back changed: 2023-02-30
    // turns into 2 March, its month no longer matches and the date is refused.
    std::tm check = tm;
    timegm(&check);
    return check.tm_year == tm.tm_year && check.tm_mon == tm.tm_mon && check.tm_mday == tm.tm_mday;
}

const Json &requireObject(const Json &body)
{
    // Without this check the field readers would find no members in an array or a number and treat
    // every field as missing.
    if (!body.is_object())
        throw detailError(400, "A JSON object is expected.");
    return body;
}

// The fallback stands in for a missing or null field. A text that is empty or blank is returned as
// an empty string when the field is optional, and refused when it is required.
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
    // Measured after trimming, so surrounding blanks do not count towards the limit.
    if (value.size() > maxLen)
        throw fieldError(name, "At most " + std::to_string(maxLen) + " characters.");
    return value;
}

std::optional<bool> boolField(const Json &body, const char *name)
{
    // A missing or null field gives nothing, which lets the caller tell it from an explicit false.
    const auto it = body.find(name);
    if (it == body.end() || it->is_null())
        return std::nullopt;
    if (!it->is_boolean())
        throw fieldError(name, "Must be true or false.");
    return it->get<bool>();
}

namespace {

// T is Money or Qty: it needs a static read() and ordering. Both bounds are inclusive.
template <class T>
T decimalField(const Json &body, const char *name, T min, T max)
{
    const auto it = body.find(name);
    if (it == body.end() || it->is_null())
        throw fieldError(name, "This field is required.");
    // read() gives nothing both for a bad text and for a number past the type's own limit. For a
    // money field 1e20 is still a number to readNumber and so is out of range, while "abc" is not
    // a number.
    const auto v = T::read(*it);
    if (!v) {
        // A number past every bound is out of range; anything else is no number.
        if (readNumber(*it))
            throw fieldError(name, "Out of range.");
        throw fieldError(name, "Must be a number.");
    }
    if (*v < min || *v > max)
        throw fieldError(name, "Out of range.");
    return *v;
}

} // namespace

Money moneyField(const Json &body, const char *name, Money min, Money max)
{
    return decimalField(body, name, min, max);
}

Qty qtyField(const Json &body, const char *name, Qty min, Qty max)
{
    return decimalField(body, name, min, max);
}

std::optional<int64_t> intField(const Json &body, const char *name)
{
    const auto it = body.find(name);
    if (it == body.end() || it->is_null())
        return std::nullopt;
    // A number written with a fraction part, such as 2.0, is refused too, and so is a text of
    // digits.
    if (!it->is_number_integer())
        throw fieldError(name, "Must be an integer.");
    return it->get<int64_t>();
}

std::string htmlEscape(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the ampersand of an inserted entity is not escaped again. Both
    // kinds of quote are replaced, which lets the result stand inside a quoted attribute as well
    // as between tags.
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
