#include "shared/ui/ChartMath.h"

#include "core/utils/Fmt.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kValues = QStringLiteral("values");
const QString kValue = QStringLiteral("value");
const QString kLabel = QStringLiteral("label");
const QString kNote = QStringLiteral("note");

QVariantMap scaleOf(double top, double bottom)
{
    QVariantList ticks;
    const double step = top / 4;
    // Ticks from the bottom up; bottom is 0 or −top/4, so the count is exact.
    const int below = bottom < 0 ? 1 : 0;
    for (int i = -below; i <= 4; ++i)
        ticks.append(step * i);
    return {{QStringLiteral("top"), top}, {QStringLiteral("bottom"), bottom}, {QStringLiteral("ticks"), ticks}};
}

} // namespace

ChartMath::ChartMath(QObject *parent) : QObject(parent) {}

double ChartMath::niceMax(double x)
{
    if (!(x > 0) || !std::isfinite(x))
        return 1;
    const double p = std::pow(10.0, std::floor(std::log10(x)));
    const double r = x / p;
    // A tiny tolerance so that 200 is read as 2 × 100 and not as 2.0000000001 × 100.
    const double eps = 1e-9;
    if (r <= 1 + eps)
        return p;
    if (r <= 2 + eps)
        return 2 * p;
    if (r <= 5 + eps)
        return 5 * p;
    return 10 * p;
}

double ChartMath::valueAt(const QVariantMap &series, int index)
{
    const QVariantList values = series.value(kValues).toList();
    if (index < 0 || index >= values.size())
        return 0;
    return Fmt::toDouble(values.at(index));
}

int ChartMath::colorIndexOf(const QVariantMap &series, int position)
{
    const QVariant c = series.value(QStringLiteral("colorIndex"));
    if (c.isValid() && !c.isNull()) {
        bool ok = false;
        const int i = c.toInt(&ok);
        if (ok)
            return i;
    }
    return position;
}

QVariantMap ChartMath::barsScale(const QVariantList &series)
{
    double largest = 0;
    bool negative = false;
    for (const QVariant &s : series) {
        for (const QVariant &v : s.toMap().value(kValues).toList()) {
            const double d = Fmt::toDouble(v);
            largest = std::max(largest, std::abs(d));
            negative = negative || d < 0;
        }
    }
    const double top = niceMax(largest);
    return scaleOf(top, negative ? -top / 4 : 0);
}

QVariantMap ChartMath::linesScale(const QVariantList &series)
{
    double largest = 0;
    for (const QVariant &s : series)
        for (const QVariant &v : s.toMap().value(kValues).toList())
            largest = std::max(largest, Fmt::toDouble(v));
    return scaleOf(niceMax(largest), 0);
}

double ChartMath::barsNaturalWidth(int labels, int series)
{
    return std::max(labels, 0) * (std::max(series, 0) * 10.0 + 14.0);
}

int ChartMath::labelStep(int labels, double width)
{
    if (labels <= 0)
        return 1;
    const double room = std::max(width - 44, 120.0);
    return std::max(1, int(std::ceil(labels * 40.0 / room - 1e-9)));
}

double ChartMath::yOf(double value, const QVariantMap &scale, double height)
{
    const double top = scale.value(QStringLiteral("top")).toDouble();
    const double bottom = scale.value(QStringLiteral("bottom")).toDouble();
    if (!(top > bottom))
        return height;
    const double clamped = std::clamp(value, bottom, top);
    return height * (top - clamped) / (top - bottom);
}

QVariantList ChartMath::barsAt(const QVariantList &series, int index, const QVariantMap &scale, double height)
{
    QVariantList bars;
    const double zero = yOf(0, scale, height);
    for (int i = 0; i < series.size(); ++i) {
        const QVariantMap s = series.at(i).toMap();
        const double v = valueAt(s, index);
        const double y = yOf(v, scale, height);
        bars.append(QVariantMap{{QStringLiteral("series"), s.value(QStringLiteral("name")).toString()},
                                {kValue, v},
                                {QStringLiteral("y"), std::min(y, zero)},
                                {QStringLiteral("height"), std::abs(zero - y)},
                                {QStringLiteral("negative"), v < 0},
                                {QStringLiteral("colorIndex"), colorIndexOf(s, i)}});
    }
    return bars;
}

QVariantList ChartMath::linePoints(const QVariantMap &series, int labels, const QVariantMap &scale, double width,
                                   double height)
{
    QVariantList points;
    const double span = std::max(labels - 1, 1);
    for (int i = 0; i < labels; ++i)
        points.append(QPointF(width * i / span, yOf(valueAt(series, i), scale, height)));
    return points;
}

int ChartMath::nearestIndex(double x, int labels, double width)
{
    if (labels <= 1 || width <= 0)
        return 0;
    const double span = labels - 1;
    return std::clamp(int(std::lround(x / width * span)), 0, labels - 1);
}

QVariantList ChartMath::hbarRows(const QVariantList &items)
{
    const QVariantList first = items.mid(0, 10);
    double max = 0;
    bool any = false;
    for (const QVariant &item : first) {
        const double v = Fmt::toDouble(item.toMap().value(kValue));
        max = any ? std::max(max, v) : v;
        any = true;
    }
    QVariantList rows;
    for (const QVariant &item : first) {
        const QVariantMap m = item.toMap();
        const double v = Fmt::toDouble(m.value(kValue));
        const double fraction = max > 0 ? std::clamp(v / max, 0.0, 1.0) : 0.0;
        rows.append(QVariantMap{{kLabel, m.value(kLabel).toString()},
                                {kValue, v},
                                {kNote, m.value(kNote).toString()},
                                {QStringLiteral("fraction"), fraction}});
    }
    return rows;
}

QVariantList ChartMath::donutSlices(const QVariantList &items, const QString &restLabel)
{
    struct Item {
        QString label;
        double value;
    };
    std::vector<Item> all;
    for (const QVariant &v : items) {
        const QVariantMap m = v.toMap();
        all.push_back({m.value(kLabel).toString(), Fmt::toDouble(m.value(kValue))});
    }
    std::stable_sort(all.begin(), all.end(), [](const Item &a, const Item &b) { return a.value > b.value; });
    std::vector<Item> kept(all.begin(), all.begin() + std::min<size_t>(all.size(), 5));
    double rest = 0;
    for (size_t i = kept.size(); i < all.size(); ++i)
        rest += all[i].value;
    if (rest > 0)
        kept.push_back({restLabel, rest});
    double total = 0;
    for (const Item &i : kept)
        total += i.value;
    QVariantList slices;
    if (!(total > 0))
        return slices;
    double start = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        // A negative item (a net refund) gets no arc but keeps its legend row.
        const double sweep = std::max(kept[i].value, 0.0) / total * 360.0;
        slices.append(QVariantMap{{kLabel, kept[i].label},
                                  {kValue, kept[i].value},
                                  {QStringLiteral("share"), kept[i].value / total * 100.0},
                                  {QStringLiteral("colorIndex"), int(i)},
                                  {QStringLiteral("start"), start},
                                  {QStringLiteral("sweep"), sweep}});
        start += sweep;
    }
    return slices;
}

QVariantList ChartMath::heatBars(const QStringList &labels, const QVariantList &values)
{
    double max = 0;
    bool any = false;
    for (int i = 0; i < labels.size(); ++i) {
        const double v = i < values.size() ? Fmt::toDouble(values.at(i)) : 0;
        max = any ? std::max(max, v) : v;
        any = true;
    }
    const bool every = labels.size() < 13;
    QVariantList bars;
    for (int i = 0; i < labels.size(); ++i) {
        const double v = i < values.size() ? Fmt::toDouble(values.at(i)) : 0;
        const double f = max > 0 ? std::clamp(v / max, 0.0, 1.0) : 0.0;
        bars.append(QVariantMap{{kLabel, labels.at(i)},
                                {kValue, v},
                                {QStringLiteral("height"), 8 + 80 * f},
                                {QStringLiteral("opacity"), 0.25 + 0.75 * f},
                                {QStringLiteral("showLabel"), every || i % 3 == 0}});
    }
    return bars;
}

QVariantList ChartMath::sortedBy(const QVariantList &rows, const QString &key)
{
    QVariantList sorted = rows;
    std::stable_sort(sorted.begin(), sorted.end(), [&key](const QVariant &a, const QVariant &b) {
        return Fmt::toDouble(a.toMap().value(key)) > Fmt::toDouble(b.toMap().value(key));
    });
    return sorted;
}
