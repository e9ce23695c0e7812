/*
 * Puts a QML page in front of a test with live services behind it. Construction writes the
 * preferences, builds the services on the view's own engine and waits for the login; show() then
 * loads a page, and the input helpers send their events to that same window. Teardown goes the
 * other way: page, services, then the view with its engine.
 */
#pragma once

#include "app/AppEntry.h"
#include "app/ZarivoApp.h"
#include "core/auth/AuthProvider.h"
#include "core/storage/AppStorage.h"
#include "core/storage/PrefKeys.h"
#include "core/sync/SyncService.h"
#include "shared/ui/Toaster.h"
#include "support/AwaitTask.h"
#include "support/QuickItems.h"
#include "support/TestPlatform.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

// The program's services signed in to a running reference server as `user`, at the first store,
// showing one QML page of the tests (a file path) in a real window.
struct ServerScreen {
    QTemporaryDir home;
    TestPlatform platform;
    AppStorage storage;
    QQuickView view;
    std::unique_ptr<ZarivoApp> app;

    ServerScreen(const QString &base, const QString &user, const QString &password, const QString &lang = QStringLiteral("uz"),
                 QSize size = QSize(1280, 800), int theme = 1)
    {
        qputenv("HOME", QFile::encodeName(home.path()));
        // Written before the ZarivoApp exists, so that it starts with this language, theme and
        // server address.
        platform.prefs().setValue(PrefKeys::lang, lang);
        platform.prefs().setValue(PrefKeys::theme, theme);
        platform.prefs().setValue(PrefKeys::apiBase, base);
        zarivo::prepareEngine(*view.engine());
        storage.init(platform.plugins());
        app = std::make_unique<ZarivoApp>(*view.engine(), platform.plugins(), storage);
        awaitTask(app->auth().login(user, password));
        if (!app->auth().stores().isEmpty())
            app->auth().setStore(app->auth().stores().first().id);
        view.resize(size);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
    }
    ~ServerScreen()
    {
        view.setSource(QUrl());
        app.reset();
    }

    [[nodiscard]] bool show(const QString &page)
    {
        view.setSource(QUrl::fromLocalFile(page));
        // A page that fails to load ends here, before a window is shown.
        if (view.status() != QQuickView::Ready)
            return false;
        view.show();
        view.requestActivate();
        return QTest::qWaitForWindowActive(&view);
    }

    [[nodiscard]] QQuickItem *root() const { return view.rootObject(); }
    [[nodiscard]] QQuickItem *item(const QString &name) const { return itemNamed(view.contentItem(), name); }
    [[nodiscard]] Toaster *toaster() const { return Toaster::of(root()); }

    void click(QQuickItem *target)
    {
        // A failed QVERIFY returns from click() alone; the calling test function runs on.
        QVERIFY(target);
        QVERIFY(target->isVisible());
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    void type(const QString &text)
    {
        // Text has to be Latin-1, since toLatin1() gives 0 for other characters.
        for (const QChar c : text)
            QTest::keyClick(&view, c.toLatin1());
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(&view, k, m); }
};
