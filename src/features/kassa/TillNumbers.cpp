#include "TillNumbers.h"

#include <QRegularExpression>
#include <cmath>

std::optional<double> TillNumbers::read(const QString &text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    static const QRegularExpression decimal(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    if (!decimal.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = t.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double TillNumbers::roundHalfAway(double value)
{
    return std::round(value);
}

double TillNumbers::cents(double value)
{
    return std::round(value * 100.0) / 100.0;
}

double TillNumbers::wholeUp(double value)
{
    return std::ceil(cents(value));
}

double TillNumbers::upTo(double value, double step)
{
    return std::ceil(cents(value) / step) * step;
}

QString TillNumbers::wholeText(double value)
{
    return QString::number(static_cast<qint64>(std::llround(value)));
}

QString TillNumbers::amountText(double value)
{
    const qint64 tiyin = std::llround(cents(value) * 100);
    const qint64 whole = std::abs(tiyin) / 100;
    const qint64 part = std::abs(tiyin) % 100;
    QString text = (tiyin < 0 ? QStringLiteral("-") : QString()) + QString::number(whole);
    if (part != 0) {
        text += u',' + QStringLiteral("%1").arg(part, 2, 10, QLatin1Char('0'));
        if (text.endsWith(u'0'))
            text.chop(1);
    }
    return text;
}
