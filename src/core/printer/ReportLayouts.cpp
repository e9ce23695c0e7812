#include "core/printer/ReportLayouts.h"

#include "core/auth/AuthProvider.h"
#include "core/printer/DocumentHeader.h"
#include "core/settings/SettingsController.h"
#include "core/utils/Fmt.h"

#include <QRegularExpression>
#include <cmath>

namespace {

const QString centre = QStringLiteral("C");

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// A count as the server sent it; a missing one counts as 0 like every other amount.
QString countText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("0");
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 1e15)
            return QString::number(qint64(d));
    }
    return value.toString();
}

// At most `length` code units, never ending inside a surrogate pair.
QString cut(const QString &text, int length)
{
    if (text.size() <= length)
        return text;
    int end = length;
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

} // namespace

ReportLayouts::Facts ReportLayouts::Facts::from(const SettingsController &settings, const AuthProvider &auth,
                                                const QDateTime &now)
{
    return Facts{S(settings.lang()), DocumentHeader::text(settings, auth), DocumentHeader::companyOrBrand(auth),
                 auth.storeName(), auth.username(), now};
}

RLines ReportLayouts::shiftReport(const Facts &facts, const QVariantMap &report, const QVariantList &expenses,
                                  std::optional<double> countedCash, const QString &reportDate, const QString &note,
                                  bool isZ)
{
    const S &s = facts.s;
    const auto amount = [&report](const char *name) { return Fmt::n(Fmt::toDouble(report.value(key(name)))); };
    const auto pair = [&s](const char *label, const QString &value, bool bold = false, bool doubleSize = false) {
        return RLine::pair(s.t(key(label)), value, bold, doubleSize);
    };

    RLines lines;
    lines << RLine::textLine(facts.header, centre, true)
          << RLine::textLine(facts.store, centre)
          << RLine::textLine(s.t(isZ ? key("zReport") : key("xReport")), centre, true, true)
          << RLine::textLine(Fmt::date(reportDate) + QStringLiteral("  ") + Fmt::time(facts.now), centre)
          << RLine::textLine(s.t(key("cashier")) + QStringLiteral(": ") + facts.cashier)
          << RLine::separatorLine()
          << pair("receiptsCount", countText(report.value(key("receipts_count"))))
          << pair("revenue", amount("revenue"))
          << pair("returns", QStringLiteral("-") + amount("returns_total"))
          << pair("netRevenue", amount("net_revenue"))
          << pair("grossProfit", amount("gross_profit"))
          << pair("expenses", QStringLiteral("-") + amount("expenses"))
          << pair("netProfit", amount("net_profit"))
          << pair("supplierPayments", amount("supplier_payments"))
          << RLine::separatorLine()
          << RLine::textLine(s.t(key("thMethods")), QStringLiteral("L"), true);

    for (const QVariant &entry : report.value(key("by_method")).toList()) {
        const QVariantMap m = entry.toMap();
        lines << RLine::pair(s.method(m.value(key("method")).toString()), Fmt::n(Fmt::toDouble(m.value(key("total")))));
    }

    if (!expenses.isEmpty()) {
        lines << RLine::separatorLine() << RLine::textLine(s.t(key("expenses")), QStringLiteral("L"), true);
        for (const QVariant &entry : expenses) {
            const QVariantMap e = entry.toMap();
            lines << RLine::pair(cut(e.value(key("title")).toString(), expenseTitleLength),
                                 Fmt::n(Fmt::toDouble(e.value(key("amount")))));
        }
    }

    const double expected = Fmt::toDouble(report.value(key("cash_expected")));
    lines << RLine::separatorLine() << pair("expectedCash", Fmt::n(expected), true);
    if (isZ && countedCash) {
        // Compared in cents, so that the noise of binary fractions never shows as "+0".
        double diff = std::round((*countedCash - expected) * 100.0) / 100.0;
        if (diff == 0)
            diff = 0; // not "-0"
        lines << pair("countedCash", Fmt::n(*countedCash), true)
              << pair("diff", (diff > 0 ? QStringLiteral("+") : QString()) + Fmt::n(diff), true, true);
    }
    if (!note.isEmpty())
        lines << RLine::textLine(s.t(key("note")) + QStringLiteral(": ") + note);
    lines << RLine::separatorLine()
          << RLine::textLine(s.t(isZ ? key("shiftClosed") : key("xReportNote")), centre)
          << RLine::cutLine();
    return lines;
}

RLines ReportLayouts::note(const Facts &facts, const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    RLines lines;
    lines << RLine::textLine(facts.store, centre, true) << RLine::textLine(Fmt::dateTime(facts.now))
          << RLine::separatorLine();
    for (const QString &line : trimmed.split(lineBreak))
        lines << RLine::textLine(line);
    lines << RLine::separatorLine() << RLine::cutLine();
    return lines;
}

RLines ReportLayouts::testPage(const Facts &facts)
{
    return {RLine::textLine(facts.company, centre, true, true),
            RLine::textLine(facts.store, centre),
            RLine::separatorLine(),
            RLine::textLine(facts.s.t(key("printerTest"))),
            RLine::textLine(Fmt::dateTime(facts.now)),
            RLine::separatorLine(),
            RLine::cutLine()};
}
