/*
 * Checks how lists of RLine turn into a byte stream for a receipt printer and into plain text.
 * EscPos::build puts fixed start and end bytes around the job and, for a text or a pair of
 * columns, sends style commands, the encoded characters and a line feed. EscPos::encode turns a
 * QString into single-byte characters, and EscPos::plain lays out the same lines without commands
 * or encoding. The helpers at the top assemble the expected bytes from hex, so most checks compare
 * whole jobs byte for byte. The later checks feed in control characters, broken surrogates and
 * very long texts.
 */
#include "core/printer/EscPos.h"
#include "core/printer/RLine.h"

#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>

#include <climits>

namespace {

// 1b 40 is ESC @, which resets the printer, and 1b 74 11 is ESC t, which selects a character
// table. The table has to fit the bytes that encode produces, as these are expected in code page
// 866.
const QByteArray kStart = QByteArray::fromHex("1b401b7411");
// Puts size and bold back to normal with the same two commands that style uses. Alignment is not
// part of it.
const QByteArray kEnd = QByteArray::fromHex("1d21001b4500");

// Builds the nine bytes that go before a text: alignment, bold, size. The align argument is the
// number sent to the printer, 0 left, 1 centre, 2 right, and not the letter stored in RLine. In
// the size byte 0x11 one half doubles the width and the other the height. The values are added as
// single chars because they can be zero, and a zero inside a C string would end it.
QByteArray style(char align, bool bold, bool doubleSize)
{
    return QByteArray::fromHex("1b61") + char(align) + QByteArray::fromHex("1b45") + char(bold ? 1 : 0)
        + QByteArray::fromHex("1d21") + char(doubleSize ? 0x11 : 0);
}

QByteArray job(const QByteArray &body)
{
    return kStart + body + kEnd;
}

QString repeat(char c, int n)
{
    return QString(n, QLatin1Char(c));
}

// A code point above U+FFFF becomes two QChars, a surrogate pair, so one emoji has the length 2.
// The checks on chunk edges depend on this.
QString fromUcs4(char32_t cp)
{
    return QString::fromUcs4(&cp, 1);
}

} // namespace

class TstEscPos : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the other slots and turns QStandardPaths to its test locations, away from
    // the user's own folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The bytes are written out in full and not taken from kStart and kEnd, so a wrong value in
    // those constants shows up here.
    void emptyJob()
    {
        QCOMPARE(EscPos::build({}, 58), QByteArray::fromHex("1b401b74111d21001b4500"));
        QCOMPARE(EscPos::plain({}, 58), QString());
    }

    // Exactly 80 gives 48 columns and all other widths here give 32, the neighbours 79 and 81
    // included. The number is not worked out in proportion, and -80 is not taken as 80.
    void columnsByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("58") << 58 << 32;
        QTest::newRow("80") << 80 << 48;
        QTest::newRow("0") << 0 << 32;
        QTest::newRow("79") << 79 << 32;
        QTest::newRow("81") << 81 << 32;
        QTest::newRow("negative") << -80 << 32;
        QTest::newRow("int max") << INT_MAX << 32;
        QTest::newRow("int min") << INT_MIN << 32;
    }

    void columnsByWidth()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        const RLines lines{RLine::separatorLine()};
        // A separator is sent without style commands, which is why the body is just the dashes and
        // a line feed.
        QCOMPARE(EscPos::build(lines, width), job(QByteArray(columns, '-') + '\n'));
        QCOMPARE(EscPos::plain(lines, width), repeat('-', columns));
        // A full-width one-text line is one chunk, one more character makes two.
        QCOMPARE(EscPos::build({RLine::textLine(repeat('a', columns))}, width).count('\n'), 1);
        // Counting line feeds counts the chunks, since neither the start and end bytes nor the
        // style commands contain 0a.
        QCOMPARE(EscPos::build({RLine::textLine(repeat('a', columns + 1))}, width).count('\n'), 2);
    }

    void styleCommands_data()
    {
        QTest::addColumn<QString>("align");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("doubleSize");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("plain left") << "L" << false << false << QByteArray::fromHex("1b61001b45001d2100");
        QTest::newRow("centre") << "C" << false << false << QByteArray::fromHex("1b61011b45001d2100");
        QTest::newRow("right") << "R" << false << false << QByteArray::fromHex("1b61021b45001d2100");
        QTest::newRow("bold") << "L" << true << false << QByteArray::fromHex("1b61001b45011d2100");
        QTest::newRow("double size") << "L" << false << true << QByteArray::fromHex("1b61001b45001d2111");
        QTest::newRow("all") << "C" << true << true << QByteArray::fromHex("1b61011b45011d2111");
        // Alignment letters other than C and R mean left. The comparison is case sensitive, so "c"
        // is left as well.
        QTest::newRow("unknown align") << "X" << false << false << QByteArray::fromHex("1b61001b45001d2100");
        QTest::newRow("lower case c") << "c" << false << false << QByteArray::fromHex("1b61001b45001d2100");
        QTest::newRow("empty align") << "" << false << false << QByteArray::fromHex("1b61001b45001d2100");
    }

    void styleCommands()
    {
        QFETCH(QString, align);
        QFETCH(bool, bold);
        QFETCH(bool, doubleSize);
        QFETCH(QByteArray, expected);
        QCOMPARE(EscPos::build({RLine::textLine(QStringLiteral("Hi"), align, bold, doubleSize)}, 58),
                 job(expected + "Hi\n"));
        // Two-column lines send the same three commands.
        RLine pair = RLine::pair(QStringLiteral("a"), QStringLiteral("b"), bold, doubleSize);
        // RLine::pair has no parameter for alignment, so it is set afterwards.
        pair.align = align;
        // Skips the start bytes and takes the nine style bytes, leaving the padding to the
        // twoColumns check.
        QCOMPARE(EscPos::build({pair}, 58).mid(kStart.size(), 9), expected);
    }

    // Double-size characters take two columns, so a chunk holds half as many: 16 at 58 and 24 at
    // 80. A double text of 40 characters at 58 therefore splits into 16, 16 and 8.
    void oneTextChunks_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("doubleSize");
        QTest::addColumn<QList<int>>("chunks");
        QTest::newRow("32 at 58") << 58 << 32 << false << QList<int>{32};
        QTest::newRow("33 at 58") << 58 << 33 << false << QList<int>{32, 1};
        QTest::newRow("65 at 58") << 58 << 65 << false << QList<int>{32, 32, 1};
        QTest::newRow("double 16 at 58") << 58 << 16 << true << QList<int>{16};
        QTest::newRow("double 40 at 58") << 58 << 40 << true << QList<int>{16, 16, 8};
        QTest::newRow("48 at 80") << 80 << 48 << false << QList<int>{48};
        QTest::newRow("49 at 80") << 80 << 49 << false << QList<int>{48, 1};
        QTest::newRow("double 50 at 80") << 80 << 50 << true << QList<int>{24, 24, 2};
        QTest::newRow("one character") << 58 << 1 << false << QList<int>{1};
    }

    void oneTextChunks()
    {
        QFETCH(int, width);
        QFETCH(int, length);
        QFETCH(bool, doubleSize);
        QFETCH(QList<int>, chunks);
        QString text;
        // The text runs through the alphabet, so a character that is lost, repeated or moved at a
        // chunk edge changes the bytes. A text of one repeated letter would hide a swap.
        for (int i = 0; i < length; ++i)
            text.append(QChar(u'a' + i % 26));
        // The style is expected once, before the first chunk; the chunks after it are separated by
        // line feeds alone.
        QByteArray body = style(0, false, doubleSize);
        int from = 0;
        for (const int size : chunks) {
            body += text.mid(from, size).toLatin1() + '\n';
            from += size;
        }
        QCOMPARE(EscPos::build({RLine::textLine(text, QStringLiteral("L"), false, doubleSize)}, width), job(body));
    }

    // A line counts as two columns when both left and right are present. With just one of them it
    // is a text line whose text is absent, so the given side is not printed. What remains is the
    // style and a line feed, which is an empty row on paper.
    void emptyTextLine_data()
    {
        QTest::addColumn<RLine>("line");
        QTest::newRow("empty text") << RLine::textLine(QString());
        QTest::newRow("absent text") << RLine{};
        QTest::newRow("only left") << RLine{.left = QStringLiteral("left")};
        QTest::newRow("only right") << RLine{.right = QStringLiteral("right")};
    }

    void emptyTextLine()
    {
        QFETCH(RLine, line);
        QCOMPARE(EscPos::build({line}, 58), job(style(0, false, false) + '\n'));
        QCOMPARE(EscPos::plain({line}, 58), QString());
    }

    // The right side is kept whole and the left gets what remains: columns minus the length of the
    // right minus one blank, but at least one character. For "Jami" and "100.000" at 58 the gap is
    // 32 - 4 - 7 = 21 blanks.
    void twoColumns_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("doubleSize");
        QTest::addColumn<QString>("printed");
        QTest::newRow("4 and 7 at 58") << "Jami" << "100.000" << 58 << false
                                       << "Jami" + repeat(' ', 21) + "100.000";
        QTest::newRow("4 and 7 at 80") << "Jami" << "100.000" << 80 << false
                                       << "Jami" + repeat(' ', 37) + "100.000";
        // With 40 characters on the right nothing remains for the left, so it keeps its one
        // character and a blank. The line is then 42 characters long, beyond the 32 columns.
        QTest::newRow("right of 40 cuts left to one") << "Naqd" << repeat('9', 40) << 58 << false
                                                      << "N " + repeat('9', 40);
        // The edge case of the same rule: 32 - 31 - 1 = 0 is raised to 1, and the line comes to 33
        // characters.
        QTest::newRow("right of 31") << "Naqd" << repeat('9', 31) << 58 << false << "N " + repeat('9', 31);
        // 32 - 2 - 1 leaves 29 characters for the left side. The next row has a left side of
        // exactly that length, which must come out unchanged.
        QTest::newRow("long left cut to room") << repeat('x', 40) << "12" << 58 << false
                                               << repeat('x', 29) + " 12";
        QTest::newRow("left fills room exactly") << repeat('x', 29) << "12" << 58 << false
                                                 << repeat('x', 29) + " 12";
        // An empty right side still costs the separating blank, so 31 characters of the left
        // remain. Empty is not the same as absent here: the line is still laid out as two columns.
        QTest::newRow("empty right") << repeat('x', 40) << "" << 58 << false << repeat('x', 31) + " ";
        QTest::newRow("empty left") << "" << "5" << 58 << false << repeat(' ', 31) + "5";
        QTest::newRow("both empty") << "" << "" << 58 << false << repeat(' ', 32);
        // Unlike a single text, a pair is not halved for double size: 4 + 17 + 11 characters fill
        // all 32 columns.
        QTest::newRow("double size keeps full columns") << "Jami" << "12.300 so'm" << 58 << true
                                                        << "Jami" + repeat(' ', 17) + "12.300 so'm";
        QTest::newRow("cyrillic") << "Итого" << "5" << 58 << false << "Итого" + repeat(' ', 26) + "5";
    }

    void twoColumns()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(int, width);
        QFETCH(bool, doubleSize);
        QFETCH(QString, printed);
        const RLine line = RLine::pair(left, right, false, doubleSize);
        // encode is used to build the expected bytes here, so this check is about the layout; the
        // character mapping has its own checks in encodeBytes.
        QCOMPARE(EscPos::build({line}, width), job(style(0, false, doubleSize) + EscPos::encode(printed) + '\n'));
    }

    void twoColumnsMeasureBeforeSubstitution()
    {
        // The ellipsis counts as one character but prints as three.
        const QByteArray bytes = EscPos::build({RLine::pair(QStringLiteral("Izoh…"), QStringLiteral("7"))}, 58);
        // "Izoh…" counts as 5 characters and "7" as 1, which leaves 32 - 5 - 1 = 26 blanks. After
        // encoding the line has 34 bytes, two more than the columns.
        QCOMPARE(bytes, job(style(0, false, false) + "Izoh..." + QByteArray(26, ' ') + "7\n"));
    }

    // The rows fix the order in which the fields of a line are looked at: separator first, then
    // cut, then the two columns and last the text. Fields of a lower rank are ignored, not
    // combined.
    void lineKinds_data()
    {
        QTest::addColumn<RLine>("line");
        QTest::addColumn<QByteArray>("body");
        const QByteArray dashes = QByteArray(32, '-') + '\n';
        // Three line feeds move the paper on before 1d 56 00, the cut command. As with the
        // separator, no style goes first, even when bold is set.
        const QByteArray cut = QByteArray::fromHex("0a0a0a1d5600");
        QTest::newRow("separator") << RLine::separatorLine() << dashes;
        QTest::newRow("cut") << RLine::cutLine() << cut;
        QTest::newRow("separator wins over everything")
            << RLine{.text = QStringLiteral("t"), .left = QStringLiteral("l"), .right = QStringLiteral("r"),
                     .align = QStringLiteral("C"), .bold = true, .doubleSize = true, .separator = true, .cut = true}
            << dashes;
        QTest::newRow("cut ignores the rest")
            << RLine{.text = QStringLiteral("t"), .left = QStringLiteral("l"), .right = QStringLiteral("r"),
                     .bold = true, .cut = true}
            << cut;
        QTest::newRow("two columns ignore text")
            << RLine{.text = QStringLiteral("ignored"), .left = QStringLiteral("l"), .right = QStringLiteral("r")}
            << style(0, false, false) + "l" + QByteArray(30, ' ') + "r\n";
        QTest::newRow("only left prints text")
            << RLine{.text = QStringLiteral("t"), .left = QStringLiteral("l")} << style(0, false, false) + "t\n";
    }

    void lineKinds()
    {
        QFETCH(RLine, line);
        QFETCH(QByteArray, body);
        QCOMPARE(EscPos::build({line}, 58), job(body));
    }

    // The separator sends no style of its own, so the printer draws it with the centred, bold,
    // double-size setting of the line before. It is still 32 dashes long. The size and bold are
    // put back by the end bytes.
    void separatorKeepsPreviousStyle()
    {
        const RLines lines{RLine::textLine(QStringLiteral("Z"), QStringLiteral("C"), true, true), RLine::separatorLine(),
                           RLine::cutLine()};
        QCOMPARE(EscPos::build(lines, 58), QByteArray::fromHex("1b401b7411"
                                                               "1b61011b45011d2111" "5a0a"
                                                               "2d2d2d2d2d2d2d2d2d2d2d2d2d2d2d2d"
                                                               "2d2d2d2d2d2d2d2d2d2d2d2d2d2d2d2d" "0a"
                                                               "0a0a0a1d5600"
                                                               "1d21001b4500"));
    }

    // Runs one receipt through both outputs. In the bytes the curly quote becomes 27, while plain
    // keeps it as written. In plain the title gets (32 - 6) / 2 = 13 blanks in front, the cut
    // leaves no trace, and the pair has 32 - 4 - 11 = 17 blanks between its sides.
    void smallReceiptJob()
    {
        const RLines lines{
            RLine::textLine(QStringLiteral("Do‘kon"), QStringLiteral("C"), true),
            RLine::separatorLine(),
            RLine::textLine(QStringLiteral("Сыр")),
            RLine::pair(QStringLiteral("Jami"), QStringLiteral("12.300 so‘m"), true, true),
            RLine::cutLine(),
        };
        QByteArray expected = QByteArray::fromHex("1b401b7411"
                                                  "1b61011b45011d2100" "446f276b6f6e0a")
            + QByteArray(32, '-') + '\n'
            + QByteArray::fromHex("1b61001b45001d2100" "91EBE00a"
                                  "1b61001b45011d2111" "4a616d69")
            + QByteArray(17, ' ')
            + QByteArray::fromHex("31322e33303020736f276d0a"
                                  "0a0a0a1d5600"
                                  "1d21001b4500");
        QCOMPARE(EscPos::build(lines, 58), expected);
        QCOMPARE(EscPos::plain(lines, 58),
                 repeat(' ', 13) + QStringLiteral("Do‘kon\n") + repeat('-', 32) + QStringLiteral("\nСыр\nJami")
                     + repeat(' ', 17) + QStringLiteral("12.300 so‘m"));
    }

    void encodeBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        // Ў has no byte of its own in this mapping and is sent as У, 93. The four letters after it
        // map directly.
        QTest::newRow("Uzbek Cyrillic word") << QStringLiteral("Ўзбек") << QByteArray::fromHex("93a7a1a5aa");
        QTest::newRow("Io capital") << QStringLiteral("Ё") << QByteArray::fromHex("f0");
        QTest::newRow("io small") << QStringLiteral("ё") << QByteArray::fromHex("f1");
        // The Ukrainian І has no substitute and becomes a question mark, while Ї in
        // substitutionTable is sent as И.
        QTest::newRow("Ukrainian I") << QStringLiteral("І") << QByteArray::fromHex("3f");
        QTest::newRow("first capitals") << QStringLiteral("АБВ") << QByteArray::fromHex("808182");
        QTest::newRow("last capital") << QStringLiteral("Я") << QByteArray::fromHex("9f");
        QTest::newRow("first small") << QStringLiteral("а") << QByteArray::fromHex("a0");
        // The small letters are not in one run: п is af and р is e0. A mapping that just added an
        // offset would go wrong from р on.
        QTest::newRow("p and r across the gap") << QStringLiteral("пр") << QByteArray::fromHex("afe0");
        QTest::newRow("last small") << QStringLiteral("я") << QByteArray::fromHex("ef");
        QTest::newRow("Russian word") << QStringLiteral("Привет") << QByteArray::fromHex("8fe0a8a2a5e2");
        QTest::newRow("so'm with left quote") << QStringLiteral("so\u2018m") << QByteArray::fromHex("736f276d");
        QTest::newRow("o' with turned comma") << QStringLiteral("o\u02BBg\u02BB") << QByteArray("o'g'");
        QTest::newRow("ellipsis") << QStringLiteral("…") << QByteArray::fromHex("2e2e2e");
        QTest::newRow("missing date dash") << QStringLiteral("—") << QByteArray("-");
        QTest::newRow("empty") << QString() << QByteArray();
        QTest::newRow("ascii as it is") << QStringLiteral("Jami: 12.300 (x2) ~ {ok} |_| @#$%&*+=<>?/\\`^")
                                        << QByteArray("Jami: 12.300 (x2) ~ {ok} |_| @#$%&*+=<>?/\\`^");
        QTest::newRow("other Latin") << QStringLiteral("ßÅø") << QByteArray("???");
        QTest::newRow("CJK") << QStringLiteral("中文") << QByteArray("??");
        QTest::newRow("replacement character") << QStringLiteral("\uFFFD") << QByteArray("?");
        QTest::newRow("C1 control") << QStringLiteral("\u0085") << QByteArray("?");
        // Code page 866 does have box-drawing characters, but the mapping does not use them, so
        // this falls to the question mark like other unknown characters.
        QTest::newRow("box drawing is not passed through") << QStringLiteral("\u2500") << QByteArray("?");
    }

    void encodeBytes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(EscPos::encode(text), bytes);
    }

    // Fixes the characters that are replaced by a close printable one. The ellipsis is the one
    // entry that grows, to three bytes, and randomTextIsAlwaysPrintable builds its size limit on
    // that.
    void substitutionTable_data()
    {
        QTest::addColumn<QChar>("from");
        QTest::addColumn<QByteArray>("bytes");
        // Names each row after its code point, since several of these characters look alike or are
        // invisible in a test report.
        const auto row = [](char16_t from, const QByteArray &bytes) {
            QTest::addRow("U+%04X", unsigned(from)) << QChar(from) << bytes;
        };
        for (const char16_t c : {u'\u00A0', u'\u202F', u'\u2009', u'\u2007'})
            row(c, " ");
        for (const char16_t c : {u'\u02BB', u'\u02BC', u'\u2019', u'\u2018', u'\u02B9', u'\u02C8'})
            row(c, "'");
        for (const char16_t c : {u'\u201C', u'\u201D', u'\u00AB', u'\u00BB', u'\u201E'})
            row(c, "\"");
        for (const char16_t c : {u'\u2014', u'\u2013', u'\u2011', u'\u2212'})
            row(c, "-");
        row(u'\u00B7', ".");
        row(u'\u2022', "*");
        row(u'\u2026', "...");
        row(u'\u00D7', "x");
        row(u'\u2116', "N");
        row(u'\u20BD', "R");
        row(u'\u20AC', "E");
        // Ў ў Қ қ Ғ ғ Ҳ ҳ Ї ї Є є as У у К к Г г Х х И и Е е in code page 866.
        row(u'\u040E', QByteArray::fromHex("93"));
        row(u'\u045E', QByteArray::fromHex("e3"));
        row(u'\u049A', QByteArray::fromHex("8a"));
        row(u'\u049B', QByteArray::fromHex("aa"));
        row(u'\u0492', QByteArray::fromHex("83"));
        row(u'\u0493', QByteArray::fromHex("a3"));
        row(u'\u04B2', QByteArray::fromHex("95"));
        row(u'\u04B3', QByteArray::fromHex("e5"));
        row(u'\u0407', QByteArray::fromHex("88"));
        row(u'\u0457', QByteArray::fromHex("a8"));
        row(u'\u0404', QByteArray::fromHex("85"));
        row(u'\u0454', QByteArray::fromHex("a5"));
    }

    void substitutionTable()
    {
        QFETCH(QChar, from);
        QFETCH(QByteArray, bytes);
        QCOMPARE(EscPos::encode(QString(from)), bytes);
        // In running text, too.
        QCOMPARE(EscPos::encode(QStringLiteral("a") + from + QStringLiteral("b")), "a" + bytes + "b");
    }

    // Accents are dropped for the listed letters and not by a general rule: é gives e, but É gives
    // a question mark. The capital İ is the one capital among these rows that is folded.
    void latinFolds_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("e acute") << QStringLiteral("\u00E9") << QByteArray("e");
        QTest::newRow("e grave") << QStringLiteral("\u00E8") << QByteArray("e");
        QTest::newRow("o umlaut") << QStringLiteral("\u00F6") << QByteArray("o");
        QTest::newRow("u umlaut") << QStringLiteral("\u00FC") << QByteArray("u");
        QTest::newRow("a umlaut") << QStringLiteral("\u00E4") << QByteArray("a");
        QTest::newRow("n tilde") << QStringLiteral("\u00F1") << QByteArray("n");
        QTest::newRow("c cedilla") << QStringLiteral("\u00E7") << QByteArray("c");
        QTest::newRow("g breve") << QStringLiteral("\u011F") << QByteArray("g");
        QTest::newRow("s cedilla") << QStringLiteral("\u015F") << QByteArray("s");
        QTest::newRow("dotless i") << QStringLiteral("\u0131") << QByteArray("i");
        QTest::newRow("dotted I") << QStringLiteral("\u0130") << QByteArray("I");
        QTest::newRow("capital E acute is not folded") << QStringLiteral("\u00C9") << QByteArray("?");
        QTest::newRow("Turkish word") << QStringLiteral("Gülşen") << QByteArray("Gulsen");
    }

    void latinFolds()
    {
        QFETCH(QString, from);
        QFETCH(QByteArray, bytes);
        QCOMPARE(EscPos::encode(from), bytes);
    }

    // A valid surrogate pair counts as one unknown character and gives one question mark. A half
    // without its partner gives one of its own and must not swallow the character beside it.
    void surrogates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        const QChar high(char16_t(0xD83D));
        const QChar low(char16_t(0xDE00));
        QTest::newRow("emoji") << fromUcs4(U'\U0001F600') << QByteArray("?");
        QTest::newRow("emoji between letters") << "a" + fromUcs4(U'\U0001F600') + "b" << QByteArray("a?b");
        QTest::newRow("two emoji") << fromUcs4(U'\U0001F600') + fromUcs4(U'\U0001F44D') << QByteArray("??");
        QTest::newRow("lone high") << "a" + QString(high) + "b" << QByteArray("a?b");
        QTest::newRow("lone low") << "a" + QString(low) + "b" << QByteArray("a?b");
        QTest::newRow("high at the end") << "a" + QString(high) << QByteArray("a?");
        QTest::newRow("low before high") << QString(low) + high << QByteArray("??");
        // The first high half is followed by another high half, so it stands alone; the second one
        // forms a pair with the low half. Three units give two question marks.
        QTest::newRow("high, then a pair") << QString(high) + high + low << QByteArray("??");
    }

    void surrogates()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(EscPos::encode(text), bytes);
    }

    // Line feed, tab and carriage return become blanks, and the other control characters here
    // become question marks. What follows a control character is kept, so a cut command in a
    // product name prints as "?V" and does not cut the paper.
    void controlCharactersNeverReachThePrinter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("cut command") << QStringLiteral("A\x1DV") + QChar(u'\0') + QStringLiteral("B")
                                     << QByteArray("A?V?B");
        QTest::newRow("printer reset") << QStringLiteral("\x1B@") << QByteArray("?@");
        QTest::newRow("line feed") << QStringLiteral("a\nb") << QByteArray("a b");
        QTest::newRow("tab and carriage return") << QStringLiteral("a\tb\r") << QByteArray("a b ");
        QTest::newRow("delete") << QStringLiteral("\x7F") << QByteArray("?");
    }

    void controlCharactersNeverReachThePrinter()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(EscPos::encode(text), bytes);
        // Inside a job a line still ends with its one line feed.
        QCOMPARE(EscPos::build({RLine::textLine(text)}, 58), job(style(0, false, false) + bytes + '\n'));
    }

    void randomTextIsAlwaysPrintable()
    {
        // The fixed seed makes each run produce the same texts, so a failure can be repeated.
        QRandomGenerator random(6);
        for (int round = 0; round < 2000; ++round) {
            QString text;
            const int length = int(random.bounded(60));
            // Draws from all 16-bit units, so control characters and unpaired surrogates turn up
            // among the letters.
            for (int i = 0; i < length; ++i)
                text.append(QChar(char16_t(random.bounded(0x10000))));
            const QByteArray bytes = EscPos::encode(text);
            // No unit grows to more than three bytes, the length of an encoded ellipsis.
            QVERIFY(bytes.size() <= text.size() * 3);
            // Cast to uchar because char may be signed. The Cyrillic bytes from 80 up would
            // otherwise be negative and fail the comparison with 0x20.
            for (const char b : bytes)
                QVERIFY2(uchar(b) >= 0x20 && uchar(b) != 0x7F, qPrintable(text));
            const QByteArray printed = EscPos::build({RLine::textLine(text, QStringLiteral("C"), true, true),
                                                      RLine::pair(text, text)},
                                                     int(random.bounded(100)));
            QVERIFY(printed.startsWith(kStart));
            QVERIFY(printed.endsWith(kEnd));
        }
    }

    void surrogatePairIsNeverSplit_data()
    {
        QTest::addColumn<RLine>("line");
        QTest::addColumn<QByteArray>("body");
        const QString emoji = fromUcs4(U'\U0001F600');
        // The edge after 32 units falls between the two halves of the emoji. The chunk takes the
        // second half along and holds 33 units, so the emoji prints as one question mark and "bc"
        // starts the next chunk. In the next row the pair ends exactly at 32 and nothing has to
        // move.
        QTest::newRow("pair across the chunk edge")
            << RLine::textLine(repeat('a', 31) + emoji + "bc") << style(0, false, false) + QByteArray(31, 'a') + "?\nbc\n";
        QTest::newRow("pair inside the chunk")
            << RLine::textLine(repeat('a', 30) + emoji + "bc") << style(0, false, false) + QByteArray(30, 'a') + "?\nbc\n";
        // The same at half the columns: 15 letters and the pair are 17 units against a limit of
        // 16, and all of them stay on one line.
        QTest::newRow("double size edge")
            << RLine::textLine(repeat('a', 15) + emoji, QStringLiteral("L"), false, true)
            << style(0, false, true) + QByteArray(15, 'a') + "?\n";
        // The right side leaves room for one unit, but the emoji needs two. It is kept whole, and
        // "xyz" is cut.
        QTest::newRow("left cut at the pair")
            << RLine::pair(emoji + "xyz", repeat('9', 31)) << style(0, false, false) + "? " + QByteArray(31, '9') + "\n";
    }

    void surrogatePairIsNeverSplit()
    {
        QFETCH(RLine, line);
        QFETCH(QByteArray, body);
        QCOMPARE(EscPos::build({line}, 58), job(body));
    }

    void veryLongText()
    {
        const QString word = repeat('w', 100000);
        const QByteArray bytes = EscPos::build({RLine::textLine(word), RLine::pair(word, word)}, 80);
        // 100000 / 48 is 2083 full chunks with 16 characters over, which need one more; the last 1
        // is the two-column line. That makes 2085 line feeds.
        QCOMPARE(bytes.count('\n'), 100000 / 48 + 1 + 1);
        // The right column is never cut, so the two-column line holds it whole.
        QVERIFY(bytes.contains(QByteArray(100000, 'w') + '\n'));
    }

    // plain differs from build on purpose in these rows: it does not wrap, does not halve for
    // double size, does not replace characters and does not cut the left column. Lines are joined
    // with line feeds, without one at the end.
    void plainLines_data()
    {
        QTest::addColumn<RLines>("lines");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("expected");
        // Centring puts (columns - length) / 2 blanks in front, rounded down: (32 - 3) / 2 gives
        // 14. Nothing is added behind the text, and a text longer than the line gets no blanks.
        QTest::newRow("centred three letters at 58") << RLines{RLine::textLine("abc", "C")} << 58 << repeat(' ', 14) + "abc";
        QTest::newRow("centred three letters at 80") << RLines{RLine::textLine("abc", "C")} << 80 << repeat(' ', 22) + "abc";
        QTest::newRow("centred even length") << RLines{RLine::textLine("ab", "C")} << 58 << repeat(' ', 15) + "ab";
        QTest::newRow("centred too long") << RLines{RLine::textLine(repeat('x', 40), "C")} << 58 << repeat('x', 40);
        // An empty text is centred like any other, so the line consists of 32 / 2 = 16 blanks.
        QTest::newRow("centred empty") << RLines{RLine::textLine("", "C", true)} << 58 << repeat(' ', 16);
        QTest::newRow("right as it is") << RLines{RLine::textLine("abc", "R")} << 58 << "abc";
        QTest::newRow("no wrap, no size") << RLines{RLine::textLine(repeat('y', 40), "L", true, true)} << 58
                                          << repeat('y', 40);
        QTest::newRow("two columns") << RLines{RLine::pair("Jami", "100.000")} << 58 << "Jami" + repeat(' ', 21) + "100.000";
        // build would cut this left side to 29 characters. Here it stays whole, with the one blank
        // that is kept as the smallest gap.
        QTest::newRow("two columns left not cut") << RLines{RLine::pair(repeat('x', 40), "12")} << 58
                                                  << repeat('x', 40) + " 12";
        QTest::newRow("separator and cut") << RLines{RLine::textLine("a"), RLine::separatorLine(), RLine::cutLine()} << 58
                                           << "a\n" + repeat('-', 32);
        // A cut adds no line at all, not even an empty one, so "a" and "b" end up next to each
        // other. An empty text does count as a line, as the last row shows: two of them give one
        // line feed.
        QTest::newRow("cut in the middle") << RLines{RLine::textLine("a"), RLine::cutLine(), RLine::textLine("b")} << 58
                                           << "a\nb";
        QTest::newRow("no substitution") << RLines{RLine::textLine("Ўзбек…")} << 58 << "Ўзбек…";
        QTest::newRow("empty lines kept") << RLines{RLine::textLine(""), RLine::textLine("")} << 58 << "\n";
    }

    void plainLines()
    {
        QFETCH(RLines, lines);
        QFETCH(int, width);
        QFETCH(QString, expected);
        QCOMPARE(EscPos::plain(lines, width), expected);
    }

    // Fixes what the factory functions leave unset, because build chooses the kind of a line from
    // it: a text line must have neither side, and a pair must have no text.
    void lineShapes()
    {
        const RLine text = RLine::textLine(QStringLiteral("t"));
        QCOMPARE(text.text.value_or(QString()), QStringLiteral("t"));
        QCOMPARE(text.align, QStringLiteral("L"));
        QVERIFY(!text.bold && !text.doubleSize && !text.separator && !text.cut);
        QVERIFY(!text.left && !text.right);

        const RLine pair = RLine::pair(QStringLiteral("l"), QStringLiteral("r"), true, true);
        QVERIFY(pair.isPair());
        QCOMPARE(pair.align, QStringLiteral("L"));
        QVERIFY(pair.bold && pair.doubleSize && !pair.text);

        // Compares whole lines with one flag set by name, so a factory that also changed another
        // field would fail.
        QCOMPARE(RLine::separatorLine(), RLine{.separator = true});
        QCOMPARE(RLine::cutLine(), RLine{.cut = true});
    }
};

// No GUI and no printer are needed, as the checks look at the returned bytes and texts alone.
QTEST_GUILESS_MAIN(TstEscPos)
#include "tst_escpos.moc"
