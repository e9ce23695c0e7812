#include "core/utils/WireText.h"

#include <array>
#include <charconv>
#include <cmath>

namespace WireText {

QString quantity(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0.0");
    // Plain decimals at every magnitude: the shortest digits that read back as the same double,
    // never an exponent (100000 is "100000.0", not "1e+05").
    std::array<char, 512> buf{};
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buf.data(), ec == std::errc() ? end - buf.data() : 0);
    if (text.isEmpty() || text == QLatin1String("-0"))
        text = QStringLiteral("0");
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

QString utc(const QDateTime &moment)
{
    return moment.toUTC().toString(Qt::ISODateWithMs);
}

double money(double value)
{
    if (!std::isfinite(value))
        return 0.0;
    const double r = QString::number(value, 'f', 2).toDouble();
    return r == 0.0 ? 0.0 : r;
}

double round3(double value)
{
    return std::round(value * 1000.0) / 1000.0;
}

} // namespace WireText
