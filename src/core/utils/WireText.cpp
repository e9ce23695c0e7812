#include "core/utils/WireText.h"

#include <array>
#include <charconv>
#include <cmath>

namespace WireText {

QString quantity(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0.0");
    std::array<char, 64> buf{};
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    QString text = QString::fromLatin1(buf.data(), ec == std::errc() ? end - buf.data() : 0);
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

QString utc(const QDateTime &moment)
{
    return moment.toUTC().toString(Qt::ISODateWithMs);
}

double round3(double value)
{
    return std::round(value * 1000.0) / 1000.0;
}

} // namespace WireText
