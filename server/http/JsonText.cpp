/*
 * Appends JSON to one growing string as the calls arrive, so call order is document order and the
 * caller must pair each begin with its end. Every value goes through beforeValue(), which decides
 * on the comma from a stack holding one flag per open container. key() writes its name as a text
 * and then sets a flag that lets the following value skip that decision. Texts are escaped and
 * repaired byte by byte, while raw() adds its input unchanged.
 */
#include "http/JsonText.h"

#include <charconv>
#include <cmath>

namespace zs {

namespace {

// Length of the valid UTF-8 sequence at `i`, or 0.
size_t utf8Length(std::string_view s, size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    uint32_t min = 0;
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0) {
        n = 2;
        min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    // The mask keeps the payload bits of the lead byte: for C3 A9, n is 2, C3 & 1F gives 3, and
    // adding the low six bits of A9 makes E9.
    uint32_t cp = c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Refuses overlong forms (C0 80 decodes to 0, below min 80), surrogates and values past the
    // Unicode range.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

} // namespace

void JsonText::beforeValue()
{
    // The comma for this pair was already settled when key() wrote the name.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back())
            out_ += ',';
        first_.back() = false;
    }
}

JsonText &JsonText::beginObject()
{
    beforeValue();
    out_ += '{';
    first_.push_back(true);
    return *this;
}

JsonText &JsonText::endObject()
{
    out_ += '}';
    first_.pop_back();
    return *this;
}

JsonText &JsonText::beginArray()
{
    beforeValue();
    out_ += '[';
    first_.push_back(true);
    return *this;
}

JsonText &JsonText::endArray()
{
    out_ += ']';
    first_.pop_back();
    return *this;
}

JsonText &JsonText::key(std::string_view name)
{
    // Must run before afterKey_ is set, since string() calls beforeValue() itself and would use up
    // the flag.
    string(name);
    out_ += ':';
    afterKey_ = true;
    return *this;
}

JsonText &JsonText::string(std::string_view text)
{
    beforeValue();
    out_ += '"';
    static constexpr char hex[] = "0123456789abcdef";
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const size_t n = utf8Length(text, i);
            if (n == 0) {
                // Writes U+FFFD and moves on one byte only, so valid text right after a broken
                // byte survives.
                out_ += "\xEF\xBF\xBD";
                ++i;
            } else {
                out_.append(text.substr(i, n));
                i += n;
            }
            continue;
        }
        switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\b': out_ += "\\b"; break;
        case '\f': out_ += "\\f"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        default:
            if (c < 0x20) {
                out_ += "\\u00";
                out_ += hex[c >> 4];
                out_ += hex[c & 0xF];
            } else {
                out_ += static_cast<char>(c);
            }
        }
        ++i;
    }
    out_ += '"';
    return *this;
}

JsonText &JsonText::null()
{
    beforeValue();
    out_ += "null";
    return *this;
}

JsonText &JsonText::boolean(bool v)
{
    beforeValue();
    out_ += v ? "true" : "false";
    return *this;
}

JsonText &JsonText::integer(int64_t v)
{
    beforeValue();
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
    return *this;
}

JsonText &JsonText::number(double v)
{
    beforeValue();
    // JSON has no notation for infinity or NaN.
    if (!std::isfinite(v)) {
        out_ += "null";
        return *this;
    }
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    const std::string_view digits(buf, static_cast<size_t>(r.ptr - buf));
    out_ += digits;
    // Whole values come out without a point, so 5 becomes 5.0.
    if (digits.find('.') == std::string_view::npos)
        out_ += ".0";
    return *this;
}

JsonText &JsonText::raw(std::string_view json)
{
    beforeValue();
    out_ += json;
    return *this;
}

} // namespace zs
