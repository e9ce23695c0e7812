#pragma once

#include "domain/Values.h"

#include <string_view>

namespace zs {

// Request bodies are parsed only when their shape stays within what the client sends: nesting, members per
// object, elements per array, and the memory the parsed document would take. Deeper or larger shapes are
// refused before the parser sees them, so no body can exhaust the stack or take time or memory out of
// proportion to its size.
struct BodyLimits {
    static constexpr int kMaxDepth = 64;
    static constexpr size_t kMaxMembers = 64;
    static constexpr size_t kMaxElements = 10000;
    // Values in the whole body: bounds the parse time (about 250 ns a value at worst) where the memory bound
    // does not. A push of 500 sales holds about 20,000.
    static constexpr size_t kMaxValues = 500000;
    // The parsed document may take this many times the body's size (and at least kMemoryFloor bytes); the
    // till's own bodies take five to six times their size as ordered_json.
    static constexpr size_t kMemoryFactor = 8;
    static constexpr size_t kMemoryFloor = 64 * 1024;
};

// Parses a JSON request body; HttpError 400 when it is not JSON or exceeds the limits.
[[nodiscard]] Json parseBody(std::string_view text);

} // namespace zs
