/*
 * Checks the text WireText::quantity makes of a double. A table pins the exact text for chosen
 * values, including zero, negative zero and not-a-number, and a sweep over powers of ten checks
 * that the text has a point, has no exponent and parses back to the value it came from.
 */
#include "core/utils/WireText.h"

#include <QStandardPaths>
#include <QTest>

#include <cmath>

#include <cstdlib>

// Quantities cross the wire as plain decimals that the server reads back to the same double.
class TstWireText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Test mode points QStandardPaths at separate test locations, so a run stays away from the
    // user's own settings and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void quantityIsPlainDecimal_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("one tiny gram") << 0.001 << "0.001";
        QTest::newRow("weighed") << 1.234 << "1.234";
        QTest::newRow("a fifth") << 0.2 << "0.2";
        QTest::newRow("one") << 1.0 << "1.0";
        QTest::newRow("five") << 5.0 << "5.0";
        QTest::newRow("thousand") << 1000.0 << "1000.0";
        QTest::newRow("hundred thousand") << 1e5 << "100000.0";
        QTest::newRow("two million") << 2e6 << "2000000.0";
        QTest::newRow("a billion") << 1e9 << "1000000000.0";
        QTest::newRow("large with fraction") << 123456789.125 << "123456789.125";
        QTest::newRow("zero") << 0.0 << "0.0";
        // The text comparison is what catches a stray minus sign here, since -0.0 == 0.0 as
        // doubles.
        QTest::newRow("negative zero") << -0.0 << "0.0";
        QTest::newRow("negative weighed") << -1.5 << "-1.5";
        QTest::newRow("negative hundred thousand") << -1e5 << "-100000.0";
        QTest::newRow("negative small") << -0.001 << "-0.001";
        QTest::newRow("not a number") << std::nan("") << "0.0";
    }

    void quantityIsPlainDecimal()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        const QString wire = WireText::quantity(value);
        QCOMPARE(wire, text);
        QVERIFY(!wire.contains(u'e') && !wire.contains(u'E'));
        // Not-a-number is written as 0.0 and so cannot read back to itself; zero is already
        // settled by the text.
        if (std::isfinite(value) && value != 0.0)
            QCOMPARE(wire.toDouble(), value);
    }

    // Every magnitude from a gram to a billion, on both sides of zero, reads back exactly.
    void quantityRoundTripsAtEveryMagnitude()
    {
        for (int exp = -3; exp <= 9; ++exp) {
            // 7.125 at the lowest exponent is 0.007125, so a text cut to three decimals would
            // fail.
            for (const double mantissa : {1.0, 2.5, 7.125, 9.999}) {
                for (const double sign : {1.0, -1.0}) {
                    const double value = sign * mantissa * std::pow(10.0, exp);
                    const QString wire = WireText::quantity(value);
                    QVERIFY2(!wire.contains(u'e'), qPrintable(wire));
                    QVERIFY2(wire.contains(u'.'), qPrintable(wire));
                    QCOMPARE(std::strtod(wire.toLatin1().constData(), nullptr), value);
                }
            }
        }
    }
};

QTEST_GUILESS_MAIN(TstWireText)
#include "tst_wiretext.moc"
