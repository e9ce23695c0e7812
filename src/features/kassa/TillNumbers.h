#pragma once

#include <QString>
#include <optional>

// Reading and rounding of the amounts typed into the till's dialogs.
class TillNumbers {
public:
    TillNumbers() = delete;

    // The number a typed text holds, read as Fmt::toDouble reads it (a comma counts as the
    // point); none for a text that holds no number, which Fmt::toDouble would read as 0.
    [[nodiscard]] static std::optional<double> read(const QString &text);
    // Nearest whole number, halves away from zero.
    [[nodiscard]] static double roundHalfAway(double value);
    // To two decimals, halves away from zero.
    [[nodiscard]] static double cents(double value);
    // Rounded up to a whole number, after the sum's binary noise below a cent is dropped, so
    // that 12300.000000000002 stays 12300.
    [[nodiscard]] static double wholeUp(double value);
    // Rounded up to the next multiple of `step`, with the same care.
    [[nodiscard]] static double upTo(double value, double step);
    // A whole number as a field takes it: digits only, no grouping.
    [[nodiscard]] static QString wholeText(double value);
    // An amount as the user writes it into a field: no grouping (a "." would read as the
    // point), a comma before the tiyin only when there are any: 44400, 44400,5.
    [[nodiscard]] static QString amountText(double value);
};
