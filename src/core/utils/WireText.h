#pragma once

#include <QDateTime>
#include <QString>

// The texts that numbers and times take inside operations sent to the server.
namespace WireText {
// The shortest text that reads back as the same double, with ".0" for whole numbers.
[[nodiscard]] QString quantity(double value);
// ISO 8601 in UTC with milliseconds and "Z".
[[nodiscard]] QString utc(const QDateTime &moment);
// The value of a money text: rounded to two decimals exactly as the text that is sent.
[[nodiscard]] double money(double value);
// Rounds to three decimals, halves away from zero.
[[nodiscard]] double round3(double value);
} // namespace WireText
