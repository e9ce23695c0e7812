#pragma once

#include <QList>
#include <QString>

#include <optional>

// One line of a printed document. Every receipt, report, note and test page is a list of these,
// turned into printer bytes or preview text by EscPos. A line is read as exactly one kind, first
// match wins: separator, cut, two columns (both `left` and `right` present), else one text.
//
// The factories are the four shapes the layouts use. They cannot share the field names, so
// they carry a `Line` suffix where a field of the same name exists.
struct RLine {
    std::optional<QString> text{};
    std::optional<QString> left{};
    std::optional<QString> right{};
    // "L", "C" or "R"; anything else prints as "L".
    QString align = QStringLiteral("L");
    bool bold = false;
    // Double width and double height.
    bool doubleSize = false;
    // A row of dashes across the paper; every other field is ignored.
    bool separator = false;
    // Feeds the paper and cuts it; every other field is ignored.
    bool cut = false;

    [[nodiscard]] static RLine textLine(const QString &text, const QString &align = QStringLiteral("L"),
                                        bool bold = false, bool doubleSize = false);
    // Left and right columns; always aligned "L".
    [[nodiscard]] static RLine pair(const QString &left, const QString &right, bool bold = false,
                                    bool doubleSize = false);
    [[nodiscard]] static RLine separatorLine();
    [[nodiscard]] static RLine cutLine();

    [[nodiscard]] bool isPair() const { return !separator && !cut && left.has_value() && right.has_value(); }

    friend bool operator==(const RLine &, const RLine &) = default;
};

using RLines = QList<RLine>;
