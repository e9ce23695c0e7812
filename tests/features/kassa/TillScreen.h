#pragma once

#include "app/AppEntry.h"
#include "app/ZarivoApp.h"
#include "core/cart/CartProvider.h"
#include "core/db/AppDb.h"
#include "core/storage/AppStorage.h"
#include "core/storage/PrefKeys.h"
#include "shared/ui/Toaster.h"
#include "support/AwaitTask.h"
#include "support/ClosedBase.h"
#include "support/FakeBleCentral.h"
#include "support/QuickItems.h"
#include "support/TestPlatform.h"

#include <QJSValue>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using Json = nlohmann::ordered_json;

// The program's services over a temporary platform (Bluetooth is a fake) with a cashier
// signed in from the cache and the server out of reach, showing the till's dialogs. Given a
// folder, the files live there, so that a second screen on it is the program restarted.
struct Screen {
    // The database lives in the documents folder: one of its own for every screen.
    QTemporaryDir home;
    QString files;
    TestPlatform platform;
    FakeBleCentral *central = nullptr;
    AppStorage storage;
    QQuickView view;
    std::unique_ptr<ZarivoApp> app;

    Screen(const QString &lang, int theme, QSize size, const char *page = "TillDialogsPage.qml", const QString &folder = {})
        : files(folder.isEmpty() ? home.path() : folder), platform(files)
    {
        qputenv("HOME", QFile::encodeName(files));
        auto fake = std::make_unique<FakeBleCentral>();
        central = fake.get();
        platform.plugins().registerBleCentral(std::move(fake));
        const Json me{{"id", 3}, {"username", "kassir"}, {"first_name", "Dilshod"}, {"role", "KASSIR"},
                      {"company", {{"id", 1}, {"name", "Baraka savdo"}, {"type", "STORE_NETWORK"}}}};
        platform.prefs().setValue(PrefKeys::me, QString::fromStdString(me.dump()));
        platform.prefs().setValue(PrefKeys::stores, QStringLiteral(R"([{"id":7,"name":"Chilonzor","display_token":null}])"));
        platform.prefs().setValue(PrefKeys::lang, lang);
        platform.prefs().setValue(PrefKeys::theme, theme);
        platform.prefs().setValue(PrefKeys::apiBase, closedBase());
        awaitTask(platform.plugins().secureStore()->write(QStringLiteral("token"), QStringLiteral("t")));
        zarivo::prepareEngine(*view.engine());
        storage.init(platform.plugins());
        app = std::make_unique<ZarivoApp>(*view.engine(), platform.plugins(), storage);
        view.resize(size);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.setSource(QUrl::fromLocalFile(QStringLiteral(ZARIVO_SOURCE_DIR "/tests/features/kassa/") + QString::fromLatin1(page)));
    }
    ~Screen()
    {
        // The page goes before the services it binds to.
        view.setSource(QUrl());
        app.reset();
    }

    [[nodiscard]] bool ready()
    {
        if (view.status() != QQuickView::Ready)
            return false;
        view.show();
        view.requestActivate();
        return QTest::qWaitForWindowActive(&view);
    }

    void seedCustomers()
    {
        const Json customers = Json::array(
            {Json{{"id", 1}, {"name", "Ali Valiyev"}, {"phone", "+998 90 111 22 33"}, {"debt", 150000}, {"is_active", true}},
             Json{{"id", 2}, {"name", "Dilnoza Karimova"}, {"phone", "+998 91 233 44 55"}, {"balance", 20000}, {"is_active", true}},
             Json{{"id", 3}, {"name", "Bekzod"}, {"phone", "+998 99 000 90 90"}, {"is_active", true}},
             Json{{"id", 4}, {"name", "Ольга Смирнова"}, {"phone", ""}, {"is_active", true}}});
        awaitTask(app->db().upsertCustomers(customers));
        awaitTask(app->cart().load());
    }

    [[nodiscard]] QQuickItem *root() const { return view.rootObject(); }
    [[nodiscard]] QObject *dialog(const char *name) const { return root()->findChild<QObject *>(QString::fromLatin1(name)); }
    [[nodiscard]] Toaster *toaster() const { return Toaster::of(root()); }

    // What the dialogs gave back, oldest first: {dialog, value}.
    [[nodiscard]] QVariantList results() const
    {
        const QVariant v = root()->property("results");
        return v.canConvert<QJSValue>() ? v.value<QJSValue>().toVariant().toList() : v.toList();
    }

    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(&view, c.toLatin1());
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(&view, k, m); }
    void retype(const QString &text)
    {
        key(Qt::Key_A, Qt::ControlModifier);
        type(text);
    }

    // With ZARIVO_TILL_SHOT set to a path prefix, the window is saved there as a PNG file.
    void shot(const QString &name)
    {
        if (!qEnvironmentVariableIsSet("ZARIVO_TILL_SHOT"))
            return;
        QTest::qWait(400);
        QVERIFY(view.grabWindow().save(qEnvironmentVariable("ZARIVO_TILL_SHOT") + QLatin1Char('-') + name + QLatin1Char('-')
                                       + QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".png")));
    }
};

// Every visual item of that name below `item`, top to bottom.
inline QList<QQuickItem *> itemsNamed(QQuickItem *item, const QString &name)
{
    QList<QQuickItem *> out;
    if (!item)
        return out;
    if (item->objectName() == name && item->isVisible())
        out << item;
    for (QQuickItem *c : item->childItems())
        out << itemsNamed(c, name);
    std::sort(out.begin(), out.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
    return out;
}

// By object name among the children, then among the visual items of a popup's content (where
// the delegates of a Repeater live).
inline QObject *child(QObject *parent, const char *name)
{
    if (!parent)
        return nullptr;
    const QString wanted = QString::fromLatin1(name);
    if (QObject *found = parent->findChild<QObject *>(wanted))
        return found;
    return itemNamed(parent->property("contentItem").value<QQuickItem *>(), wanted);
}

inline QObject *button(QObject *dialog, const char *name)
{
    return child(dialog->property("footer").value<QQuickItem *>(), name);
}

inline bool opened(QObject *popup) { return popup->property("opened").toBool(); }
inline bool shown(QObject *popup) { return popup->property("visible").toBool(); }

inline QString textOf(QObject *item) { return item ? item->property("text").toString() : QStringLiteral("<missing>"); }

