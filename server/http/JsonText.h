#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zs {

// Writes JSON text straight from values, for answers too big to build as objects first (the pull
// feed). Numbers and texts come out as the JSON library writes them: doubles in fixed notation with
// at least one decimal, texts with control characters escaped and broken UTF-8 replaced.
class JsonText {
public:
    JsonText &beginObject();
    JsonText &endObject();
    JsonText &beginArray();
    JsonText &endArray();
    JsonText &key(std::string_view name);
    JsonText &string(std::string_view text);
    JsonText &null();
    JsonText &boolean(bool v);
    JsonText &integer(int64_t v);
    JsonText &number(double v);
    // A value that is JSON text already.
    JsonText &raw(std::string_view json);

    [[nodiscard]] const std::string &text() const { return out_; }
    [[nodiscard]] std::string take() { return std::move(out_); }
    void reserve(size_t bytes) { out_.reserve(bytes); }

private:
    void beforeValue();

    std::string out_;
    // Per open container: whether the next value is its first.
    std::vector<bool> first_;
    bool afterKey_ = false;
};

} // namespace zs
