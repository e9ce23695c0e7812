#include "app/AppEntry.h"
#include "app/ZarivoApp.h"
#include "core/storage/AppStorage.h"
#include "core/storage/PrefKeys.h"
#include "shared/ui/ChartMath.h"
#include "support/QuickItems.h"
#include "support/TestPlatform.h"

#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace {

QVariantMap series(const QString &name, const QVariantList &values)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("values"), values}};
}

QVariantList items(const QList<double> &values)
{
    QVariantList out;
    for (int i = 0; i < values.size(); ++i)
        out.append(QVariantMap{{QStringLiteral("label"), QStringLiteral("C%1").arg(i + 1)},
                               {QStringLiteral("value"), values.at(i)}});
    return out;
}

// Texts of the visible items named `name` under `item`.
QStringList visibleTexts(QQuickItem *item, const QString &name)
{
    QStringList out;
    if (!item || !item->isVisible())
        return out;
    if (item->objectName() == name)
        out << item->property("text").toString();
    for (QQuickItem *c : item->childItems())
        out << visibleTexts(c, name);
    return out;
}

} // namespace

// The charts' arithmetic, and every chart drawn in the real QML engine at phone and desktop width.
class TstCharts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void niceMax_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("top");
        QTest::newRow("zero") << 0.0 << 1.0;
        QTest::newRow("negative") << -5.0 << 1.0;
        QTest::newRow("fraction") << 0.7 << 1.0;
        QTest::newRow("exact power") << 100.0 << 100.0;
        QTest::newRow("exact two") << 200.0 << 200.0;
        QTest::newRow("1200") << 1200.0 << 2000.0;
        QTest::newRow("3400") << 3400.0 << 5000.0;
        QTest::newRow("7100") << 7100.0 << 10000.0;
        QTest::newRow("millions") << 48'250'000.0 << 50'000'000.0;
    }
    void niceMax()
    {
        QFETCH(double, x);
        QFETCH(double, top);
        QCOMPARE(ChartMath::niceMax(x), top);
    }

    void scales()
    {
        // Positive only: 0 … top in quarters.
        QVariantMap s = ChartMath::barsScale({series(QStringLiteral("a"), {1200, 300})});
        QCOMPARE(s.value(QStringLiteral("top")).toDouble(), 2000.0);
        QCOMPARE(s.value(QStringLiteral("bottom")).toDouble(), 0.0);
        QCOMPARE(s.value(QStringLiteral("ticks")).toList(), (QVariantList{0.0, 500.0, 1000.0, 1500.0, 2000.0}));
        // A loss: the largest absolute value sets the top, a quarter of it goes below zero.
        s = ChartMath::barsScale({series(QStringLiteral("a"), {100}), series(QStringLiteral("b"), {QStringLiteral("-3400.50")})});
        QCOMPARE(s.value(QStringLiteral("top")).toDouble(), 5000.0);
        QCOMPARE(s.value(QStringLiteral("bottom")).toDouble(), -1250.0);
        QCOMPARE(s.value(QStringLiteral("ticks")).toList().first().toDouble(), -1250.0);
        // The negative bar hangs below the zero line.
        const QVariantList bars = ChartMath::barsAt({series(QStringLiteral("a"), {100}), series(QStringLiteral("b"), {-1250})}, 0, s, 100);
        QCOMPARE(bars.at(1).toMap().value(QStringLiteral("y")).toDouble(), 80.0);
        QCOMPARE(bars.at(1).toMap().value(QStringLiteral("height")).toDouble(), 20.0);
        QCOMPARE(bars.at(1).toMap().value(QStringLiteral("colorIndex")).toInt(), 1);
        // All zero still has a scale; lines never go below zero.
        QCOMPARE(ChartMath::barsScale({series(QStringLiteral("z"), {0, 0})}).value(QStringLiteral("top")).toDouble(), 1.0);
        QCOMPARE(ChartMath::linesScale({series(QStringLiteral("a"), {-10, 70})}).value(QStringLiteral("bottom")).toDouble(), 0.0);
        // A missing value counts as 0; a series' own colour index wins over its position.
        QVariantMap coloured = series(QStringLiteral("c"), {5});
        coloured.insert(QStringLiteral("colorIndex"), 4);
        QCOMPARE(ChartMath::valueAt(coloured, 3), 0.0);
        QCOMPARE(ChartMath::colorIndexOf(coloured, 0), 4);
    }

    void labelSteps_data()
    {
        QTest::addColumn<int>("labels");
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("step");
        QTest::newRow("week on a phone") << 7 << 400.0 << 1;
        QTest::newRow("week on a small phone") << 7 << 320.0 << 2;
        QTest::newRow("36 months on a phone") << 36 << 360.0 << 5;
        QTest::newRow("36 months on a desktop") << 36 << 1200.0 << 2;
        QTest::newRow("narrow floor of 120") << 6 << 50.0 << 2;
        QTest::newRow("no labels") << 0 << 300.0 << 1;
    }
    void labelSteps()
    {
        QFETCH(int, labels);
        QFETCH(double, width);
        QFETCH(int, step);
        QCOMPARE(ChartMath::labelStep(labels, width), step);
    }

    void donutGroupsTheRest()
    {
        // Seven categories: the five largest and one rest slice.
        QVariantList slices = ChartMath::donutSlices(items({100, 700, 300, 200, 600, 500, 400}), QStringLiteral("Boshqa"));
        QCOMPARE(slices.size(), 6);
        QCOMPARE(slices.at(0).toMap().value(QStringLiteral("label")).toString(), QStringLiteral("C2"));
        QCOMPARE(slices.at(5).toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Boshqa"));
        QCOMPARE(slices.at(5).toMap().value(QStringLiteral("value")).toDouble(), 300.0);
        double shares = 0;
        double sweep = 0;
        for (const QVariant &v : slices) {
            shares += v.toMap().value(QStringLiteral("share")).toDouble();
            sweep += v.toMap().value(QStringLiteral("sweep")).toDouble();
        }
        QCOMPARE(shares, 100.0);
        QCOMPARE(sweep, 360.0);
        QCOMPARE(slices.at(0).toMap().value(QStringLiteral("share")).toDouble(), 25.0);
        // Exactly five items: no rest slice; a zero rest adds none either.
        QCOMPARE(ChartMath::donutSlices(items({1, 2, 3, 4, 5}), QStringLiteral("r")).size(), 5);
        QCOMPARE(ChartMath::donutSlices(items({1, 2, 3, 4, 5, 0}), QStringLiteral("r")).size(), 5);
        // Nothing to show.
        QVERIFY(ChartMath::donutSlices(items({0, 0}), QStringLiteral("r")).isEmpty());
        QVERIFY(ChartMath::donutSlices({}, QStringLiteral("r")).isEmpty());
    }

    void rankingAndHeat()
    {
        QVariantList many = items({5, 10, -2, 40, 1, 1, 1, 1, 1, 1, 99});
        const QVariantList rows = ChartMath::hbarRows(many);
        QCOMPARE(rows.size(), 10); // the 11th (99) is not among the first ten
        QCOMPARE(rows.at(3).toMap().value(QStringLiteral("fraction")).toDouble(), 1.0);
        QCOMPARE(rows.at(0).toMap().value(QStringLiteral("fraction")).toDouble(), 0.125);
        QCOMPARE(rows.at(2).toMap().value(QStringLiteral("fraction")).toDouble(), 0.0);
        for (const QVariant &r : ChartMath::hbarRows(items({0, 0})))
            QCOMPARE(r.toMap().value(QStringLiteral("fraction")).toDouble(), 0.0);

        QStringList hours;
        QVariantList values;
        for (int h = 0; h < 24; ++h) {
            hours << QString::number(h);
            values << h * 10;
        }
        const QVariantList heat = ChartMath::heatBars(hours, values);
        int labelled = 0;
        for (int i = 0; i < heat.size(); ++i)
            if (heat.at(i).toMap().value(QStringLiteral("showLabel")).toBool()) {
                ++labelled;
                QCOMPARE(i % 3, 0);
            }
        QCOMPARE(labelled, 8);
        QCOMPARE(heat.last().toMap().value(QStringLiteral("height")).toDouble(), 88.0);
        QCOMPARE(heat.first().toMap().value(QStringLiteral("opacity")).toDouble(), 0.25);
        const QVariantList week = ChartMath::heatBars(QStringList(7, QStringLiteral("d")), QVariantList(7, 0));
        for (const QVariant &b : week) {
            QVERIFY(b.toMap().value(QStringLiteral("showLabel")).toBool());
            QCOMPARE(b.toMap().value(QStringLiteral("height")).toDouble(), 8.0);
        }
        const QVariantList sorted = ChartMath::sortedBy(items({3, 9, 1}), QStringLiteral("value"));
        QCOMPARE(sorted.first().toMap().value(QStringLiteral("label")).toString(), QStringLiteral("C2"));
    }

    void drawn_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("theme");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("rest");
        QTest::newRow("uz light desktop") << "uz" << 1 << QSize(1280, 800) << "Boshqa";
        QTest::newRow("ru dark phone") << "ru" << 2 << QSize(360, 740) << "Другое";
        QTest::newRow("en light phone") << "en" << 1 << QSize(390, 844) << "Other";
    }
    void drawn()
    {
        QFETCH(QString, lang);
        QFETCH(int, theme);
        QFETCH(QSize, size);
        QFETCH(QString, rest);
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        TestPlatform platform;
        platform.prefs().setValue(PrefKeys::lang, lang);
        platform.prefs().setValue(PrefKeys::theme, theme);
        QQuickView view;
        zarivo::prepareEngine(*view.engine());
        AppStorage storage;
        storage.init(platform.plugins());
        ZarivoApp app(*view.engine(), platform.plugins(), storage);
        view.resize(size);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.setSource(QUrl::fromLocalFile(QStringLiteral(ZARIVO_SOURCE_DIR "/tests/shared/ui/ChartsPage.qml")));
        QVERIFY2(view.status() == QQuickView::Ready, qPrintable(view.errors().value(0).toString()));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QQuickItem *root = view.rootObject();

        // 36 months of two series are wider than a phone and scroll there; a week fits.
        QQuickItem *wide = itemNamed(root, QStringLiteral("wideBars"));
        QVERIFY(wide);
        auto *flick = itemNamed(wide, QStringLiteral("barsFlick"));
        QCOMPARE(flick->property("interactive").toBool(), flick->property("contentWidth").toDouble() > flick->width());
        if (size.width() < 900)
            QVERIFY(flick->property("interactive").toBool());
        QVERIFY(!itemNamed(itemNamed(root, QStringLiteral("weekBars")), QStringLiteral("barsFlick"))->property("interactive").toBool());

        // The donut of seven: five and the rest in the language's word; shares add up.
        QQuickItem *donut = itemNamed(root, QStringLiteral("donut"));
        const QStringList labels = visibleTexts(donut, QStringLiteral("donutLabel"));
        QCOMPARE(labels.size(), 6);
        QCOMPARE(labels.first(), QStringLiteral("C7"));
        QCOMPARE(labels.last(), rest);
        QVERIFY(visibleTexts(donut, QStringLiteral("donutShare")).first().startsWith(QStringLiteral("25")));
        QVERIFY(!itemNamed(root, QStringLiteral("emptyDonut"))->isVisible());
        QCOMPARE(visibleTexts(itemNamed(root, QStringLiteral("hbars")), QStringLiteral("hbarValue")),
                 (QStringList{QStringLiteral("40"), QStringLiteral("10"), QStringLiteral("-5")}));

        // Touching a bar of the week shows its day, series and value.
        QQuickItem *week = itemNamed(root, QStringLiteral("weekBars"));
        const QPointF thursday = week->mapToScene(QPointF(44 + (week->width() - 44) * (4.5 / 7), 100));
        QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, thursday.toPoint());
        QQuickItem *tip = itemNamed(week, QStringLiteral("chartTipText"));
        QTRY_COMPARE(tip->property("text").toString(), QStringLiteral("13\nnet: 7.100"));
        QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, thursday.toPoint());
        QTRY_COMPARE(tip->property("text").toString(), QString());

        // The card switches to its table by a click and back.
        QQuickItem *card = itemNamed(root, QStringLiteral("barsCard"));
        QVERIFY(!itemNamed(card, QStringLiteral("chartTable"))->isVisible());
        const QPointF tableButton = itemNamed(card, QStringLiteral("tableMode"))->mapToScene(QPointF(18, 18));
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, tableButton.toPoint());
        QTRY_VERIFY(itemNamed(card, QStringLiteral("chartTable"))->isVisible());
        QVERIFY(!itemNamed(card, QStringLiteral("wideBars")));
        const QPointF chartButton = itemNamed(card, QStringLiteral("chartMode"))->mapToScene(QPointF(18, 18));
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, chartButton.toPoint());
        QTRY_VERIFY(itemNamed(card, QStringLiteral("wideBars")));
    }
};

QTEST_MAIN(TstCharts)
#include "tst_charts.moc"
