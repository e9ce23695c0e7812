#include "http/BodyJson.h"

#include <vector>

namespace zs {

namespace {

// What nlohmann's ordered_json allocates on 64-bit glibc, measured: a value in an array, a member (key string
// and value) in an object, the vector behind an array or object, the std::string behind a string value.
constexpr size_t kSlot = 16;
constexpr size_t kMemberSlot = 48;
constexpr size_t kContainer = 32;
constexpr size_t kStringObject = 48;
constexpr size_t kShortString = 15; // longer strings take a heap block of their own

size_t stringCost(size_t length)
{
    return length > kShortString ? length + 1 + 16 : 0;
}

struct Open {
    bool object = false;
    size_t count = 0;
    bool keyNext = false; // inside an object: the next string is a member name
};

// One linear pass over the text that counts what the parser would build; it does not validate JSON.
void checkShape(std::string_view text)
{
    const size_t budget = std::max(BodyLimits::kMemoryFloor, text.size() * BodyLimits::kMemoryFactor);
    std::vector<Open> stack;
    stack.reserve(BodyLimits::kMaxDepth);
    size_t cost = 0;
    size_t values = 0;
    const auto tooLarge = [] { return detailError(400, "The body is too large or too deeply nested."); };
    const auto value = [&](size_t extra) {
        ++values;
        if (!stack.empty() && stack.back().object)
            stack.back().keyNext = false;
        cost += (stack.empty() || !stack.back().object ? kSlot : 0) + extra;
    };
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char ch = text[i];
        switch (ch) {
        case ' ':
        case '\t':
        case '\r':
        case '\n':
        case ':':
            break;
        case '"': {
            size_t j = i + 1;
            while (j < n && text[j] != '"')
                j += text[j] == '\\' ? 2 : 1;
            const size_t length = std::min(j, n) - i - 1;
            if (!stack.empty() && stack.back().object && stack.back().keyNext) {
                stack.back().keyNext = false;
                cost += kMemberSlot + stringCost(length);
            } else {
                value(kStringObject + stringCost(length));
            }
            i = j;
            break;
        }
        case '[':
        case '{':
            if (static_cast<int>(stack.size()) >= BodyLimits::kMaxDepth)
                throw detailError(400, "The body is nested too deeply.");
            value(kContainer);
            stack.push_back(Open{ch == '{', 0, ch == '{'});
            break;
        case ']':
        case '}':
            if (!stack.empty())
                stack.pop_back();
            break;
        case ',':
            if (!stack.empty()) {
                Open &open = stack.back();
                ++open.count;
                if (open.object ? open.count >= BodyLimits::kMaxMembers : open.count >= BodyLimits::kMaxElements)
                    throw tooLarge();
                open.keyNext = open.object;
            }
            break;
        default:
            // A number, true, false or null: skip to its end.
            value(0);
            while (i + 1 < n && std::string_view(",]} \t\r\n:").find(text[i + 1]) == std::string_view::npos)
                ++i;
            break;
        }
        if (cost > budget || values > BodyLimits::kMaxValues)
            throw tooLarge();
    }
}

} // namespace

Json parseBody(std::string_view text)
{
    checkShape(text);
    Json body = Json::parse(text.begin(), text.end(), nullptr, false);
    if (body.is_discarded())
        throw detailError(400, "The body is not valid JSON.");
    return body;
}

} // namespace zs
