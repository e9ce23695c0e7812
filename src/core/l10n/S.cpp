#include "core/l10n/S.h"

#include "core/l10n/StringTable.h"

#include <array>

namespace {

using Months = std::array<const char16_t *, 12>;

constexpr Months ruMonths{u"Январь", u"Февраль", u"Март",     u"Апрель",   u"Май",     u"Июнь",
                          u"Июль",   u"Август",  u"Сентябрь", u"Октябрь", u"Ноябрь", u"Декабрь"};
constexpr Months enMonths{u"January", u"February", u"March",     u"April",   u"May",      u"June",
                          u"July",    u"August",   u"September", u"October", u"November", u"December"};
constexpr Months uzMonths{u"Yanvar", u"Fevral", u"Mart",    u"Aprel",  u"May",    u"Iyun",
                          u"Iyul",   u"Avgust", u"Sentabr", u"Oktabr", u"Noyabr", u"Dekabr"};
// Three letters would make June and July both "Iyu", hence a list of its own.
constexpr Months uzShortMonths{u"Yan", u"Fev", u"Mar", u"Apr", u"May", u"Iyn",
                               u"Iyl", u"Avg", u"Sen", u"Okt", u"Noy", u"Dek"};

QString replacePlaceholders(QString text, const S::Values &values)
{
    for (const auto &[name, value] : values)
        text.replace(QLatin1Char('{') + name + QLatin1Char('}'), value.toString());
    return text;
}

} // namespace

S::S(QString lang)
    : lang_(std::move(lang))
{
}

QString S::t(const QString &key) const
{
    return StringTable::find(lang_, key).value_or(key);
}

QString S::t(const QString &key, std::initializer_list<Value> values) const
{
    return replacePlaceholders(t(key), Values(values));
}

QString S::t(const QString &key, const Values &values) const
{
    return replacePlaceholders(t(key), values);
}

QString S::t(const QString &key, const QVariantMap &values) const
{
    Values ordered;
    ordered.reserve(values.size());
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        ordered.append({it.key(), it.value()});
    return replacePlaceholders(t(key), ordered);
}

QString S::role(const QString &code) const
{
    return t(QLatin1String("role") + code);
}

QString S::status(const QString &code) const
{
    return t(QLatin1String("status") + code);
}

QString S::unit(const QString &code) const
{
    return t(QLatin1String("unit") + code);
}

QString S::method(const QString &code) const
{
    return t(code.toLower());
}

QString S::month(int m, bool shortName) const
{
    if (m < 1 || m > 12)
        return {};
    const auto index = static_cast<std::size_t>(m - 1);
    // Only Russian and English have lists of their own; every other code reads Uzbek.
    const Months *names = &uzMonths;
    if (lang_ == QLatin1String("ru"))
        names = &ruMonths;
    else if (lang_ == QLatin1String("en"))
        names = &enMonths;
    else if (shortName)
        return QString::fromUtf16(uzShortMonths[index]);
    const QString name = QString::fromUtf16((*names)[index]);
    return shortName ? name.left(3) : name;
}

QStringList S::weekdays() const
{
    QStringList days;
    for (int day = 1; day <= 7; ++day)
        days.append(t(QLatin1String("wd") + QString::number(day)));
    return days;
}

bool S::has(const QString &key)
{
    return StringTable::contains(key);
}

const QStringList &S::allKeys()
{
    return StringTable::keys();
}
