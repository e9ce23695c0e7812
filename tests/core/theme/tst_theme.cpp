/*
 * Checks the status colour sets, the blend between them and the theme object that follows the
 * user's setting. Exact ARGB values are pinned, so a change to one of those colours has to be made
 * here too. The last test runs storage, settings and theme as one chain, on a platform supplied by
 * a test helper.
 */
#include "core/settings/SettingsController.h"
#include "core/storage/AppStorage.h"
#include "core/theme/AppTheme.h"
#include "core/theme/StatusColors.h"
#include "support/TestPlatform.h"

#include <QSignalSpy>
#include <QTest>

class TstTheme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt's test mode sends the standard writable paths to separate test folders, away from the
    // user's own data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void statusColoursOfEachBrightness()
    {
        QCOMPARE(StatusColors::light().ok, QColor::fromRgba(0xFF0CA30C));
        QCOMPARE(StatusColors::dark().err, QColor::fromRgba(0xFFE66767));
        QCOMPARE(StatusColors::light().palette.size(), 6);
        QCOMPARE(StatusColors::dark().palette.at(5), QColor::fromRgba(0xFFC98500));
        StatusColors colors;
        colors.setValues(StatusColors::light());
        // An index outside 0 to 5 still has to give a colour.
        QCOMPARE(colors.series(7), QColor::fromRgba(0xFF2A78D6));
        QCOMPARE(colors.series(-1), QColor::fromRgba(0xFFEDA100));
    }

    void interpolation_data()
    {
        QTest::addColumn<double>("t");
        QTest::addColumn<bool>("newPalette");
        QTest::newRow("start") << 0.0 << false;
        QTest::newRow("before half") << 0.49 << false;
        QTest::newRow("half") << 0.5 << true;
        QTest::newRow("end") << 1.0 << true;
    }

    void interpolation()
    {
        QFETCH(double, t);
        QFETCH(bool, newPalette);
        const auto from = StatusColors::light();
        const auto to = StatusColors::dark();
        const auto v = StatusColors::lerp(from, to, t);
        // The palette is not blended: it switches as a whole at t = 0.5.
        QCOMPARE(v.palette, newPalette ? to.palette : from.palette);
        // Status colours move linearly, channel by channel.
        QVERIFY(qAbs(v.ok.redF() - (from.ok.redF() + (to.ok.redF() - from.ok.redF()) * t)) < 1e-3);
        // The tolerance is below half an 8-bit step (1/510, about 0.002), so rounding to 8-bit
        // channels could fail here.
        QVERIFY(qAbs(v.info.blueF() - (from.info.blueF() + (to.info.blueF() - from.info.blueF()) * t)) < 1e-3);
    }

    void followsTheSettingWithA200msChange()
    {
        TestPlatform platform;
        AppStorage storage;
        storage.init(platform.plugins());
        SettingsController settings(storage);
        AppTheme theme(settings);
        QVERIFY(theme.dark());
        QCOMPARE(theme.surface(), QColor::fromRgba(0xFF1A1A1A));
        QCOMPARE(theme.primary(), QColor::fromRgba(0xFFFFA116));
        QCOMPARE(theme.changeMs(), 200);

        settings.setTheme(SettingsController::ThemeMode::Light);
        // No event loop turn lies in between, so the flag must flip at once, while the colours may
        // still be on their way.
        QVERIFY(!theme.dark());
        // Mid-way the colours are between the two schemes, and they land on the light one.
        QTRY_COMPARE_WITH_TIMEOUT(theme.surface(), QColor::fromRgba(0xFFF9F9F7), 2000);
        QCOMPARE(theme.primary(), QColor::fromRgba(0xFFD97A00));
        QCOMPARE(theme.surfaceContainer(), QColor(Qt::white));
        QCOMPARE(theme.surfaceContainerHigh(), QColor::fromRgba(0xFFF1F1EE));
        QCOMPARE(theme.status()->values(), StatusColors::light());
    }
};

QTEST_MAIN(TstTheme)
#include "tst_theme.moc"
