#pragma once

#include <nlohmann/json.hpp>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zs {

class Qty;

// An amount of money in whole tiyin (a hundredth of a so'm). Amounts are read once where they enter the
// server (a request's text, a database column), added and shared as whole numbers, and written back as text
// or a column value once, so that no figure drifts through binary fractions on its way.
class Money {
public:
    // Beyond this no shop means an amount (a hundred trillion so'm, in tiyin).
    static constexpr int64_t kMaxTiyin = 1'000'000'000'000'000LL;

    constexpr Money() = default;
    [[nodiscard]] static constexpr Money tiyin(int64_t t) { return Money(t); }
    // The amount of a column's or a till's binary value: its exact decimal value rounded to the tiyin, a half
    // away from zero (as the till prints it; printf would round an exact half to even).
    [[nodiscard]] static Money fromDouble(double v);
    // A decimal text ("12.50", "12,5", " -3 ", older tills' "1e+05") or a JSON number; more than two decimals
    // round a half away from zero. Nothing when it is no plain amount within kMaxTiyin.
    [[nodiscard]] static std::optional<Money> read(const nlohmann::ordered_json &v);
    [[nodiscard]] static std::optional<Money> parse(std::string_view text);

    [[nodiscard]] constexpr int64_t tiyin() const { return t_; }
    // For a money column and a JSON answer: the nearest double to the amount.
    [[nodiscard]] double toDouble() const { return static_cast<double>(t_) / 100.0; }
    // "12.50", "-0.05".
    [[nodiscard]] std::string text() const;

    // The amount times a quantity, rounded to the tiyin a half away from zero.
    [[nodiscard]] Money times(Qty q) const;
    // Average costs are rates kept to four decimals of a so'm, finer than money: the cost of quantities at such
    // rates, summed exactly and rounded to the tiyin once.
    [[nodiscard]] static Money atRates(const std::vector<std::pair<Qty, double>> &items);
    // This many hundredths of a percent of the amount (1250 is 12.5 %), rounded as times().
    [[nodiscard]] Money percent(int64_t basisPoints) const;
    // The amount shared in proportion to the weights, each share rounded down and the tiyin left over given one
    // each to the largest remainders (the first of equal ones): the shares always add up to the amount. All
    // weights zero share it equally.
    [[nodiscard]] std::vector<Money> share(const std::vector<int64_t> &weights) const;

    constexpr Money operator-() const { return Money(-t_); }
    constexpr Money &operator+=(Money o)
    {
        t_ += o.t_;
        return *this;
    }
    constexpr Money &operator-=(Money o)
    {
        t_ -= o.t_;
        return *this;
    }
    friend constexpr Money operator+(Money a, Money b) { return a += b; }
    friend constexpr Money operator-(Money a, Money b) { return a -= b; }
    friend constexpr auto operator<=>(Money a, Money b) = default;
    [[nodiscard]] constexpr bool isZero() const { return t_ == 0; }
    [[nodiscard]] constexpr bool negative() const { return t_ < 0; }
    [[nodiscard]] constexpr bool positive() const { return t_ > 0; }

private:
    constexpr explicit Money(int64_t t)
        : t_(t)
    {
    }
    int64_t t_ = 0;
};

// A quantity in thousandths of its unit (a gram of a kilogram, one of a piece's thousandth).
class Qty {
public:
    // Beyond this no shop means a quantity (ten million units, in thousandths).
    static constexpr int64_t kMaxMilli = 10'000'000'000LL;

    constexpr Qty() = default;
    [[nodiscard]] static constexpr Qty milli(int64_t m) { return Qty(m); }
    [[nodiscard]] static constexpr Qty units(int64_t u) { return Qty(u * 1000); }
    // A column's binary value to the thousandth, a half away from zero.
    [[nodiscard]] static Qty fromDouble(double v);
    // As Money::read, to three decimals.
    [[nodiscard]] static std::optional<Qty> read(const nlohmann::ordered_json &v);

    [[nodiscard]] constexpr int64_t milli() const { return m_; }
    [[nodiscard]] double toDouble() const { return static_cast<double>(m_) / 1000.0; }
    // The shortest text with a fraction part: "2.0", "0.25", "-1.5".
    [[nodiscard]] std::string text() const;

    constexpr Qty operator-() const { return Qty(-m_); }
    constexpr Qty &operator+=(Qty o)
    {
        m_ += o.m_;
        return *this;
    }
    constexpr Qty &operator-=(Qty o)
    {
        m_ -= o.m_;
        return *this;
    }
    friend constexpr Qty operator+(Qty a, Qty b) { return a += b; }
    friend constexpr Qty operator-(Qty a, Qty b) { return a -= b; }
    friend constexpr auto operator<=>(Qty a, Qty b) = default;
    [[nodiscard]] constexpr bool positive() const { return m_ > 0; }
    [[nodiscard]] constexpr bool negative() const { return m_ < 0; }

private:
    constexpr explicit Qty(int64_t m)
        : m_(m)
    {
    }
    int64_t m_ = 0;
};

// A decimal text's value scaled by 10^decimals and rounded there a half away from zero, with at most 15 whole
// digits; nothing when it is no plain decimal.
[[nodiscard]] std::optional<int64_t> scaledDecimal(std::string_view text, int decimals);

} // namespace zs
