/*
 * Turns JSON values, decimal texts and doubles into whole counts of hundredths or thousandths, and
 * does the arithmetic on them that needs rounding. Reading a JSON value goes through readScaled,
 * which handles integers itself and hands doubles to scaledDouble and strings to scaledDecimal.
 * Products and sums of products are worked out in 128 bits, rounded once by divRound and brought
 * back to 64 bits by saturated.
 */
#include "domain/Money.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace zs {

namespace {

using Wide = __int128;

// n / d rounded a half away from zero; d > 0.
Wide divRound(Wide n, Wide d)
{
    // Division truncates towards zero and the remainder takes the sign of n, so its magnitude
    // decides: -250 / 100 gives q = -2 and r = -50, and 50 * 2 >= 100 moves the result to -3.
    const Wide q = n / d;
    const Wide r = n % d;
    if ((r < 0 ? -r : r) * 2 >= d)
        return n < 0 ? q - 1 : q + 1;
    return q;
}

Wide pow10(int e)
{
    // Callers keep e at 36 or less, as 10^39 no longer fits in 128 bits.
    Wide p = 1;
    while (e-- > 0)
        p *= 10;
    return p;
}

// A binary value times 10^decimals, rounded a half away from zero by its exact decimal value. Only a value
// within a hair of a half needs the exact digits; the rest round as the scaled double does.
std::optional<int64_t> scaledDouble(double v, int decimals, int64_t limit)
{
    if (!std::isfinite(v))
        return std::nullopt;
    // Works for 2 and 3 decimals; a value other than 2 is scaled by 1000.
    const double scale = decimals == 2 ? 100.0 : 1000.0;
    const double scaled = std::fabs(v) * scale;
    // Checked before the conversions below, which need a value that fits 64 bits.
    if (scaled > static_cast<double>(limit))
        return std::nullopt;
    const double frac = scaled - std::floor(scaled);
    int64_t whole = 0;
    // Near a half the multiplication's own error could tip the result. 1.005 is stored slightly
    // lower, as 1.00499..., so its digits give 100 and the next digit, 4, leaves it there.
    if (frac < 0.499 || frac > 0.501) {
        whole = std::llround(scaled);
    } else {
        char buf[512];
        std::snprintf(buf, sizeof buf, "%.60f", std::fabs(v));
        const std::string text = buf;
        const auto dot = text.find('.');
        whole = std::stoll(text.substr(0, dot));
        for (int i = 1; i <= decimals; ++i)
            whole = whole * 10 + (text[dot + i] - '0');
        if (text[dot + decimals + 1] >= '5')
            ++whole;
    }
    return v < 0 ? -whole : whole;
}

std::optional<int64_t> readScaled(const nlohmann::ordered_json &v, int decimals, int64_t limit)
{
    std::optional<int64_t> out;
    if (v.is_number_integer()) {
        // Widened first, because a large 64-bit integer times 1000 would overflow. A boolean,
        // null, array or object matches no branch here and gives nothing.
        const Wide n = v.is_number_unsigned() ? Wide(v.get<uint64_t>()) : Wide(v.get<int64_t>());
        const Wide scaled = n * pow10(decimals);
        if (scaled >= -Wide(limit) && scaled <= Wide(limit))
            out = static_cast<int64_t>(scaled);
        return out;
    }
    if (v.is_number())
        out = scaledDouble(v.get<double>(), decimals, limit);
    else if (v.is_string())
        out = scaledDecimal(v.get_ref<const std::string &>(), decimals);
    if (out && (*out > limit || *out < -limit))
        out.reset();
    return out;
}

} // namespace

// Collects the digits as one integer and tracks the decimal point as a power of ten. With 2
// decimals, "12,5" gives digits 125 and exponent -1, so shift is 1 and the value 1250; "0.125"
// gives shift -1, and 125 / 10 rounds to 13.
std::optional<int64_t> scaledDecimal(std::string_view text, int decimals)
{
    // Optional minus, up to 15 digits, optional point or comma and up to 9 digits, then a small exponent as older
    // tills wrote large quantities ("1e+05").
    size_t i = 0;
    const size_t n = text.size();
    const auto digit = [&](size_t at) { return at < n && std::isdigit(static_cast<unsigned char>(text[at])); };
    while (i < n && text[i] == ' ')
        ++i;
    const bool minus = i < n && text[i] == '-';
    if (minus)
        ++i;
    Wide digits = 0;
    size_t whole = 0;
    while (digit(i)) {
        digits = digits * 10 + (text[i++] - '0');
        ++whole;
    }
    if (whole == 0 || whole > 15)
        return std::nullopt;
    int exponent = 0;
    if (i < n && (text[i] == '.' || text[i] == ',')) {
        ++i;
        size_t frac = 0;
        while (digit(i)) {
            digits = digits * 10 + (text[i++] - '0');
            ++frac;
        }
        if (frac == 0 || frac > 9)
            return std::nullopt;
        exponent -= static_cast<int>(frac);
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool negativeExp = i < n && text[i] == '-';
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        int exp = 0;
        size_t expDigits = 0;
        while (digit(i)) {
            exp = exp * 10 + (text[i++] - '0');
            ++expDigits;
        }
        if (expDigits == 0 || expDigits > 2)
            return std::nullopt;
        exponent += negativeExp ? -exp : exp;
    }
    while (i < n && text[i] == ' ')
        ++i;
    // The whole text must be used up: "12 500" stops at the inner space and is refused.
    if (i != n)
        return std::nullopt;
    const int shift = exponent + decimals;
    Wide value = 0;
    if (shift >= 0) {
        // 24 digits times 10^36 would overflow; anything that large is out of every bound anyway.
        if (shift > 30)
            return std::nullopt;
        value = digits * pow10(shift);
        if (digits != 0 && value / pow10(shift) != digits)
            return std::nullopt;
    } else {
        // There are at most 24 digits, so dividing by more than 10^36 rounds to zero anyway, and
        // pow10 is spared a power it cannot hold.
        value = -shift > 36 ? 0 : divRound(digits, pow10(-shift));
    }
    if (value > Wide(INT64_MAX))
        return std::nullopt;
    return static_cast<int64_t>(minus ? -value : value);
}

Money Money::fromDouble(double v)
{
    // A value that is not finite or is too large becomes zero, not an error, and kMaxTiyin is not
    // applied here.
    return Money(scaledDouble(v, 2, INT64_MAX / 2).value_or(0));
}

std::optional<Money> Money::read(const nlohmann::ordered_json &v)
{
    const auto t = readScaled(v, 2, kMaxTiyin);
    if (!t)
        return std::nullopt;
    return Money(*t);
}

std::optional<Money> Money::parse(std::string_view text)
{
    const auto t = scaledDecimal(text, 2);
    // scaledDecimal knows no money limit, so the bound that readScaled applies for read() is
    // applied here.
    if (!t || *t > kMaxTiyin || *t < -kMaxTiyin)
        return std::nullopt;
    return Money(*t);
}

std::string Money::text() const
{
    // Negated as unsigned so that even the lowest int64_t has a magnitude. The sign is printed
    // apart, since -5 / 100 is 0 and would lose it.
    const uint64_t a = t_ < 0 ? 0 - static_cast<uint64_t>(t_) : static_cast<uint64_t>(t_);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s%llu.%02llu", t_ < 0 ? "-" : "", static_cast<unsigned long long>(a / 100),
                  static_cast<unsigned long long>(a % 100));
    return buf;
}

// Far beyond kMaxTiyin, so a product of two large values stays comparable with it instead of wrapping round.
static int64_t saturated(Wide v)
{
    // About 2,300 times kMaxTiyin, and low enough that adding two such results still fits 64 bits.
    constexpr Wide kLimit = INT64_MAX / 4;
    return static_cast<int64_t>(std::clamp(v, -kLimit, kLimit));
}

Money Money::times(Qty q) const
{
    // 0.05 times 0.5 is 5 * 500 = 2500, which divided by 1000 is 2.5 and rounds to 3 tiyin.
    return Money(saturated(divRound(Wide(t_) * q.milli(), 1000)));
}

Money Money::percent(int64_t basisPoints) const
{
    return Money(saturated(divRound(Wide(t_) * basisPoints, 10000)));
}

Money Money::atRates(const std::vector<std::pair<Qty, double>> &items)
{
    // A rate in hundredths of a tiyin; qty thousandths times that is 1/100,000 of a tiyin.
    Wide sum = 0;
    // A rate of 12.3456 becomes 123456; for 1.5 units that is 1500 * 123456 = 185,184,000, and
    // dividing by 100,000 gives 1852 tiyin, or 18.52.
    for (const auto &[q, rate] : items)
        sum += Wide(q.milli()) * std::llround(rate * 10000.0);
    return Money(saturated(divRound(sum, 100000)));
}

std::vector<Money> Money::share(const std::vector<int64_t> &weights) const
{
    std::vector<Money> out(weights.size());
    if (weights.empty())
        return out;
    Wide total = 0;
    for (const int64_t w : weights)
        total += std::max<int64_t>(0, w);
    const bool equally = total == 0;
    // A negative weight counts as zero.
    const auto weightOf = [&](size_t i) -> Wide { return equally ? 1 : std::max<int64_t>(0, weights[i]); };
    if (equally)
        total = static_cast<Wide>(weights.size());
    // Shared by magnitude with the sign put back at the end, so a negative amount splits as the
    // mirror of the positive one.
    const Wide amount = t_ < 0 ? -Wide(t_) : Wide(t_);
    Wide placed = 0;
    std::vector<std::pair<Wide, size_t>> remainders;
    remainders.reserve(weights.size());
    for (size_t i = 0; i < weights.size(); ++i) {
        // 10 tiyin over weights 1, 2 and 4 give parts 1, 2 and 5 with remainders 3, 6 and 5. The 2
        // left over go to the second and third, making 1, 3 and 6.
        const Wide part = amount * weightOf(i);
        out[i] = Money(static_cast<int64_t>(part / total));
        placed += part / total;
        remainders.emplace_back(part % total, i);
    }
    std::stable_sort(remainders.begin(), remainders.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    // The remainders add up to left times total and each is below total, so more than left entries
    // have one: k stays in range and a zero weight gains nothing unless all are zero.
    for (Wide left = amount - placed, k = 0; left > 0; --left, ++k)
        out[remainders[static_cast<size_t>(k)].second].t_ += 1;
    if (t_ < 0)
        for (Money &m : out)
            m.t_ = -m.t_;
    return out;
}

Qty Qty::fromDouble(double v)
{
    return Qty(scaledDouble(v, 3, INT64_MAX / 2).value_or(0));
}

std::optional<Qty> Qty::read(const nlohmann::ordered_json &v)
{
    const auto m = readScaled(v, 3, kMaxMilli);
    if (!m)
        return std::nullopt;
    return Qty(*m);
}

std::string Qty::text() const
{
    const uint64_t a = m_ < 0 ? 0 - static_cast<uint64_t>(m_) : static_cast<uint64_t>(m_);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s%llu.%03llu", m_ < 0 ? "-" : "", static_cast<unsigned long long>(a / 1000),
                  static_cast<unsigned long long>(a % 1000));
    std::string text = buf;
    // Stops at the digit after the point: "0.250" becomes "0.25", but "2.000" becomes "2.0".
    while (text.back() == '0' && text[text.size() - 2] != '.')
        text.pop_back();
    return text;
}

} // namespace zs
