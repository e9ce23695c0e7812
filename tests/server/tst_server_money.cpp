// Money and quantities are read once into whole tiyin and thousandths: what the tills send must come out as the
// amounts they meant, shares must add up, and nothing may wrap round at the bounds.

#include "domain/Money.h"
#include "domain/TillSum.h"
#include "domain/Values.h"

#include <QTest>

using zs::Money;
using zs::Qty;
using Json = nlohmann::ordered_json;

// Checks the arithmetic of whole tiyin (100 to a so'm) and thousandths without a server. Amounts
// are compared as integers, so a difference of one tiyin fails.
class TstServerMoney : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The inputs are JSON source: a quoted value is read as text and a bare one as a number, and
    // the two may round differently. Refused rows carry 0, which is not compared.
    void readsAmounts_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("tiyin");
        QTest::newRow("text") << QByteArray(R"("12.50")") << true << qint64(1250);
        QTest::newRow("comma") << QByteArray(R"("12,5")") << true << qint64(1250);
        QTest::newRow("spaces and minus") << QByteArray(R"(" -3 ")") << true << qint64(-300);
        // Text is read as exact decimals: 1.005 is 100.5 tiyin, and the half goes away from zero
        // to 101. The same digits as a bare number give 100, as a row below shows.
        QTest::newRow("third decimal half rounds away") << QByteArray(R"("1.005")") << true << qint64(101);
        QTest::newRow("negative half rounds away") << QByteArray(R"("-1.005")") << true << qint64(-101);
        // 0.004999 is 0.4999 tiyin, so it rounds down to nothing but is still a valid amount.
        QTest::newRow("below half") << QByteArray(R"("0.004999")") << true << qint64(0);
        // 1e+05 is 100,000 so'm, or 10,000,000 tiyin.
        QTest::newRow("exponent of older tills") << QByteArray(R"("1e+05")") << true << qint64(10000000);
        QTest::newRow("integer") << QByteArray("7") << true << qint64(700);
        // A binary number is read by its exact value: 1.005 is 1.00499999… as a double.
        QTest::newRow("double") << QByteArray("0.1") << true << qint64(10);
        QTest::newRow("double below a half") << QByteArray("1.005") << true << qint64(100);
        // Ten trillion so'm is the last amount accepted. The next row is one tiyin more and must
        // be refused, not cut down to the limit.
        QTest::newRow("largest") << QByteArray(R"("10000000000000")") << true << qint64(Money::kMaxTiyin);
        QTest::newRow("past the largest") << QByteArray(R"("10000000000000.01")") << false << qint64(0);
        QTest::newRow("huge number") << QByteArray("1e300") << false << qint64(0);
        // This is the largest 64-bit integer. Multiplying it by 100 would overflow, so the range
        // has to be checked before scaling to tiyin.
        QTest::newRow("huge integer") << QByteArray("9223372036854775807") << false << qint64(0);
        QTest::newRow("sixteen digits") << QByteArray(R"("1234567890123456")") << false << qint64(0);
        // Too many decimals are refused rather than rounded, though the six of 0.004999 above are
        // fine.
        QTest::newRow("ten decimals") << QByteArray(R"("1.0000000001")") << false << qint64(0);
        QTest::newRow("letters") << QByteArray(R"("12a")") << false << qint64(0);
        QTest::newRow("lone point") << QByteArray(R"("12.")") << false << qint64(0);
        QTest::newRow("hex") << QByteArray(R"("0x10")") << false << qint64(0);
        QTest::newRow("empty") << QByteArray(R"("")") << false << qint64(0);
        QTest::newRow("bool") << QByteArray("true") << false << qint64(0);
        QTest::newRow("big exponent") << QByteArray(R"("1e99")") << false << qint64(0);
    }

    void readsAmounts()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        QFETCH(qint64, tiyin);
        const auto m = Money::read(Json::parse(json.toStdString()));
        QCOMPARE(m.has_value(), valid);
        // The value is read only for valid rows, since a refused input leaves the optional empty.
        if (valid)
            QCOMPARE(m->tiyin(), tiyin);
    }

    void readsQuantities_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("milli");
        QTest::newRow("weight") << QByteArray(R"("0.333")") << true << qint64(333);
        // 0.0005 is half a thousandth, and as with money the half goes away from zero.
        QTest::newRow("half a gram rounds away") << QByteArray(R"("0.0005")") << true << qint64(1);
        QTest::newRow("number") << QByteArray("2.5") << true << qint64(2500);
        // Ten million units, which is 10,000,000,000 thousandths. The next row is a single
        // thousandth above it.
        QTest::newRow("largest") << QByteArray(R"("10000000")") << true << qint64(Qty::kMaxMilli);
        QTest::newRow("past the largest") << QByteArray(R"("10000000.001")") << false << qint64(0);
    }

    void readsQuantities()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        QFETCH(qint64, milli);
        const auto q = Qty::read(Json::parse(json.toStdString()));
        QCOMPARE(q.has_value(), valid);
        if (valid)
            QCOMPARE(q->milli(), milli);
    }

    void writesTexts()
    {
        QCOMPARE(Money::tiyin(1250).text(), std::string("12.50"));
        // The whole part of -5 tiyin is 0, which has no sign of its own, so the minus has to be
        // written separately.
        QCOMPARE(Money::tiyin(-5).text(), std::string("-0.05"));
        QCOMPARE(Money().text(), std::string("0.00"));
        // A quantity drops its trailing zeros but keeps at least one decimal, while money has two
        // decimals even for zero.
        QCOMPARE(Qty::milli(2000).text(), std::string("2.0"));
        QCOMPARE(Qty::milli(250).text(), std::string("0.25"));
        QCOMPARE(Qty::milli(-1500).text(), std::string("-1.5"));
        // A column's double comes back as the amount that was written.
        for (const int64_t t : {int64_t(7), int64_t(115), int64_t(1999), int64_t(123456789), int64_t(-4205)})
            QCOMPARE(Money::fromDouble(Money::tiyin(t).toDouble()).tiyin(), t);
    }

    void multiplies()
    {
        // 0.333 kg at 1,500.50: 499.6665 rounds to 499.67.
        QCOMPARE(Money::tiyin(150050).times(Qty::milli(333)).tiyin(), int64_t(49967));
        // Exactly a half tiyin goes away from zero, both ways.
        QCOMPARE(Money::tiyin(1).times(Qty::milli(500)).tiyin(), int64_t(1));
        // Rounding by adding a half and flooring would give 0 here, so negative amounts need their
        // own treatment.
        QCOMPARE(Money::tiyin(-1).times(Qty::milli(500)).tiyin(), int64_t(-1));
        // The largest price times the largest quantity saturates instead of wrapping round.
        const Money huge = Money::tiyin(Money::kMaxTiyin).times(Qty::milli(Qty::kMaxMilli));
        // The exact result would be 10^15 * 10^10 / 1000 = 10^22 tiyin, far past 64 bits. It has
        // to stay above kMaxTiyin so that a later range check still sees it as too large.
        QVERIFY(huge.tiyin() > Money::kMaxTiyin);
        // The rate is in hundredths of a percent: 1250 is 12.5%, so 10000 tiyin give 10000 * 1250
        // / 10000 = 1250.
        QCOMPARE(Money::tiyin(10000).percent(1250).tiyin(), int64_t(1250));
        QCOMPARE(Money::tiyin(5).percent(1000).tiyin(), int64_t(1)); // 0.5 tiyin
    }

    // Three units at 0.3333, 0.3333 and 0.3334 cost exactly 1.00 so'm. Rounding each line first
    // would give 33 + 33 + 33 = 99 tiyin.
    void costsAtRates()
    {
        // Average costs keep four decimals; the sum is exact and rounded once.
        QCOMPARE(Money::atRates({{Qty::milli(1000), 0.3333}, {Qty::milli(1000), 0.3333}, {Qty::milli(1000), 0.3334}})
                     .tiyin(),
                 int64_t(100));
        // That is 0.15 tiyin, which rounds to zero.
        QCOMPARE(Money::atRates({{Qty::milli(3), 0.5}}).tiyin(), int64_t(0)); // 0.0015 so'm
        QCOMPARE(Money::atRates({}).tiyin(), int64_t(0));
    }

    // The parts must add up to the amount exactly. Each gets its share rounded towards zero, and
    // the tiyin left over go one by one to the largest remainders, with ties going to the earlier
    // part.
    void shares_data()
    {
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QList<qint64>>("weights");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::newRow("thirds") << qint64(100) << QList<qint64>{1, 1, 1} << QList<qint64>{34, 33, 33};
        QTest::newRow("by weight") << qint64(1000) << QList<qint64>{1, 3} << QList<qint64>{250, 750};
        // The exact shares are 1.43, 2.86 and 5.71. Cut to 1, 2 and 5 they leave 2 tiyin over,
        // which go to the remainders 0.86 and 0.71.
        QTest::newRow("largest remainder first") << qint64(10) << QList<qint64>{1, 2, 4}
                                                 << QList<qint64>{1, 3, 6};
        // A negative amount is shared as the mirror image of the positive one, so a refund undoes
        // a sale part by part.
        QTest::newRow("negative") << qint64(-100) << QList<qint64>{1, 1, 1} << QList<qint64>{-34, -33, -33};
        // Without this rule the shares would be divided by a total weight of zero.
        QTest::newRow("all weights zero share equally") << qint64(5) << QList<qint64>{0, 0}
                                                        << QList<qint64>{3, 2};
        QTest::newRow("a zero weight gets nothing") << qint64(5) << QList<qint64>{0, 2} << QList<qint64>{0, 5};
        QTest::newRow("nothing to share") << qint64(0) << QList<qint64>{1, 2} << QList<qint64>{0, 0};
    }

    void shares()
    {
        QFETCH(qint64, amount);
        QFETCH(QList<qint64>, weights);
        QFETCH(QList<qint64>, expected);
        const std::vector<int64_t> w(weights.begin(), weights.end());
        const auto parts = Money::tiyin(amount).share(w);
        QList<qint64> got;
        for (const Money m : parts)
            got << m.tiyin();
        QCOMPARE(got, expected);
    }

    // A body's money member answers the client's field errors: missing, no number, out of range.
    void fieldsAnswerFieldErrors_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<qint64>("tiyin");
        QTest::newRow("text") << QByteArray(R"({"p": "1500.5"})") << QString() << qint64(150050);
        QTest::newRow("missing") << QByteArray(R"({})") << QStringLiteral("This field is required.") << qint64(0);
        QTest::newRow("null") << QByteArray(R"({"p": null})") << QStringLiteral("This field is required.") << qint64(0);
        QTest::newRow("word") << QByteArray(R"({"p": "many"})") << QStringLiteral("Must be a number.") << qint64(0);
        // The lower bound passed to moneyField is zero, so one tiyin below it is already refused.
        QTest::newRow("below") << QByteArray(R"({"p": "-0.01"})") << QStringLiteral("Out of range.") << qint64(0);
        // 1e20 is more than Money::read accepts, yet the client must hear that it is out of range
        // and not that it is no number. The two kinds of refusal have to be told apart.
        QTest::newRow("past every bound") << QByteArray(R"({"p": 1e20})") << QStringLiteral("Out of range.")
                                          << qint64(0);
    }

    void fieldsAnswerFieldErrors()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(qint64, tiyin);
        try {
            const Money m = zs::moneyField(Json::parse(body.toStdString()), "p", Money(),
                                           Money::tiyin(Money::kMaxTiyin));
            // Reached only when moneyField did not throw, so a row that expects an error fails
            // here.
            QVERIFY2(error.isEmpty(), "an error was expected");
            QCOMPARE(m.tiyin(), tiyin);
        } catch (const zs::HttpError &e) {
            QCOMPARE(e.status, 400);
            // The body maps the field's name to a list of messages, and the first one is compared.
            QCOMPARE(QString::fromStdString(e.body["p"][0].get<std::string>()), error);
        }
    }

    // The till adds unrounded line amounts in doubles and rounds once; the sale's total follows it.
    void tillSumsAsTheTillPrints()
    {
        // Each line is 0.333 * 1.50 = 0.4995 so'm. The sum of 0.999 is rounded once, to 1.00.
        zs::TillSum sum;
        sum.addLine(Qty::milli(333), Money::tiyin(150), Money());
        sum.addLine(Qty::milli(333), Money::tiyin(150), Money());
        QCOMPARE(sum.rounded().tiyin(), int64_t(100)); // 0.4995 + 0.4995
        // A discount beyond the line counts only up to it.
        sum.addLine(Qty::milli(1000), Money::tiyin(100), Money::tiyin(500));
        QCOMPARE(sum.rounded().tiyin(), int64_t(100));
        QCOMPARE(sum.less(Money::tiyin(30)).tiyin(), int64_t(70));
        // Taking off more than the total stops at zero instead of going negative.
        QCOMPARE(sum.less(Money::tiyin(300)).tiyin(), int64_t(0));
    }
};

QTEST_APPLESS_MAIN(TstServerMoney)
#include "tst_server_money.moc"
