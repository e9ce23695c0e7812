/*
 * Turns plain values into forms that a view can draw without further checks. The functions keep no
 * state and give a fallback for odd input: "muted", "?", empty cells or no bytes. Only
 * `tableCells` builds on another one: it sends each data row through `fitRow`, so that its lookup
 * by column stays in range.
 */
#include "shared/ui/UiRules.h"

UiRules::UiRules(QObject *parent) : QObject(parent) {}

QString UiRules::pillTone(const QString &kind)
{
    if (kind == QLatin1String("easy") || kind == QLatin1String("good"))
        return QStringLiteral("ok");
    if (kind == QLatin1String("medium") || kind == QLatin1String("warn"))
        return QStringLiteral("warn");
    if (kind == QLatin1String("hard") || kind == QLatin1String("bad"))
        return QStringLiteral("err");
    if (kind == QLatin1String("blue") || kind == QLatin1String("info"))
        return QStringLiteral("info");
    if (kind == QLatin1String("accent"))
        return QStringLiteral("accent");
    return QStringLiteral("muted");
}

QString UiRules::avatarLetter(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // A letter outside the basic plane is two UTF-16 units; keep it whole.
    const qsizetype length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    // Upper-casing works on the whole string, so the result can be longer than one letter: "ß"
    // gives "SS".
    return trimmed.left(length).toUpper();
}

QStringList UiRules::fitRow(const QStringList &row, int columns)
{
    // A negative length would make `mid` take the entire row, hence the floor of 0.
    QStringList fitted = row.mid(0, qMax(columns, 0));
    while (fitted.size() < columns)
        fitted << QString();
    return fitted;
}

QVariantList UiRules::tableCells(const QStringList &titles, const QVariantList &rows, bool lastIsTotal)
{
    const int columns = static_cast<int>(titles.size());
    QVariantList cells;
    // One cell per column for the header and for each row: 3 titles and 2 rows make 9 cells.
    cells.reserve(columns * (rows.size() + 1));
    const auto add = [&](const QStringList &texts, int row, bool header, bool bold, bool last) {
        for (int c = 0; c < columns; ++c)
            cells << QVariantMap{{QStringLiteral("text"), texts.at(c)},
                                 {QStringLiteral("row"), row},
                                 {QStringLiteral("column"), c},
                                 {QStringLiteral("header"), header},
                                 {QStringLiteral("numeric"), c > 0},
                                 {QStringLiteral("bold"), bold},
                                 {QStringLiteral("last"), last}};
    };
    // The header takes grid row 0, so data row r lands in grid row r + 1. With no data rows the
    // header itself is the last row.
    add(titles, 0, true, true, rows.isEmpty());
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const bool last = r == rows.size() - 1;
        add(fitRow(rows.at(r).toStringList(), columns), static_cast<int>(r) + 1, false, last && lastIsTotal, last);
    }
    return cells;
}

std::optional<QByteArray> UiRules::dataUrlBytes(const QString &text)
{
    if (!text.startsWith(QLatin1String("data:")))
        return std::nullopt;
    const qsizetype comma = text.indexOf(u',');
    if (comma < 0)
        return std::nullopt;
    // Without the abort option, characters outside the Base64 alphabet would be skipped and
    // damaged text would still give bytes.
    auto decoded = QByteArray::fromBase64Encoding(text.mid(comma + 1).trimmed().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return decoded.decoded;
}
