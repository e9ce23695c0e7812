/*
 * Reads binary zone files into a sorted list of transitions with their offsets, and answers
 * local-date questions from it. find() loads a zone on first use and shares it afterwards, and
 * orDefault() falls back on the default zone or a fixed offset. offsetAt() searches the
 * transitions, and day() and dayNumber() add its result to the moment before taking the date.
 */
#include "domain/TimeZone.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

namespace zs {

namespace {

const char *const kZoneDir = "/usr/share/zoneinfo/";

int64_t readBig(const unsigned char *p, int bytes)
{
    // Four-byte values are narrowed through int32_t so that the sign survives: the bytes FF FF B9
    // B0 give -18000, five hours behind UTC.
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    if (bytes == 4)
        return static_cast<int32_t>(static_cast<uint32_t>(v));
    return static_cast<int64_t>(v);
}

} // namespace

bool TimeZone::isValidName(const std::string &name)
{
    // Area/Location names only: no absolute paths, no climbing out of the zone folder.
    if (name.empty() || name.size() > 64 || name.front() == '/' || name.find("..") != std::string::npos)
        return false;
    return std::all_of(name.begin(), name.end(), [](char ch) {
        return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '/'
               || ch == '_' || ch == '-' || ch == '+';
    });
}

std::optional<TimeZone> TimeZone::load(const std::string &name)
{
    if (!isValidName(name))
        return std::nullopt;
    std::ifstream in(kZoneDir + name, std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size is tested first, so the signature bytes and the 44-byte header can be read.
    if (data.size() < 44 || data.size() > 1 << 20 || data[0] != 'T' || data[1] != 'Z' || data[2] != 'i'
        || data[3] != 'f')
        return std::nullopt;

    struct Header {
        int64_t isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt;
    };
    const auto header = [&](size_t at) -> std::optional<Header> {
        if (at + 44 > data.size())
            return std::nullopt;
        const unsigned char *p = data.data() + at + 20;
        Header h{readBig(p, 4), readBig(p + 4, 4), readBig(p + 8, 4), readBig(p + 12, 4), readBig(p + 16, 4),
                 readBig(p + 20, 4)};
        // At least one type is required because the offset of type 0 is taken below without a
        // check.
        if (h.isutcnt < 0 || h.isstdcnt < 0 || h.leapcnt < 0 || h.timecnt < 0 || h.typecnt <= 0 || h.charcnt < 0)
            return std::nullopt;
        return h;
    };
    auto h = header(0);
    if (!h)
        return std::nullopt;
    size_t at = 44;
    int timeBytes = 4;
    if (data[4] >= '2') {
        // Skip the 32-bit block and read the 64-bit one that follows it.
        at += static_cast<size_t>(h->timecnt * 5 + h->typecnt * 6 + h->charcnt + h->leapcnt * 8 + h->isstdcnt
                                  + h->isutcnt);
        h = header(at);
        if (!h)
            return std::nullopt;
        at += 44;
        timeBytes = 8;
    }
    // Covers the times, the type indexes and the types, which is as far as the pointers below
    // read.
    const size_t need = static_cast<size_t>(h->timecnt) * (timeBytes + 1) + static_cast<size_t>(h->typecnt) * 6;
    if (at + need > data.size())
        return std::nullopt;

    TimeZone zone;
    zone.name_ = name;
    const unsigned char *times = data.data() + at;
    const unsigned char *indexes = times + h->timecnt * timeBytes;
    const unsigned char *types = indexes + h->timecnt;
    const auto typeOffset = [&](int64_t index) -> std::optional<int32_t> {
        // The index comes from the file, so one beyond the type table rejects the whole zone.
        if (index < 0 || index >= h->typecnt)
            return std::nullopt;
        return static_cast<int32_t>(readBig(types + index * 6, 4));
    };
    // The first standard-time type stands before the first transition.
    zone.initialOffset_ = *typeOffset(0);
    for (int64_t i = 0; i < h->timecnt; ++i) {
        const auto offset = typeOffset(indexes[i]);
        if (!offset)
            return std::nullopt;
        zone.transitions_.push_back(readBig(times + i * timeBytes, timeBytes));
        zone.offsets_.push_back(*offset);
    }
    // offsetAt() searches by halves and would give wrong offsets on an unsorted list.
    if (!std::is_sorted(zone.transitions_.begin(), zone.transitions_.end()))
        return std::nullopt;
    return zone;
}

std::shared_ptr<const TimeZone> TimeZone::find(const std::string &name)
{
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const TimeZone>> zones;
    // Held during loading too, so callers asking for the same new zone at once read its file once;
    // other callers wait meanwhile.
    std::lock_guard lock(mutex);
    if (const auto it = zones.find(name); it != zones.end())
        return it->second;
    auto zone = load(name);
    if (!zone)
        return nullptr;
    auto shared = std::make_shared<const TimeZone>(std::move(*zone));
    // Only real zones are kept, so a stream of bad names cannot grow the map.
    zones.emplace(name, shared);
    return shared;
}

std::shared_ptr<const TimeZone> TimeZone::orDefault(const std::string &name)
{
    if (auto zone = find(name))
        return zone;
    if (auto zone = find(defaultName))
        return zone;
    // Without zone files at all: UTC+5, the default zone's offset since 1992.
    static const auto fallback = [] {
        TimeZone z;
        z.name_ = defaultName;
        z.initialOffset_ = 5 * 3600;
        return std::make_shared<const TimeZone>(std::move(z));
    }();
    return fallback;
}

int64_t TimeZone::offsetAt(int64_t utcMs) const
{
    // Rounds down for moments before 1970 as well: -1 ms becomes second -1, where plain division
    // would give 0.
    const int64_t secs = utcMs >= 0 ? utcMs / 1000 : -((-utcMs + 999) / 1000);
    // Finds the first transition later than the moment, so the one before it is in force. A moment
    // exactly on a transition already has the new offset.
    const auto it = std::upper_bound(transitions_.begin(), transitions_.end(), secs);
    if (it == transitions_.begin())
        return initialOffset_;
    return offsets_[static_cast<size_t>(std::distance(transitions_.begin(), it) - 1)];
}

int64_t TimeZone::dayNumber(int64_t utcMs) const
{
    // At UTC+5, 20:00 UTC on 1970-01-01 is 72,000,000 + 18,000,000 = 90,000,000 ms, which is past
    // 86,400,000 and so day 1.
    const int64_t local = utcMs + offsetAt(utcMs) * 1000;
    return local >= 0 ? local / 86400000 : -((-local + 86399999) / 86400000);
}

std::string TimeZone::day(int64_t utcMs) const
{
    // With the offset already added, gmtime_r yields the local date without consulting the
    // process's own zone.
    const int64_t secs = (utcMs >= 0 ? utcMs / 1000 : -((-utcMs + 999) / 1000)) + offsetAt(utcMs);
    const std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

} // namespace zs
