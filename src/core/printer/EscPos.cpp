#include "core/printer/EscPos.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace {

struct Substitution {
    char16_t from;
    std::u16string_view to;
};

// Marks and letters that code page 866 lacks, written as the nearest thing it has. Uzbek oʻ and
// gʻ so print as o' and g'.
constexpr std::array<Substitution, 38> kSubstitutions{{
    {u'\u00A0', u" "},
    {u'\u202F', u" "},
    {u'\u2009', u" "},
    {u'\u2007', u" "},
    {u'\u02BB', u"'"},
    {u'\u02BC', u"'"},
    {u'\u2019', u"'"},
    {u'\u2018', u"'"},
    {u'\u02B9', u"'"},
    {u'\u02C8', u"'"},
    {u'\u201C', u"\""},
    {u'\u201D', u"\""},
    {u'\u00AB', u"\""},
    {u'\u00BB', u"\""},
    {u'\u201E', u"\""},
    {u'\u2014', u"-"},
    {u'\u2013', u"-"},
    {u'\u2011', u"-"},
    {u'\u2212', u"-"},
    {u'\u00B7', u"."},
    {u'\u2022', u"*"},
    {u'\u2026', u"..."},
    {u'\u00D7', u"x"},
    {u'\u2116', u"N"},
    {u'\u20BD', u"R"},
    {u'\u20AC', u"E"},
    {u'\u040E', u"\u0423"},
    {u'\u045E', u"\u0443"},
    {u'\u049A', u"\u041A"},
    {u'\u049B', u"\u043A"},
    {u'\u0492', u"\u0413"},
    {u'\u0493', u"\u0433"},
    {u'\u04B2', u"\u0425"},
    {u'\u04B3', u"\u0445"},
    {u'\u0407', u"\u0418"},
    {u'\u0457', u"\u0438"},
    {u'\u0404', u"\u0415"},
    {u'\u0454', u"\u0435"},
}};

struct Fold {
    char32_t from;
    char to;
};

constexpr std::array<Fold, 11> kLatinFolds{{
    {U'\u00E9', 'e'},
    {U'\u00E8', 'e'},
    {U'\u00F6', 'o'},
    {U'\u00FC', 'u'},
    {U'\u00E4', 'a'},
    {U'\u00F1', 'n'},
    {U'\u00E7', 'c'},
    {U'\u011F', 'g'},
    {U'\u015F', 's'},
    {U'\u0131', 'i'},
    {U'\u0130', 'I'},
}};

constexpr char kUnknown = '?';

std::optional<std::u16string_view> substitution(char32_t cp)
{
    for (const Substitution &s : kSubstitutions) {
        if (s.from == cp)
            return s.to;
    }
    return std::nullopt;
}

char byteOf(char32_t cp)
{
    if (cp < 0x80) {
        // Control bytes would reach the printer as commands (a product name holding GS V would
        // cut the paper), so none pass: white space prints as a space, the rest as "?".
        if (cp == 0x7F)
            return kUnknown;
        if (cp < 0x20)
            return (cp >= 0x09 && cp <= 0x0D) ? ' ' : kUnknown;
        return char(cp);
    }
    if (cp >= 0x0410 && cp <= 0x043F)
        return char(cp - 0x0410 + 0x80);
    if (cp >= 0x0440 && cp <= 0x044F)
        return char(cp - 0x0440 + 0xE0);
    if (cp == 0x0401)
        return char(0xF0);
    if (cp == 0x0451)
        return char(0xF1);
    for (const Fold &f : kLatinFolds) {
        if (f.from == cp)
            return f.to;
    }
    return kUnknown;
}

void encodeInto(QByteArray &out, QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit >= 0x20 && unit < 0x7F) {
            out.append(char(unit));
            continue;
        }
        char32_t cp = unit;
        if (QChar::isHighSurrogate(unit) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            cp = QChar::surrogateToUcs4(unit, text[i + 1].unicode());
            ++i;
        }
        if (const auto replacement = substitution(cp)) {
            for (const char16_t r : *replacement)
                out.append(byteOf(r));
        } else {
            out.append(byteOf(cp));
        }
    }
}

int columnsFor(int width)
{
    return width == 80 ? 48 : 32;
}

// Where a cut at `pos` really falls: never between the halves of a surrogate pair, which would
// print one character as two "?". The pair stays with the piece it starts in.
qsizetype cutPosition(QStringView text, qsizetype pos)
{
    if (pos >= text.size())
        return text.size();
    if (pos > 0 && text[pos - 1].isHighSurrogate() && text[pos].isLowSurrogate())
        return pos + 1;
    return pos;
}

char alignByte(const QString &align)
{
    if (align == QLatin1String("C"))
        return 1;
    if (align == QLatin1String("R"))
        return 2;
    return 0;
}

} // namespace

QByteArray EscPos::build(const RLines &lines, int width)
{
    const int c = columnsFor(width);
    QByteArray out;
    out.reserve(16 + lines.size() * (c + 10));
    out.append("\x1B\x40\x1B\x74\x11", 5);

    for (const RLine &line : lines) {
        if (line.separator) {
            out.append(c, '-');
            out.append('\n');
            continue;
        }
        if (line.cut) {
            out.append("\n\n\n\x1D\x56\x00", 6);
            continue;
        }

        const char style[] = {'\x1B', 'a', alignByte(line.align),
                              '\x1B', 'E', char(line.bold ? 1 : 0),
                              '\x1D', '!', char(line.doubleSize ? 0x11 : 0)};
        out.append(style, sizeof style);

        if (line.isPair()) {
            const QString &right = *line.right;
            // The columns are not halved for double size: such a line is twice the paper wide
            // and the printer wraps it.
            const qsizetype room = std::clamp<qsizetype>(c - right.size() - 1, 1, c);
            const QStringView left = QStringView(*line.left).first(cutPosition(*line.left, room));
            const qsizetype gap = std::clamp<qsizetype>(c - right.size() - left.size(), 1, c);
            encodeInto(out, left);
            out.append(gap, ' ');
            encodeInto(out, right);
            out.append('\n');
            continue;
        }

        const QStringView text = line.text ? QStringView(*line.text) : QStringView();
        const qsizetype chunk = line.doubleSize ? c / 2 : c;
        if (text.isEmpty()) {
            out.append('\n');
            continue;
        }
        // Hard wrap; the printer aligns each piece itself.
        for (qsizetype from = 0; from < text.size();) {
            const qsizetype to = cutPosition(text, from + chunk);
            encodeInto(out, text.sliced(from, to - from));
            out.append('\n');
            from = to;
        }
    }

    out.append("\x1D\x21\x00\x1B\x45\x00", 6);
    return out;
}

QByteArray EscPos::encode(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    encodeInto(out, text);
    return out;
}

QString EscPos::plain(const RLines &lines, int width)
{
    const int c = columnsFor(width);
    QStringList rows;
    rows.reserve(lines.size());
    for (const RLine &line : lines) {
        if (line.separator) {
            rows.append(QString(c, u'-'));
        } else if (line.cut) {
            continue;
        } else if (line.isPair()) {
            const QString &left = *line.left;
            const QString &right = *line.right;
            const qsizetype gap = std::clamp<qsizetype>(c - left.size() - right.size(), 1, c);
            rows.append(left + QString(gap, u' ') + right);
        } else {
            const QString text = line.text.value_or(QString());
            const qsizetype target = (c + text.size()) / 2;
            if (line.align == QLatin1String("C") && text.size() < target)
                rows.append(QString(target - text.size(), u' ') + text);
            else
                rows.append(text);
        }
    }
    return rows.join(u'\n');
}
