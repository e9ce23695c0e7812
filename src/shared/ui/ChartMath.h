#pragma once

#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The arithmetic behind the charts: scales, label steps, shares, the grouping of a donut's
// remainder, bar fills and line points. The chart files only draw what these give.
// Series are maps {"name", "values", "colorIndex"}; items are maps {"label", "value", "note"}.
class ChartMath : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ChartMath(QObject *parent = nullptr);

    // 1 for x ≤ 0; otherwise the next of 1, 2, 5, 10 times a power of ten at or above x.
    Q_INVOKABLE [[nodiscard]] static double niceMax(double x);
    // Bars: {"top", "bottom", "ticks"}; top = niceMax of the largest absolute value, bottom = −top/4
    // when a value is negative, else 0; ticks every top/4 from bottom to top.
    Q_INVOKABLE [[nodiscard]] static QVariantMap barsScale(const QVariantList &series);
    // Lines: bottom 0, top = niceMax of the largest value, ticks every top/4.
    Q_INVOKABLE [[nodiscard]] static QVariantMap linesScale(const QVariantList &series);
    // The natural plot width of grouped bars: labels × (series × 10 + 14).
    Q_INVOKABLE [[nodiscard]] static double barsNaturalWidth(int labels, int series);
    // Show every k-th bottom label so that each has about 40 units of the width w.
    Q_INVOKABLE [[nodiscard]] static int labelStep(int labels, double width);
    // The value of series at a label; missing or unreadable counts as 0.
    Q_INVOKABLE [[nodiscard]] static double valueAt(const QVariantMap &series, int index);
    // The colour index of a series: its own, or its position.
    Q_INVOKABLE [[nodiscard]] static int colorIndexOf(const QVariantMap &series, int position);
    // The bars of one group: {"series", "value", "y", "height", "colorIndex"} in plot units
    // (0 at the top) for a plot of the given height over the scale.
    Q_INVOKABLE [[nodiscard]] static QVariantList barsAt(const QVariantList &series, int index, const QVariantMap &scale,
                                                         double height);
    // The vertical position of a value on a plot of that height over [bottom, top].
    Q_INVOKABLE [[nodiscard]] static double yOf(double value, const QVariantMap &scale, double height);
    // The points of one line across the plot; x runs over 0 … max(labels − 1, 1).
    Q_INVOKABLE [[nodiscard]] static QVariantList linePoints(const QVariantMap &series, int labels,
                                                             const QVariantMap &scale, double width, double height);
    // The label index nearest to x on a plot of that width.
    Q_INVOKABLE [[nodiscard]] static int nearestIndex(double x, int labels, double width);
    // Ranking rows of the first 10 items: {"label", "value", "note", "fraction"}, the fraction of
    // the largest value clamped to 0–1 (0 when the largest is not above 0).
    Q_INVOKABLE [[nodiscard]] static QVariantList hbarRows(const QVariantList &items);
    // Donut slices: largest first, the first 5 kept and the rest summed under `restLabel` when
    // above 0; {"label", "value", "share" (per cent), "colorIndex", "start", "sweep" (degrees)}.
    // Empty when the kept total is not above 0.
    Q_INVOKABLE [[nodiscard]] static QVariantList donutSlices(const QVariantList &items, const QString &restLabel);
    // Heat bars: {"label", "value", "height", "opacity", "showLabel"}; every label under fewer
    // than 13 bars, else under every third.
    Q_INVOKABLE [[nodiscard]] static QVariantList heatBars(const QStringList &labels, const QVariantList &values);
    // Items sorted by a member, largest first (stable).
    Q_INVOKABLE [[nodiscard]] static QVariantList sortedBy(const QVariantList &rows, const QString &key);
};
