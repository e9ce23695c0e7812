#include "app/AppEntry.h"
#include "app/ZarivoApp.h"
#include "core/printer/ReportLayouts.h"
#include "core/settings/SettingsController.h"
#include "core/storage/AppStorage.h"
#include "core/storage/PrefKeys.h"
#include "support/TestPlatform.h"

#include <QQmlEngine>
#include <QStandardPaths>
#include <QTest>

namespace {

const QString C = QStringLiteral("C");
const QString L = QStringLiteral("L");

ReportLayouts::Facts facts(const QString &lang = QStringLiteral("uz"))
{
    ReportLayouts::Facts f;
    f.s = S(lang);
    f.header = QStringLiteral("Baraka savdo");
    f.company = QStringLiteral("Baraka MChJ");
    f.store = QStringLiteral("Chilonzor filiali");
    f.cashier = QStringLiteral("kassir1");
    f.now = QDateTime(QDate(2024, 3, 15), QTime(21, 5, 30));
    return f;
}

QVariantMap dailyReport()
{
    return {{QStringLiteral("cash_expected"), QStringLiteral("1250000.00")},
            {QStringLiteral("receipts_count"), 42},
            {QStringLiteral("revenue"), 1500000},
            {QStringLiteral("returns_total"), QStringLiteral("25000")},
            {QStringLiteral("net_revenue"), 1475000.0},
            {QStringLiteral("gross_profit"), QStringLiteral("300000,00")},
            {QStringLiteral("expenses"), 50000},
            {QStringLiteral("net_profit"), 250000},
            {QStringLiteral("supplier_payments"), 0},
            {QStringLiteral("by_method"),
             QVariantList{QVariantMap{{QStringLiteral("method"), QStringLiteral("NAQD")}, {QStringLiteral("total"), 1000000}},
                          QVariantMap{{QStringLiteral("method"), QStringLiteral("KARTA")},
                                      {QStringLiteral("total"), QStringLiteral("475000.00")}}}}};
}

QVariantMap expense(const QString &title, const QVariant &amount)
{
    return {{QStringLiteral("title"), title}, {QStringLiteral("amount"), amount}};
}

// The rows from the counted cash on, for comparing the tail of a report.
RLines tailFrom(const RLines &lines, const QString &label)
{
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].left == label)
            return lines.mid(i);
    return {};
}

bool hasLeft(const RLines &lines, const QString &label)
{
    return std::any_of(lines.begin(), lines.end(), [&](const RLine &l) { return l.left == label; });
}

} // namespace

class TstReportLayouts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void zReportLineByLine()
    {
        const QVariantList expenses{expense(QStringLiteral("Elektr energiyasi uchun to'lov"), 30000),
                                    expense(QStringLiteral("Non"), QStringLiteral("20000"))};
        const RLines lines = ReportLayouts::shiftReport(facts(), dailyReport(), expenses, 1260000.0,
                                                        QStringLiteral("2024-03-15"),
                                                        QStringLiteral("Kassa tekshirildi"), true);
        const RLines expected{
            RLine::textLine(QStringLiteral("Baraka savdo"), C, true),
            RLine::textLine(QStringLiteral("Chilonzor filiali"), C),
            RLine::textLine(QStringLiteral("Z-HISOBOT (kun yopildi)"), C, true, true),
            RLine::textLine(QStringLiteral("15.03.2024  21:05"), C),
            RLine::textLine(QStringLiteral("Kassir: kassir1")),
            RLine::separatorLine(),
            RLine::pair(QStringLiteral("Cheklar"), QStringLiteral("42")),
            RLine::pair(QStringLiteral("Tushum"), QStringLiteral("1.500.000")),
            RLine::pair(QStringLiteral("Qaytarishlar"), QStringLiteral("-25.000")),
            RLine::pair(QStringLiteral("Sof tushum"), QStringLiteral("1.475.000")),
            RLine::pair(QStringLiteral("Yalpi foyda"), QStringLiteral("300.000")),
            RLine::pair(QStringLiteral("Xarajatlar"), QStringLiteral("-50.000")),
            RLine::pair(QStringLiteral("Sof foyda"), QStringLiteral("250.000")),
            RLine::pair(QStringLiteral("Yetkazib beruvchiga to'lovlar"), QStringLiteral("0")),
            RLine::separatorLine(),
            RLine::textLine(QStringLiteral("To'lov"), L, true),
            RLine::pair(QStringLiteral("Naqd"), QStringLiteral("1.000.000")),
            RLine::pair(QStringLiteral("Karta"), QStringLiteral("475.000")),
            RLine::separatorLine(),
            RLine::textLine(QStringLiteral("Xarajatlar"), L, true),
            // 30 characters, cut to 22.
            RLine::pair(QStringLiteral("Elektr energiyasi uchu"), QStringLiteral("30.000")),
            RLine::pair(QStringLiteral("Non"), QStringLiteral("20.000")),
            RLine::separatorLine(),
            RLine::pair(QStringLiteral("Kutilgan naqd"), QStringLiteral("1.250.000"), true),
            RLine::pair(QStringLiteral("Sanalgan naqd"), QStringLiteral("1.260.000"), true),
            RLine::pair(QStringLiteral("Farq"), QStringLiteral("+10.000"), true, true),
            RLine::textLine(QStringLiteral("Izoh: Kassa tekshirildi")),
            RLine::separatorLine(),
            RLine::textLine(QStringLiteral("Kun yopildi"), C),
            RLine::cutLine(),
        };
        QCOMPARE(lines.size(), expected.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            QVERIFY2(lines[i] == expected[i], qPrintable(QStringLiteral("row %1: %2 | %3")
                                                            .arg(i + 1)
                                                            .arg(lines[i].text.value_or(lines[i].left.value_or(QString())))
                                                            .arg(lines[i].right.value_or(QString()))));
    }

    void xReportNeverShowsCountedCash()
    {
        const RLines lines = ReportLayouts::shiftReport(facts(QStringLiteral("en")), dailyReport(), {}, 1260000.0,
                                                        QStringLiteral("2024-03-15"), QString(), false);
        QCOMPARE(lines[2], RLine::textLine(S(QStringLiteral("en")).t(QStringLiteral("xReport")), C, true, true));
        QVERIFY(hasLeft(lines, S(QStringLiteral("en")).t(QStringLiteral("expectedCash"))));
        QVERIFY(!hasLeft(lines, S(QStringLiteral("en")).t(QStringLiteral("countedCash"))));
        QVERIFY(!hasLeft(lines, S(QStringLiteral("en")).t(QStringLiteral("diff"))));
        // No expenses: no expense block; no note: no note line. A separator, then the expected cash.
        const RLines tail = tailFrom(lines, S(QStringLiteral("en")).t(QStringLiteral("expectedCash")));
        QCOMPARE(tail.size(), 4);
        QCOMPARE(tail[1], RLine::separatorLine());
        QCOMPARE(tail[2], RLine::textLine(S(QStringLiteral("en")).t(QStringLiteral("xReportNote")), C));
        QCOMPARE(tail[3], RLine::cutLine());
        QCOMPARE(lines[lines.size() - 6], RLine::pair(QStringLiteral("Card"), QStringLiteral("475.000")));
    }

    void differenceSign_data()
    {
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<double>("counted");
        QTest::addColumn<QString>("diff");
        QTest::addRow("more") << QVariant(100000) << 100500.0 << QStringLiteral("+500");
        QTest::addRow("equal") << QVariant(QStringLiteral("100000.00")) << 100000.0 << QStringLiteral("0");
        QTest::addRow("less") << QVariant(100000) << 98000.0 << QStringLiteral("-2.000");
        QTest::addRow("fraction noise") << QVariant(0.3) << 0.1 + 0.2 << QStringLiteral("0");
        QTest::addRow("nothing expected") << QVariant() << 0.0 << QStringLiteral("0");
    }

    void differenceSign()
    {
        QFETCH(QVariant, expected);
        QFETCH(double, counted);
        QFETCH(QString, diff);
        const RLines lines = ReportLayouts::shiftReport(facts(), {{QStringLiteral("cash_expected"), expected}}, {}, counted,
                                                        QStringLiteral("2024-03-15"), QString(), true);
        const RLines tail = tailFrom(lines, QStringLiteral("Farq"));
        QVERIFY(!tail.isEmpty());
        QCOMPARE(tail[0], RLine::pair(QStringLiteral("Farq"), diff, true, true));
    }

    void missingValuesCountAsZero()
    {
        const RLines lines = ReportLayouts::shiftReport(facts(), {}, {}, std::nullopt, QStringLiteral("not a date"),
                                                        QString(), true);
        QCOMPARE(lines[3], RLine::textLine(QStringLiteral("—  21:05"), C));
        QCOMPARE(lines[6], RLine::pair(QStringLiteral("Cheklar"), QStringLiteral("0")));
        QCOMPARE(lines[8], RLine::pair(QStringLiteral("Qaytarishlar"), QStringLiteral("-0")));
        QCOMPARE(lines[15], RLine::textLine(QStringLiteral("To'lov"), L, true));
        // No methods, no expenses, no counted cash: straight on to the expected cash.
        QCOMPARE(lines[16], RLine::separatorLine());
        QCOMPARE(lines[17], RLine::pair(QStringLiteral("Kutilgan naqd"), QStringLiteral("0"), true));
        QCOMPARE(lines[18], RLine::separatorLine());
        QVERIFY(!hasLeft(lines, QStringLiteral("Sanalgan naqd")));
    }

    void expenseTitles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("printed");
        QTest::addRow("short") << QStringLiteral("Non") << QStringLiteral("Non");
        QTest::addRow("exactly 22") << QStringLiteral("abcdefghijklmnopqrstuv") << QStringLiteral("abcdefghijklmnopqrstuv");
        QTest::addRow("30") << QStringLiteral("abcdefghijklmnopqrstuvwxyz1234") << QStringLiteral("abcdefghijklmnopqrstuv");
        // A character outside the basic plane is never split in half.
        QTest::addRow("pair at the cut") << QStringLiteral("abcdefghijklmnopqrstu\U0001F600xyz")
                                         << QStringLiteral("abcdefghijklmnopqrstu");
        QTest::addRow("missing") << QString() << QString();
    }

    void expenseTitles()
    {
        QFETCH(QString, title);
        QFETCH(QString, printed);
        QVariantMap e{{QStringLiteral("amount"), 1000}};
        if (!title.isNull())
            e.insert(QStringLiteral("title"), title);
        const RLines lines = ReportLayouts::shiftReport(facts(), {}, {e}, std::nullopt, QString(), QString(), false);
        const RLines block = tailFrom(lines, printed);
        QVERIFY(!block.isEmpty());
        QCOMPARE(block[0], RLine::pair(printed, QStringLiteral("1.000")));
    }

    void note_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("printed");
        QTest::addRow("three lines in blank lines")
            << QStringLiteral("\n\n  Non olib kelish\nSut 2 l\r\nQand  \n\n") << QStringList{
                   QStringLiteral("Non olib kelish"), QStringLiteral("Sut 2 l"), QStringLiteral("Qand")};
        QTest::addRow("one line") << QStringLiteral("Salom") << QStringList{QStringLiteral("Salom")};
        QTest::addRow("inner blank line kept") << QStringLiteral("a\n\nb")
                                               << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")};
        QTest::addRow("only spaces") << QStringLiteral("   \n\t  ") << QStringList{};
        QTest::addRow("empty") << QString() << QStringList{};
    }

    void note()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, printed);
        const RLines lines = ReportLayouts::note(facts(), text);
        if (printed.isEmpty()) {
            QVERIFY(lines.isEmpty());
            return;
        }
        RLines expected{RLine::textLine(QStringLiteral("Chilonzor filiali"), C, true),
                        RLine::textLine(QStringLiteral("15.03.2024 21:05")), RLine::separatorLine()};
        for (const QString &line : printed)
            expected << RLine::textLine(line);
        expected << RLine::separatorLine() << RLine::cutLine();
        QCOMPARE(lines, expected);
    }

    void testPage()
    {
        const RLines expected{RLine::textLine(QStringLiteral("Baraka MChJ"), C, true, true),
                              RLine::textLine(QStringLiteral("Chilonzor filiali"), C),
                              RLine::separatorLine(),
                              RLine::textLine(QStringLiteral("Sinov cheki")),
                              RLine::textLine(QStringLiteral("15.03.2024 21:05")),
                              RLine::separatorLine(),
                              RLine::cutLine()};
        QCOMPARE(ReportLayouts::testPage(facts()), expected);
    }

    void factsFromTheServices_data()
    {
        QTest::addColumn<QString>("receiptHeader");
        QTest::addColumn<QString>("header");
        QTest::addRow("no header setting") << QString() << QStringLiteral("Zarivo");
        QTest::addRow("header setting") << QStringLiteral("Do'kon №1") << QStringLiteral("Do'kon №1");
    }

    void factsFromTheServices()
    {
        QFETCH(QString, receiptHeader);
        QFETCH(QString, header);
        TestPlatform platform;
        platform.prefs().setValue(PrefKeys::lang, QStringLiteral("ru"));
        if (!receiptHeader.isEmpty())
            platform.prefs().setValue(PrefKeys::receiptHeader, receiptHeader);
        QQmlEngine engine;
        zarivo::prepareEngine(engine);
        AppStorage storage;
        storage.init(platform.plugins());
        ZarivoApp app(engine, platform.plugins(), storage);
        const QDateTime now(QDate(2024, 1, 2), QTime(3, 4));
        const auto f = ReportLayouts::Facts::from(app.settings(), app.auth(), now);
        QCOMPARE(f.s.lang(), QStringLiteral("ru"));
        QCOMPARE(f.header, header);
        // Nobody is signed in: the test page prints the brand whatever the setting says.
        QCOMPARE(f.company, QStringLiteral("Zarivo"));
        QCOMPARE(f.store, QString());
        QCOMPARE(f.cashier, QString());
        QCOMPARE(f.now, now);
        const RLines report = ReportLayouts::shiftReport(f, {}, {}, std::nullopt, QString(), QString(), true);
        QCOMPARE(report[0], RLine::textLine(header, C, true));
        QCOMPARE(report[4], RLine::textLine(S(QStringLiteral("ru")).t(QStringLiteral("cashier")) + QStringLiteral(": ")));
    }
};

QTEST_MAIN(TstReportLayouts)
#include "tst_reportlayouts.moc"
