/*
 * Pins the exact output of the Fmt functions that turn loosely typed values into numbers, dates
 * and display text. Tables of rows feed short tests that run each row through its function. Two
 * conventions meet here: n, qty, money and pct write a decimal comma with dots between groups,
 * while shortNum and fixed write a decimal point. Text that cannot be read as a number counts as
 * 0, and text that is no date gives an empty result or a dash. The last test repeats such calls
 * from QML, and main sets the time zone before the tests run.
 */
#include "core/utils/Fmt.h"

#include <QCoreApplication>
#include <QJsonValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTimeZone>
#include <QtTest>

#include <cmath>
#include <ctime>
#include <limits>

// QTest runs the slots in order of declaration and calls a slot with the _data suffix first, to
// fill the table for its partner. The partner then runs once per row, so the two names must stay
// matched: without its rows, a QFETCH would fail.
class TestFmt : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void toDouble_data();
    void toDouble();
    void n_data();
    void n();
    void qtyMoneyPct_data();
    void qtyMoneyPct();
    void shortNum_data();
    void shortNum();
    void fixed_data();
    void fixed();
    void toDate_data();
    void toDate();
    void dateTexts_data();
    void dateTexts();
    void zonedDateInTashkent();
    void isoDate_data();
    void isoDate();
    void isoDateOfNow();
    void fromQml();
};

void TestFmt::toDouble_data()
{
    // Rows are fed in column order and their types must match the columns, which QTest checks only
    // at run time. An expected double is therefore written 5.0, not 5.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<double>("expected");

    QTest::newRow("none") << QVariant() << 0.0;
    QTest::newRow("null") << QVariant::fromValue(nullptr) << 0.0;
    QTest::newRow("int") << QVariant(5) << 5.0;
    // This is 2^53 + 1, which a double cannot hold; the tie goes to the even neighbour, 2^53.
    QTest::newRow("long long") << QVariant(qlonglong(9007199254740993LL)) << 9007199254740992.0;
    QTest::newRow("double") << QVariant(2.5) << 2.5;
    QTest::newRow("text") << QVariant("150000.50") << 150000.5;
    QTest::newRow("text with comma") << QVariant("12,4") << 12.4;
    QTest::newRow("blanks around") << QVariant("  3.5 \t") << 3.5;
    QTest::newRow("negative text") << QVariant("-7") << -7.0;
    QTest::newRow("exponent") << QVariant("1e3") << 1000.0;
    QTest::newRow("leading point") << QVariant(".5") << 0.5;
    // Blanks are dropped at the ends only. A blank inside, a second point or a comma beside a
    // point makes the whole text 0; no leading part is kept, so "1 234" does not become 1.
    QTest::newRow("blank inside") << QVariant("1 234") << 0.0;
    QTest::newRow("two points") << QVariant("1.2.3") << 0.0;
    QTest::newRow("comma grouping") << QVariant("1,234.5") << 0.0;
    QTest::newRow("word") << QVariant("abc") << 0.0;
    QTest::newRow("empty") << QVariant("") << 0.0;
    // Non-finite results must not get out: 1e400 is beyond the double range of about 1.8e308 and
    // gives 0, as the texts for NaN and infinity do.
    QTest::newRow("not a number text") << QVariant("NaN") << 0.0;
    QTest::newRow("infinity text") << QVariant("Infinity") << 0.0;
    QTest::newRow("overflowing text") << QVariant("1e400") << 0.0;
    QTest::newRow("not a number") << QVariant(std::numeric_limits<double>::quiet_NaN()) << 0.0;
    QTest::newRow("boolean") << QVariant(true) << 0.0;
    QTest::newRow("json number") << QVariant::fromValue(QJsonValue(2.25)) << 2.25;
    // Text inside a QJsonValue follows the same comma rule as plain text.
    QTest::newRow("json text") << QVariant::fromValue(QJsonValue("4,5")) << 4.5;
    QTest::newRow("json null") << QVariant::fromValue(QJsonValue()) << 0.0;
}

void TestFmt::toDouble()
{
    QFETCH(QVariant, value);
    QFETCH(double, expected);
    // QCOMPARE allows doubles a relative error of about 1e-12, which shrinks to nothing when 0 is
    // expected: the rejected inputs must give exactly 0.
    QCOMPARE(Fmt::toDouble(value), expected);
}

void TestFmt::n_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("expected");

    QTest::newRow("grouping") << QVariant(1234567) << 0 << "1.234.567";
    QTest::newRow("fraction") << QVariant(0.25) << 2 << "0,25";
    // The digits are an upper limit: trailing zeros go, and the comma with them. The dot left in
    // "1.000" separates a group, so this reads as one thousand, not as one with three decimals.
    QTest::newRow("zero fraction dropped") << QVariant(1000) << 3 << "1.000";
    QTest::newRow("one digit") << QVariant(0.5) << 1 << "0,5";
    QTest::newRow("none") << QVariant() << 0 << "0";
    QTest::newRow("empty text") << QVariant("") << 2 << "0";
    QTest::newRow("no number") << QVariant("abc") << 0 << "0";
    QTest::newRow("comma text, no digits") << QVariant("12,4") << 0 << "12";
    QTest::newRow("comma text, one digit") << QVariant("12,4") << 1 << "12,4";
    QTest::newRow("blank inside") << QVariant("1 234") << 0 << "0";
    QTest::newRow("negative") << QVariant(-1234567.891) << 2 << "-1.234.567,89";
    QTest::newRow("negative integer") << QVariant(-5) << 0 << "-5";
    // Grouping has to follow rounding: 999.999 becomes 1000.00 at two digits, and only then is
    // there a fourth digit that needs a dot.
    QTest::newRow("rounds up into a group") << QVariant(999.999) << 2 << "1.000";
    QTest::newRow("trailing zeros trimmed") << QVariant(1234.5) << 3 << "1.234,5";
    QTest::newRow("rounded to digits") << QVariant(1234.5678) << 3 << "1.234,568";
    QTest::newRow("three digits") << QVariant(100) << 0 << "100";
    QTest::newRow("four digits") << QVariant(1000) << 0 << "1.000";
    QTest::newRow("six digits") << QVariant(123456) << 0 << "123.456";
    QTest::newRow("large") << QVariant(1e15) << 0 << "1.000.000.000.000.000";
    // Rounded to two digits this is a negative zero, and its sign has to go along with the zeros.
    QTest::newRow("tiny negative shows no sign") << QVariant(-0.001) << 2 << "0";
    QTest::newRow("text with blanks") << QVariant(" 2500,75 ") << 1 << "2.500,8";
    QTest::newRow("negative digits count as none") << QVariant(2.6) << -1 << "3";
}

void TestFmt::n()
{
    QFETCH(QVariant, value);
    QFETCH(int, digits);
    QFETCH(QString, expected);
    QCOMPARE(Fmt::n(value, digits), expected);
    // Plain numbers format the same as wrapped ones.
    if (value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Int)
        QCOMPARE(Fmt::n(value.toDouble(), digits), expected);
}

void TestFmt::qtyMoneyPct_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("qty fraction") << "qty" << QVariant(2.5) << "2,5";
    QTest::newRow("qty whole") << "qty" << QVariant(3) << "3";
    // The number of decimals is fixed per function: qty keeps up to three, so 1.23456 gives 1,235,
    // and pct keeps one, so 12.34 gives 12,3.
    QTest::newRow("qty three digits") << "qty" << QVariant(1.23456) << "1,235";
    QTest::newRow("qty text") << "qty" << QVariant("0,750") << "0,75";
    QTest::newRow("money") << "money" << QVariant(15000) << "15.000 so'm";
    QTest::newRow("money text") << "money" << QVariant("2500.00") << "2.500 so'm";
    QTest::newRow("money none") << "money" << QVariant() << "0 so'm";
    QTest::newRow("money negative") << "money" << QVariant(-1500) << "-1.500 so'm";
    QTest::newRow("pct") << "pct" << QVariant(12.34) << "12,3%";
    QTest::newRow("pct whole") << "pct" << QVariant(100) << "100%";
    QTest::newRow("pct none") << "pct" << QVariant() << "0%";
}

void TestFmt::qtyMoneyPct()
{
    QFETCH(QString, function);
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    // Any name other than qty and money runs as pct, so a further function in the table needs its
    // own branch here.
    if (function == QLatin1String("qty"))
        QCOMPARE(Fmt::qty(value), expected);
    else if (function == QLatin1String("money"))
        QCOMPARE(Fmt::money(value), expected);
    else
        QCOMPARE(Fmt::pct(value), expected);
}

void TestFmt::shortNum_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("millions with a decimal") << QVariant(2500000) << "2.5M";
    QTest::newRow("whole millions") << QVariant(3000000) << "3M";
    // 1.25 is exact in binary, so this is a true tie. It goes away from zero on both sides, here
    // to 1.3 and in the next row to -1.3; rounding half to even would give 1.2.
    QTest::newRow("billions, half rounds up") << QVariant(1250000000) << "1.3B";
    QTest::newRow("negative billions, half away from zero") << QVariant(-1250000000.0) << "-1.3B";
    // Thousands are shown without a decimal, unlike millions and billions: 1.499 becomes 1k and
    // 1.5 becomes 2k.
    QTest::newRow("thousands down") << QVariant(1499) << "1k";
    QTest::newRow("thousands half up") << QVariant(1500) << "2k";
    QTest::newRow("negative thousands half away") << QVariant(-2500) << "-3k";
    QTest::newRow("below a thousand") << QVariant(999) << "999";
    // The unit is chosen before rounding. 999.6 is below 1000, so it stays without a suffix and
    // then rounds to "1000", not "1k"; likewise 999999 stays in thousands and gives "1000k".
    QTest::newRow("threshold on the unrounded value") << QVariant(999.6) << "1000";
    QTest::newRow("exactly a thousand") << QVariant(1000) << "1k";
    QTest::newRow("just under a million") << QVariant(999999) << "1000k";
    QTest::newRow("exactly a million") << QVariant(1000000) << "1M";
    QTest::newRow("negative millions") << QVariant(-2500000) << "-2.5M";
    // The double nearest to 1.15 lies slightly below it, so this is no tie and rounds down to 1.1.
    // Adding a small correction before rounding would break this row.
    QTest::newRow("nearest tenth of the exact value") << QVariant(1150000) << "1.1M";
    QTest::newRow("small fraction") << QVariant(12.5) << "13";
    QTest::newRow("small negative rounds to zero") << QVariant(-0.4) << "0";
    QTest::newRow("zero") << QVariant(0) << "0";
    QTest::newRow("text") << QVariant("2 500") << "0";
    QTest::newRow("comma text") << QVariant("2500000,0") << "2.5M";
}

void TestFmt::shortNum()
{
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    QCOMPARE(Fmt::shortNum(value), expected);
}

void TestFmt::fixed_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("comma text") << QVariant("3,5") << "3.50";
    QTest::newRow("integer") << QVariant(12) << "12.00";
    // Two decimals are always written, with a point and no group separators, so 1234567.891 keeps
    // its digits in one run.
    QTest::newRow("no grouping, rounded") << QVariant(1234567.891) << "1234567.89";
    QTest::newRow("negative") << QVariant(-2.5) << "-2.50";
    // As with n, a value that rounds to zero must not keep its minus sign.
    QTest::newRow("tiny negative") << QVariant(-0.001) << "0.00";
    QTest::newRow("none") << QVariant() << "0.00";
    QTest::newRow("no number") << QVariant("abc") << "0.00";
}

void TestFmt::fixed()
{
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    QCOMPARE(Fmt::fixed(value), expected);
}

void TestFmt::toDate_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QDateTime>("expected"); // invalid: none

    const QDate day(2024, 5, 1);
    // Text without a zone is local time, and a date alone means local midnight.
    QTest::newRow("date only") << QVariant("2024-05-01") << QDateTime(day, QTime(0, 0));
    QTest::newRow("local date-time") << QVariant("2024-05-01T10:20:30") << QDateTime(day, QTime(10, 20, 30));
    QTest::newRow("minutes only") << QVariant("2024-05-01T10:20") << QDateTime(day, QTime(10, 20));
    QTest::newRow("blank separator") << QVariant("2024-05-01 10:20") << QDateTime(day, QTime(10, 20));
    // Fractions are brought to milliseconds: six digits, .123456, give 123 ms, while the single
    // digit in .5 means 500 ms, not 5.
    QTest::newRow("long fraction") << QVariant("2024-05-01T10:20:30.123456")
                                   << QDateTime(day, QTime(10, 20, 30, 123));
    QTest::newRow("short fraction") << QVariant("2024-05-01T10:20:30.5") << QDateTime(day, QTime(10, 20, 30, 500));
    QTest::newRow("utc") << QVariant("2024-05-01T20:30:00Z") << QDateTime(day, QTime(20, 30), Qt::UTC);
    QTest::newRow("utc with fraction") << QVariant("2024-05-01T20:30:00.250Z")
                                       << QDateTime(day, QTime(20, 30, 0, 250), Qt::UTC);
    // The offset is subtracted to reach UTC: 10:00 at +05:00 is 05:00. In the negative row below,
    // 23:30 at -03:00 becomes 02:30 on the next day.
    QTest::newRow("offset") << QVariant("2024-05-01T10:00:00+05:00") << QDateTime(day, QTime(5, 0), Qt::UTC);
    QTest::newRow("offset without colon") << QVariant("2024-05-01T10:00:00+0530")
                                          << QDateTime(day, QTime(4, 30), Qt::UTC);
    QTest::newRow("negative offset") << QVariant("2024-05-01T23:30:00-03:00")
                                     << QDateTime(QDate(2024, 5, 2), QTime(2, 30), Qt::UTC);
    QTest::newRow("blanks around") << QVariant("  2024-05-01  ") << QDateTime(day, QTime(0, 0));
    QTest::newRow("date-time value") << QVariant(QDateTime(day, QTime(7, 0), Qt::UTC))
                                     << QDateTime(day, QTime(7, 0), Qt::UTC);
    QTest::newRow("date value") << QVariant(day) << QDateTime(day, QTime(0, 0));
    QTest::newRow("json text") << QVariant::fromValue(QJsonValue("2024-05-01T20:30:00Z"))
                               << QDateTime(day, QTime(20, 30), Qt::UTC);

    QTest::newRow("none") << QVariant() << QDateTime();
    QTest::newRow("empty") << QVariant("") << QDateTime();
    QTest::newRow("word") << QVariant("yesterday") << QDateTime();
    // Impossible dates and times are refused, not carried over: 30 February must not turn into 1
    // March.
    QTest::newRow("month 13") << QVariant("2024-13-01") << QDateTime();
    QTest::newRow("30 February") << QVariant("2024-02-30") << QDateTime();
    QTest::newRow("hour 25") << QVariant("2024-05-01T25:00") << QDateTime();
    QTest::newRow("local pattern") << QVariant("01.05.2024") << QDateTime();
    QTest::newRow("number") << QVariant(20240501) << QDateTime();
    QTest::newRow("invalid date-time value") << QVariant(QDateTime()) << QDateTime();
    // The whole text has to match, so a valid start followed by other words is refused.
    QTest::newRow("trailing text") << QVariant("2024-05-01T10:20:30Z and more") << QDateTime();
}

void TestFmt::toDate()
{
    QFETCH(QVariant, value);
    QFETCH(QDateTime, expected);

    const auto result = Fmt::toDate(value);
    // An invalid expected value stands for an empty optional. Both sides must agree before the
    // result is dereferenced below.
    QCOMPARE(result.has_value(), expected.isValid());
    if (!result)
        return;
    QCOMPARE(result->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
    // The milliseconds alone would also match a result left in UTC, so the local time spec is
    // checked separately.
    QCOMPARE(result->timeSpec(), Qt::LocalTime);
}

void TestFmt::dateTexts_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("dateTime");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");

    QTest::newRow("local") << QVariant("2024-05-01T09:05:00") << "01.05.2024 09:05" << "01.05.2024" << "09:05";
    // A missing time shows as midnight, not as a dash.
    QTest::newRow("date only") << QVariant("2024-12-31") << "31.12.2024 00:00" << "31.12.2024" << "00:00";
    // The calendar date of the instant where the program runs, whatever the zone.
    const QDateTime instant = QDateTime(QDate(2024, 5, 1), QTime(20, 30), Qt::UTC).toLocalTime();
    QTest::newRow("with zone") << QVariant("2024-05-01T20:30:00Z") << instant.toString("dd.MM.yyyy HH:mm")
                               << instant.toString("dd.MM.yyyy") << instant.toString("HH:mm");
    // Missing input and unreadable text share the same dash in all three functions.
    QTest::newRow("none") << QVariant() << "—" << "—" << "—";
    QTest::newRow("no date") << QVariant("not a date") << "—" << "—" << "—";
}

void TestFmt::dateTexts()
{
    QFETCH(QVariant, value);
    QFETCH(QString, dateTime);
    QFETCH(QString, date);
    QFETCH(QString, time);
    QCOMPARE(Fmt::dateTime(value), dateTime);
    QCOMPARE(Fmt::date(value), date);
    QCOMPARE(Fmt::time(value), time);
}

// main() runs the tests in Tashkent time (UTC+5), where this instant is already the next day.
void TestFmt::zonedDateInTashkent()
{
    // Without this zone the fixed texts below would not hold, so the test is skipped rather than
    // failed.
    if (QTimeZone::systemTimeZoneId() != "Asia/Tashkent")
        QSKIP("the Asia/Tashkent zone is not available here");
    // 20:30 UTC is 01:30 on 2 May at UTC+5.
    QCOMPARE(Fmt::date(QStringLiteral("2024-05-01T20:30:00Z")), QStringLiteral("02.05.2024"));
    // 20:30 at +02:00 is 18:30 UTC, so local time is 23:30 and the day does not change.
    QCOMPARE(Fmt::dateTime(QStringLiteral("2024-05-01T20:30:00+02:00")), QStringLiteral("01.05.2024 23:30"));
}

void TestFmt::isoDate_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");

    // No conversion to local time: the date as the value states it.
    QTest::newRow("utc date-time") << QVariant(QDateTime(QDate(2024, 1, 2), QTime(23, 59), Qt::UTC)) << "2024-01-02";
    QTest::newRow("local date-time") << QVariant(QDateTime(QDate(2023, 12, 31), QTime(0, 1))) << "2023-12-31";
    QTest::newRow("date") << QVariant(QDate(2024, 3, 4)) << "2024-03-04";
    // In UTC this instant is already 5 March, 03:00, yet the date written in the text is kept.
    // Fmt::date differs here, as it shows the local day.
    QTest::newRow("text with zone") << QVariant("2024-03-04T22:00:00-05:00") << "2024-03-04";
    // A value that is present but holds no date gives an empty text. Only absent input gives
    // today's date, as isoDateOfNow checks.
    QTest::newRow("no date") << QVariant("soon") << "";
    QTest::newRow("invalid date-time") << QVariant(QDateTime()) << "";
}

void TestFmt::isoDate()
{
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    QCOMPARE(Fmt::isoDate(value), expected);
    if (value.metaType() == QMetaType::fromType<QDateTime>()) {
        QCOMPARE(Fmt::isoDate(value.toDateTime()), expected);
        // An invalid QDateTime inside an optional still counts as a value, so it must give the
        // empty text and not today's date.
        QCOMPARE(Fmt::isoDate(std::optional<QDateTime>(value.toDateTime())), expected);
    }
}

void TestFmt::isoDateOfNow()
{
    // The date is read before and after the calls, so a run that crosses midnight passes with
    // either day.
    const QString before = QDate::currentDate().toString(Qt::ISODate);
    const QString none = Fmt::isoDate();
    const QString nullopt = Fmt::isoDate(std::nullopt);
    const QString empty = Fmt::isoDate(QVariant());
    const QString after = QDate::currentDate().toString(Qt::ISODate);
    for (const QString &today : {none, nullopt, empty})
        QVERIFY2(today == before || today == after, qPrintable(today));
}

// QML reaches the same functions through the Fmt singleton, with numbers and texts alike.
void TestFmt::fromQml()
{
    // The engine is declared first and so destroyed last, after the component and the root object
    // that depend on it.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml
        import Zarivo.Core
        QtObject {
            property string n: Fmt.n(-1234567.891, 2)
            property string nText: Fmt.n("12,4", 1)
            property string nNone: Fmt.n(undefined)
            property string qty: Fmt.qty(2.5)
            property string money: Fmt.money(15000)
            property string moneySuffix: Fmt.money(1500, "UZS")
            property string pct: Fmt.pct(12.34)
            property string compact: Fmt.shortNum(2500000)
            property string fixed: Fmt.fixed("3,5")
            property string day: Fmt.date("2024-05-01T09:05:00")
            property string clock: Fmt.time("2024-05-01T09:05:00")
            property string stamp: Fmt.dateTime(null)
            property string today: Fmt.isoDate()
            property string iso: Fmt.isoDate("2024-03-04")
        })",
                      QUrl());
    // create() hands the object to the caller and returns null when the QML cannot be loaded, for
    // example when the import is not found; the error text then goes into the failure message.
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    // A binding that throws leaves its string property empty while create() still succeeds, so
    // each property needs its own check.
    QCOMPARE(root->property("n").toString(), QStringLiteral("-1.234.567,89"));
    QCOMPARE(root->property("nText").toString(), QStringLiteral("12,4"));
    QCOMPARE(root->property("nNone").toString(), QStringLiteral("0"));
    QCOMPARE(root->property("qty").toString(), QStringLiteral("2,5"));
    QCOMPARE(root->property("money").toString(), QStringLiteral("15.000 so'm"));
    QCOMPARE(root->property("moneySuffix").toString(), QStringLiteral("1.500 UZS"));
    QCOMPARE(root->property("pct").toString(), QStringLiteral("12,3%"));
    QCOMPARE(root->property("compact").toString(), QStringLiteral("2.5M"));
    QCOMPARE(root->property("fixed").toString(), QStringLiteral("3.50"));
    QCOMPARE(root->property("day").toString(), QStringLiteral("01.05.2024"));
    QCOMPARE(root->property("clock").toString(), QStringLiteral("09:05"));
    QCOMPARE(root->property("stamp").toString(), QStringLiteral("—"));
    // The day is not known in advance, so only the length of yyyy-MM-dd is checked.
    QCOMPARE(root->property("today").toString().size(), 10);
    QCOMPARE(root->property("iso").toString(), QStringLiteral("2024-03-04"));
}

int main(int argc, char *argv[])
{
    // Fixed zone for the zone-dependent cases; the other cases hold in any zone.
    qputenv("TZ", "Asia/Tashkent");
    // tzset makes the C library read TZ again. Both calls come before the application object and
    // the tests, so that no local time is worked out in the machine's own zone first.
    tzset();
    QCoreApplication app(argc, argv);
    TestFmt test;
    // qExec returns the number of failed tests, so the process exits with 0 only when none failed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fmt.moc"
