#include "core/utils/Fmt.h"

#include <QDate>
#include <QJSValue>
#include <QJsonValue>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace {

const QString noDate = QStringLiteral("—");

// A plain decimal number: sign, digits with an optional fraction, optional exponent.
bool isDecimal(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    return pattern.match(text).hasMatch();
}

// Date, then optionally time (minutes at least), fraction and zone.
const QRegularExpression &isoPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})(?:[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)"
                       R"(\s*([Zz]|[+-]\d{2}(?::?\d{2})?)?)?$)"));
    return pattern;
}

// Seconds east of UTC of a zone text: "Z", "+05", "+0500", "-03:30".
int zoneOffset(const QString &zone)
{
    if (zone.compare(QLatin1String("z"), Qt::CaseInsensitive) == 0)
        return 0;
    const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
    QString digits = zone.mid(1);
    digits.remove(QLatin1Char(':'));
    const int hours = digits.left(2).toInt();
    const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
    return sign * (hours * 3600 + minutes * 60);
}

// The moment an ISO 8601 text names, in the zone it names (local time when it names none).
std::optional<QDateTime> parseIso(const QString &text)
{
    const auto match = isoPattern().match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate day(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!day.isValid())
        return std::nullopt;
    QTime clock(0, 0);
    if (match.hasCaptured(4)) {
        const QString fraction = match.captured(7);
        const int ms = fraction.isEmpty() ? 0 : fraction.left(3).leftJustified(3, QLatin1Char('0')).toInt();
        clock = QTime(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(), ms);
        if (!clock.isValid())
            return std::nullopt;
    }
    if (match.hasCaptured(8)) {
        const int offset = zoneOffset(match.captured(8));
        if (std::abs(offset) > 18 * 3600)
            return std::nullopt;
        return QDateTime(day, clock, Qt::OffsetFromUTC, offset);
    }
    const QDateTime local(day, clock, Qt::LocalTime);
    if (!local.isValid())
        return std::nullopt;
    return local;
}

// Script and JSON wrappers carry plain values inside.
QVariant unwrapped(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QJsonValue>())
        return value.toJsonValue().toVariant();
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant();
    return value;
}

bool isNone(const QVariant &value)
{
    return !value.isValid() || value.isNull() || value.metaType() == QMetaType::fromType<std::nullptr_t>();
}

// "1234567.891" → "1,234,567.891": comma grouping of the integer digits, as en_US prints it.
QString groupThousands(const QString &digits)
{
    QString grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    const auto count = digits.size();
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0 && (count - i) % 3 == 0)
            grouped.append(QLatin1Char(','));
        grouped.append(digits.at(i));
    }
    return grouped;
}

// One decimal, a point, a trailing ".0" dropped. Ties round away from zero, like the rest of
// the compact forms; the long double holds value × 10 exactly.
QString oneDecimal(double value)
{
    const long double tenths = std::roundl(static_cast<long double>(value) * 10.0L);
    QString text = QString::number(static_cast<double>(tenths / 10.0L), 'f', 1);
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

} // namespace

Fmt::Fmt(QObject *parent)
    : QObject(parent)
{
}

double Fmt::toDouble(const QVariant &input)
{
    const QVariant value = unwrapped(input);
    if (isNone(value))
        return 0;
    double result = 0;
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        result = value.toDouble();
        break;
    default: {
        QString text = value.toString().trimmed();
        text.replace(QLatin1Char(','), QLatin1Char('.'));
        if (!isDecimal(text))
            return 0;
        bool ok = false;
        result = text.toDouble(&ok);
        if (!ok)
            return 0;
    }
    }
    return std::isfinite(result) ? result : 0;
}

QString Fmt::n(const QVariant &value, int digits)
{
    return n(toDouble(value), digits);
}

QString Fmt::n(double value, int digits)
{
    if (!std::isfinite(value))
        value = 0;
    digits = std::clamp(digits, 0, 15);
    // Rounded to `digits` places (the C library's rule), then fraction zeros dropped.
    QString text = QString::number(std::abs(value), 'f', digits);
    QString fraction;
    if (const auto point = text.indexOf(QLatin1Char('.')); point >= 0) {
        fraction = text.mid(point + 1);
        text.truncate(point);
        while (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
    }
    const bool zero = fraction.isEmpty() && text == QLatin1String("0");
    QString result = groupThousands(text).replace(QLatin1Char(','), QLatin1Char('.'));
    if (!fraction.isEmpty())
        result += QLatin1Char(',') + fraction;
    // A value that rounds to zero shows no sign.
    if (value < 0 && !zero)
        result.prepend(QLatin1Char('-'));
    return result;
}

QString Fmt::qty(const QVariant &value)
{
    return n(value, 3);
}

QString Fmt::money(const QVariant &value, const QString &suffix)
{
    return n(value) + QLatin1Char(' ') + suffix;
}

QString Fmt::pct(const QVariant &value)
{
    return n(value, 1) + QLatin1Char('%');
}

QString Fmt::shortNum(const QVariant &value)
{
    const double a = toDouble(value);
    const double b = std::abs(a);
    if (b >= 1e9)
        return oneDecimal(a / 1e9) + QLatin1Char('B');
    if (b >= 1e6)
        return oneDecimal(a / 1e6) + QLatin1Char('M');
    if (b >= 1e3)
        return QString::number(static_cast<qint64>(std::round(a / 1000))) + QLatin1Char('k');
    return QString::number(static_cast<qint64>(std::round(a)));
}

QString Fmt::fixed(const QVariant &value)
{
    const double x = toDouble(value);
    QString text = QString::number(x, 'f', 2);
    if (text == QLatin1String("-0.00"))
        text = QStringLiteral("0.00");
    return text;
}

std::optional<QDateTime> Fmt::toDate(const QVariant &input)
{
    const QVariant value = unwrapped(input);
    if (isNone(value))
        return std::nullopt;
    std::optional<QDateTime> moment;
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        moment = value.toDateTime();
    else
        moment = parseIso(value.toString());
    if (!moment || !moment->isValid())
        return std::nullopt;
    return moment->toLocalTime();
}

QString Fmt::formatted(const QVariant &value, const QString &pattern)
{
    const auto moment = toDate(value);
    return moment ? moment->toString(pattern) : noDate;
}

QString Fmt::dateTime(const QVariant &value)
{
    return formatted(value, QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString Fmt::date(const QVariant &value)
{
    return formatted(value, QStringLiteral("dd.MM.yyyy"));
}

QString Fmt::time(const QVariant &value)
{
    return formatted(value, QStringLiteral("HH:mm"));
}

QString Fmt::isoDate()
{
    return isoDate(QDateTime::currentDateTime());
}

QString Fmt::isoDate(const QDateTime &moment)
{
    return moment.isValid() ? moment.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString Fmt::isoDate(const std::optional<QDateTime> &moment)
{
    return moment ? isoDate(*moment) : isoDate();
}

QString Fmt::isoDate(const QVariant &input)
{
    const QVariant value = unwrapped(input);
    if (isNone(value))
        return isoDate();
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return isoDate(value.toDateTime());
    if (value.metaType() == QMetaType::fromType<QDate>()) {
        const QDate day = value.toDate();
        return day.isValid() ? day.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    }
    const auto moment = parseIso(value.toString());
    return moment ? isoDate(*moment) : QString();
}
