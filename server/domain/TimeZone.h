#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zs {

// A company's IANA time zone, read from the system's zone files, so that its days are the shop's
// days whatever zone the server process runs in.
class TimeZone {
public:
    static constexpr const char *defaultName = "Asia/Tashkent";

    // Nothing for a name that is not a readable zone. Loaded zones are kept for the process.
    [[nodiscard]] static std::shared_ptr<const TimeZone> find(const std::string &name);
    // The zone by name, or the default when the name is unknown.
    [[nodiscard]] static std::shared_ptr<const TimeZone> orDefault(const std::string &name);
    [[nodiscard]] static bool isValidName(const std::string &name);

    // Offset from UTC in seconds at that moment.
    [[nodiscard]] int64_t offsetAt(int64_t utcMs) const;
    // The local calendar date ("yyyy-MM-dd") of a moment.
    [[nodiscard]] std::string day(int64_t utcMs) const;
    // Days since 1970-01-01 of the local calendar date of a moment.
    [[nodiscard]] int64_t dayNumber(int64_t utcMs) const;
    [[nodiscard]] const std::string &name() const { return name_; }

private:
    TimeZone() = default;
    [[nodiscard]] static std::optional<TimeZone> load(const std::string &name);

    std::string name_;
    std::vector<int64_t> transitions_; // UTC seconds, ascending
    std::vector<int32_t> offsets_;     // offset in force from the transition of the same index
    int32_t initialOffset_ = 0;
};

} // namespace zs
