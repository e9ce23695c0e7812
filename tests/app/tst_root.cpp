/*
 * Starts the root QML in a real engine on a test platform and checks what appears on it. Both
 * tests build in the same order: the engine is prepared, the storage initialised, the app made on
 * that engine, and only then is QML loaded. One walks through the stored languages and themes, the
 * other changes the language under a live binding.
 */
#include "app/AppContext.h"
#include "app/AppEntry.h"
#include "app/ZarivoApp.h"
#include "core/l10n/S.h"
#include "core/router/AppRouter.h"
#include "core/settings/SettingsController.h"
#include "core/storage/AppStorage.h"
#include "core/storage/PrefKeys.h"
#include "support/TestPlatform.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

// The root starts in the real QML engine, with any QML warning failing the test.
class TstRoot : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // `failOnWarning` holds only for the running test function, so it is set anew before each one
    // and not once in `initTestCase`.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    // Three languages times two themes give six rows, from "uz-light" to "en-dark".
    void showsTheLoginScreen_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("theme");
        for (const char *lang : {"uz", "ru", "en"})
            for (int theme : {1, 2})
                QTest::addRow("%s-%s", lang, theme == 1 ? "light" : "dark") << QString::fromLatin1(lang) << theme;
    }

    void showsTheLoginScreen()
    {
        QFETCH(QString, lang);
        QFETCH(int, theme);
        TestPlatform platform;
        // Written before the app is built, because the checks below expect it to start with these
        // values.
        platform.prefs().setValue(PrefKeys::lang, lang);
        platform.prefs().setValue(PrefKeys::theme, theme);

        // Declared before the app so that it is destroyed after it: the app holds a reference to
        // this view's engine.
        QQuickView view;
        zarivo::prepareEngine(*view.engine());
        AppStorage storage;
        storage.init(platform.plugins());
        ZarivoApp app(*view.engine(), platform.plugins(), storage);
        view.setSource(ZarivoApp::rootUrl());
        QCOMPARE(view.status(), QQuickView::Ready);
        view.resize(1024, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QCOMPARE(app.settings().lang(), lang);
        QCOMPARE(app.theme().dark(), theme == 2);
        QQuickItem *root = view.rootObject();
        QVERIFY(root);
        QCOMPARE(root->property("color").value<QColor>(), app.theme().surface());
        // Signed out: once the cached state is loaded the router shows the login screen.
        QTRY_VERIFY(app.context().ready());
        QCOMPARE(app.router().location(), QStringLiteral("/login"));
        QQuickItem *signin = nullptr;
        // The button may appear some time after the location changes, so the search is repeated;
        // the assignment inside the condition keeps the item found.
        QTRY_VERIFY((signin = root->findChild<QQuickItem *>(QStringLiteral("signinButton"))));
        QCOMPARE(signin->property("text").toString(), S(lang).t(QStringLiteral("signin")));
        // Lets queued QML work run while a warning from it still fails this test.
        QTest::qWait(50);
    }

    void languageChangeRetranslatesAtOnce()
    {
        TestPlatform platform;
        QQuickView view;
        zarivo::prepareEngine(*view.engine());
        AppStorage storage;
        storage.init(platform.plugins());
        ZarivoApp app(*view.engine(), platform.plugins(), storage);
        QQmlComponent component(view.engine());
        component.setData("import QtQuick\nText { text: qsTrId(\"navKassa\") + \" / \" + qsTrId(\"logout\") }", QUrl());
        std::unique_ptr<QObject> text(component.create());
        QVERIFY2(text, qPrintable(component.errorString()));
        // No language was stored here, so this also pins Uzbek as the default. The checks after
        // each `setLang` do not wait: the binding must have its new text when the call returns.
        QCOMPARE(text->property("text").toString(), QStringLiteral("Kassa / Chiqish"));
        app.settings().setLang(QStringLiteral("ru"));
        QCOMPARE(text->property("text").toString(), QStringLiteral("Касса / Выход"));
        app.settings().setLang(QStringLiteral("en"));
        QCOMPARE(text->property("text").toString(), QStringLiteral("POS / Log out"));
    }
};

QTEST_MAIN(TstRoot)
#include "tst_root.moc"
