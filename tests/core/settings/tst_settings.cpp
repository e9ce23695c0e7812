/*
 * Checks the settings from getter and setter down to the stored value, and the way a failed write
 * travels back up to the user. A test normally takes its stores from a TestPlatform, initialises
 * AppStorage with them and builds a SettingsController on top; values meant to be found already
 * stored are put in before that. Where a restart matters, platform.reset() comes between writing
 * and reading. The last tests leave the controller aside and look at the token and at the list of
 * preference keys.
 */
#include "core/platform/PlatformError.h"
#include "core/settings/SettingsController.h"
#include "core/storage/AppStorage.h"
#include "core/storage/PrefKeys.h"
#include "features/home/ShellController.h"
#include "support/TestPlatform.h"

#include <QSignalSpy>
#include <QTest>

class TstSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Nothing has been stored, so each getter has to supply its own fallback. Changing a default
    // alters the behaviour of installations that never set the value, and this test makes that
    // visible.
    void defaultsOfAnEmptyStore()
    {
        TestPlatform platform;
        AppStorage storage;
        storage.init(platform.plugins());
        const SettingsController s(storage);
        QCOMPARE(s.lang(), QStringLiteral("uz"));
        QCOMPARE(s.themeMode(), SettingsController::ThemeMode::Dark);
        QCOMPARE(s.apiBase(), QStringLiteral("http://127.0.0.1:8000"));
        QCOMPARE(s.receiptWidth(), 58);
        QCOMPARE(s.receiptHeader(), QString());
        QCOMPARE(s.receiptFooter(), QString());
        QCOMPARE(s.currency(), QStringLiteral("so'm"));
        QVERIFY(s.autoPrint());
        QVERIFY(s.askCash());
        QVERIFY(s.showProfit());
        // The one switch here that starts off; the three above start on.
        QVERIFY(!s.displayRemote());
        QCOMPARE(s.scaleMode(), QStringLiteral("weight"));
        QCOMPARE(s.scalePrefix(), QStringLiteral("2"));
        QVERIFY(s.favorites().isEmpty());
    }

    // The theme is stored as a number: 0 system, 1 light, 2 dark. Anything else, even the text
    // "light", falls back to Dark, the same as an empty store.
    void storedThemeIndex_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<SettingsController::ThemeMode>("expected");
        QTest::newRow("system") << QVariant(0) << SettingsController::ThemeMode::System;
        QTest::newRow("light") << QVariant(1) << SettingsController::ThemeMode::Light;
        QTest::newRow("dark") << QVariant(2) << SettingsController::ThemeMode::Dark;
        QTest::newRow("too large") << QVariant(7) << SettingsController::ThemeMode::Dark;
        QTest::newRow("negative") << QVariant(-1) << SettingsController::ThemeMode::Dark;
        QTest::newRow("text") << QVariant(QStringLiteral("light")) << SettingsController::ThemeMode::Dark;
    }

    void storedThemeIndex()
    {
        QFETCH(QVariant, stored);
        QFETCH(SettingsController::ThemeMode, expected);
        TestPlatform platform;
        // Written past the controller, since setTheme() takes a ThemeMode and is not meant for
        // values such as 7 or a text.
        platform.prefs().setValue(PrefKeys::theme, stored);
        AppStorage storage;
        storage.init(platform.plugins());
        QCOMPARE(SettingsController(storage).themeMode(), expected);
    }

    // Blanks at both ends go, then the trailing slashes: the first row ends in "///  ", where the
    // slashes only become the end of the text once the blanks are gone. A path such as /base
    // stays, without its last slash.
    void setApiBase_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blanks and slashes") << QStringLiteral("  https://pos.example.uz///  ")
                                            << QStringLiteral("https://pos.example.uz");
        QTest::newRow("unchanged") << QStringLiteral("http://10.0.0.5:8000") << QStringLiteral("http://10.0.0.5:8000");
        QTest::newRow("path kept") << QStringLiteral("http://h/base/") << QStringLiteral("http://h/base");
    }

    void setApiBase()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        TestPlatform platform;
        AppStorage storage;
        storage.init(platform.plugins());
        SettingsController s(storage);
        s.setApiBase(input);
        QCOMPARE(s.apiBase(), expected);
        // The cleaned address must be what is stored, not just what the getter returns.
        QCOMPARE(platform.prefs().value(PrefKeys::apiBase).toString(), expected);
    }

    void settersSurviveARestart()
    {
        // The platform lives outside the inner block, while the first storage and controller end
        // with it, before reset() is called.
        TestPlatform platform;
        {
            AppStorage storage;
            storage.init(platform.plugins());
            SettingsController s(storage);
            QSignalSpy changed(&s, &SettingsController::changed);
            s.setLang(QStringLiteral("ru"));
            s.setTheme(SettingsController::ThemeMode::Light);
            s.set(PrefKeys::receiptWidth, 80);
            s.set(PrefKeys::autoPrint, false);
            // The quotes and the apostrophe must come through the JSON file unchanged.
            s.set(PrefKeys::receiptHeader, QStringLiteral("Do'kon \"Baraka\""));
            // Five setter calls, one signal each.
            QCOMPARE(changed.count(), 5);
        }
        platform.reset();
        AppStorage storage;
        storage.init(platform.plugins());
        const SettingsController s(storage);
        QCOMPARE(s.lang(), QStringLiteral("ru"));
        QCOMPARE(s.themeMode(), SettingsController::ThemeMode::Light);
        QCOMPARE(s.receiptWidth(), 80);
        QVERIFY(!s.autoPrint());
        QCOMPARE(s.receiptHeader(), QStringLiteral("Do'kon \"Baraka\""));
        // The types come back as they were written.
        QCOMPARE(platform.prefs().value(PrefKeys::theme).typeId(), QMetaType::Int);
        // A bool stored as a number or text might still read as false, so the stored type is
        // checked as well.
        QCOMPARE(platform.prefs().value(PrefKeys::autoPrint).typeId(), QMetaType::Bool);
    }

    // Booleans, integers, string lists and text keep their type. A double is stored as text, so
    // 2.5 comes back as the string "2.5" and its reader has to convert it.
    void setStoresByType_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("bool") << QVariant(true) << QVariant(true);
        QTest::newRow("int") << QVariant(42) << QVariant(42);
        QTest::newRow("list") << QVariant(QStringList{QStringLiteral("1"), QStringLiteral("2")})
                              << QVariant(QStringList{QStringLiteral("1"), QStringLiteral("2")});
        QTest::newRow("double as text") << QVariant(2.5) << QVariant(QStringLiteral("2.5"));
        QTest::newRow("text") << QVariant(QStringLiteral("x")) << QVariant(QStringLiteral("x"));
    }

    void setStoresByType()
    {
        QFETCH(QVariant, value);
        QFETCH(QVariant, stored);
        TestPlatform platform;
        AppStorage storage;
        storage.init(platform.plugins());
        SettingsController s(storage);
        // The key is not a known setting, so the type of the value alone decides how it is stored.
        s.set(QStringLiteral("k"), value);
        platform.reset();
        const QVariant back = platform.prefs().value(QStringLiteral("k"));
        // The type is checked apart from the value, so that a number of another type cannot pass
        // as equal.
        QCOMPARE(back.typeId(), stored.typeId());
        QCOMPARE(back, stored);
    }

    // Favourites are stored as a list of texts and handed out as integers in the same order. The
    // result of a toggle says whether the id is now a favourite: adding 5 appends it and gives
    // true, toggling it again gives false and leaves 12 and 7 in place.
    void toggleFavorite()
    {
        TestPlatform platform;
        platform.prefs().setValue(PrefKeys::favorites, QStringList{QStringLiteral("12"), QStringLiteral("7")});
        AppStorage storage;
        storage.init(platform.plugins());
        SettingsController s(storage);
        QCOMPARE(s.favorites(), (QList<int>{12, 7}));
        QCOMPARE(s.toggleFavorite(5), true);
        QCOMPARE(s.favorites(), (QList<int>{12, 7, 5}));
        QCOMPARE(s.toggleFavorite(5), false);
        QCOMPARE(s.favorites(), (QList<int>{12, 7}));
        // After both toggles the stored list is again the one the test began with, still as text.
        QCOMPARE(platform.prefs().value(PrefKeys::favorites).toStringList(),
                 (QStringList{QStringLiteral("12"), QStringLiteral("7")}));
    }

    // The change is held and shown at once; the write that fails afterwards reaches the shell as an
    // error toast, and an explicit save waits for the disk and says it failed.
    void failedWriteReachesTheUser()
    {
        TestPlatform platform;
        // The preferences file's folder is a plain file: nothing can be written there.
        QFile blocker(platform.dir.filePath(QStringLiteral("blocked")));
        // Opening for writing creates the file, which then stands where a folder would be needed.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // A registry of its own, because the preferences in the platform's registry can be
        // written. The secure store is kept in memory and plays no part in the failure.
        PluginRegistry plugins;
        plugins.registerSecureStore(std::make_unique<MemorySecureStore>());
        plugins.registerPreferences(std::make_unique<JsonPreferencesStore>(blocker.fileName() + QStringLiteral("/p.json")));
        AppStorage storage;
        storage.init(plugins);
        SettingsController s(storage);
        ShellController shell;
        // Must come before the language is chosen: the shell changes it through these settings.
        shell.setSettings(&s);
        QSignalSpy changed(&s, &SettingsController::changed);
        QSignalSpy toasts(&shell, &ShellController::toast);
        shell.chooseLanguage(QStringLiteral("en"));
        QCOMPARE(s.lang(), QStringLiteral("en"));
        // The signal tells of the change in memory and comes once, although the write is going to
        // fail.
        QCOMPARE(changed.count(), 1);
        // The failure arrives later through the event loop, so the toast has to be waited for.
        QTRY_COMPARE(toasts.count(), 1);
        QVERIFY(toasts.first().at(0).toString().startsWith(QStringLiteral("cannot write preferences")));
        QCOMPARE(toasts.first().at(1).toString(), QStringLiteral("err"));
        // Changing a setting does not throw here, but persist() waits for the write and throws
        // when it fails.
        QVERIFY_THROWS_EXCEPTION(PlatformError, s.persist());
        // toggleFavorite never throws.
        QCOMPARE(s.toggleFavorite(3), true);
    }

    void tokenGoesToTheSecureStoreOnly()
    {
        TestPlatform platform;
        AppStorage storage;
        storage.init(platform.plugins());
        // The storage calls are coroutines; waitFor runs the event loop until each is done, so the
        // token is written before it is read back.
        QCoro::waitFor(storage.setToken(QStringLiteral("secret-token")));
        QCOMPARE(QCoro::waitFor(storage.token()), std::optional<QString>(QStringLiteral("secret-token")));
        QFile prefs(platform.prefsPath());
        // Nothing in this test writes a preference, so the file may not exist; a missing file
        // cannot hold the token either.
        if (prefs.open(QIODevice::ReadOnly))
            QVERIFY(!prefs.readAll().contains("secret-token"));
        // Passing nullopt removes the token, and reading it then gives nullopt, not an empty text.
        QCoro::waitFor(storage.setToken(std::nullopt));
        QCOMPARE(QCoro::waitFor(storage.token()), std::nullopt);
    }

    void keyListIsComplete()
    {
        const QStringList keys = PrefKeys::all();
        // A set drops duplicates, so equal sizes prove that no key is listed twice.
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
        // The names are spelled out instead of taken from the constants: renaming a key would cut
        // users off from values already stored under it, and this makes such a change fail.
        // Further keys in the list are allowed.
        for (const char *k : {"lang", "theme", "apiBase", "api.cache", "me", "stores", "storeId", "device.fp",
                              "localSeq", "warm.at", "printer.bt.id", "printer.bt.name", "printer.usb.vid",
                              "printer.usb.pid", "printer.win.name", "statsMonths", "b2bcart", "favorites"})
            QVERIFY2(keys.contains(QString::fromLatin1(k)), k);
    }
};

QTEST_GUILESS_MAIN(TstSettings)
#include "tst_settings.moc"
