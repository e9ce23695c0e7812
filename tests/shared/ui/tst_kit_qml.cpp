#include "ScriptedPages.h"
#include "app/AppEntry.h"
#include "app/ZarivoApp.h"
#include "core/settings/SettingsController.h"
#include "core/storage/AppStorage.h"
#include "core/storage/PrefKeys.h"
#include "shared/ui/PagedListModel.h"
#include "shared/ui/Toaster.h"
#include "support/TestPlatform.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace {

ScriptedPages::Answer kitAnswer(const QByteArray &target)
{
    if (target.startsWith("/api/v1/products/")) {
        const int page = ScriptedPages::param(target, QStringLiteral("page")).toInt();
        QByteArray items;
        for (int i = 1; i <= 6; ++i) {
            const int id = (page - 1) * 6 + i;
            items += (items.isEmpty() ? "" : ",") + QByteArray("{\"id\":") + QByteArray::number(id)
                     + ",\"name\":\"Mahsulot " + QByteArray::number(id) + "\"}";
        }
        return {200, "{\"next\":" + QByteArray(page < 2 ? "\"p2\"" : "null") + ",\"results\":[" + items + "]}"};
    }
    if (target.startsWith("/api/v1/empty/"))
        return {200, "[]"};
    if (target.startsWith("/api/v1/reports/daily/"))
        return {200, "{\"total\":\"1250000.00\"}"};
    return {400, "{\"detail\":\"Noto'g'ri so'rov\"}"};
}

QQuickItem *child(QQuickItem *root, const char *name)
{
    return root->findChild<QQuickItem *>(QString::fromLatin1(name));
}

} // namespace

// Every element of the kit in the real QML engine, in each language, with any QML warning
// failing the test. With ZARIVO_KIT_SHOT set to a PNG path the page is also saved there.
class TstKitQml : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void everyElementLoads_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("theme");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("nothingFound");
        QTest::addRow("uz-dark") << "uz" << 2 << "Bekor" << "Hech narsa topilmadi";
        QTest::addRow("ru-light") << "ru" << 1 << "Отмена" << "Ничего не найдено";
        QTest::addRow("en-dark") << "en" << 2 << "Cancel" << "Nothing found";
    }

    void everyElementLoads()
    {
        QFETCH(QString, lang);
        QFETCH(int, theme);
        QFETCH(QString, cancel);
        QFETCH(QString, nothingFound);

        ScriptedPages server;
        server.answer = kitAnswer;
        TestPlatform platform;
        platform.prefs().setValue(PrefKeys::lang, lang);
        platform.prefs().setValue(PrefKeys::theme, theme);
        platform.prefs().setValue(PrefKeys::apiBase, server.base());

        QQuickView view;
        zarivo::prepareEngine(*view.engine());
        AppStorage storage;
        storage.init(platform.plugins());
        ZarivoApp app(*view.engine(), platform.plugins(), storage);
        view.setSource(QUrl::fromLocalFile(QStringLiteral(ZARIVO_SOURCE_DIR "/tests/shared/ui/KitPage.qml")));
        QVERIFY2(view.status() == QQuickView::Ready, qPrintable(view.errors().value(0).toString()));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QQuickItem *root = view.rootObject();

        for (const char *name : {"pageHead", "tabsBar", "statTile", "sectionCard", "avatar", "thumb", "pill",
                                 "numField", "table", "emptyTable", "asyncView", "asyncFailing", "emptyState",
                                 "pagedList", "pagedEmpty", "pagedFailing", "toastBar"})
            QVERIFY2(child(root, name), name);

        // Pages and answers from the scripted server.
        auto *products = child(root, "pagedList")->property("model").value<PagedListModel *>();
        QVERIFY(products);
        QTRY_COMPARE(products->count(), 6);
        QVERIFY(products->hasMore());
        QTRY_VERIFY(child(root, "loadMoreButton") && child(root, "loadMoreButton")->isVisible());
        QMetaObject::invokeMethod(child(root, "loadMoreButton"), "clicked");
        QTRY_COMPARE(products->count(), 12);
        QVERIFY(!products->hasMore());
        QTRY_VERIFY(child(root, "asyncResult"));
        QVERIFY(child(root, "asyncResult")->property("value").toString().startsWith(QStringLiteral("1.250.000")));
        QTRY_COMPARE(child(root, "pagedFailing")->findChild<QQuickItem *>(QStringLiteral("pagedError"))->property("text").toString(),
                     QStringLiteral("Noto'g'ri so'rov"));
        QTRY_COMPARE(child(root, "asyncFailing")->findChild<QQuickItem *>(QStringLiteral("asyncError"))->property("text").toString(),
                     QStringLiteral("Noto'g'ri so'rov"));

        // The rules show through.
        const auto texts = [](QQuickItem *item) {
            QStringList out;
            for (QObject *o : item->findChildren<QObject *>())
                if (o->metaObject()->indexOfProperty("text") >= 0)
                    out << o->property("text").toString();
            return out;
        };
        QVERIFY(texts(child(root, "avatar")).contains(QStringLiteral("A")));
        QVERIFY(texts(child(root, "blankAvatar")).contains(QStringLiteral("?")));
        QVERIFY(texts(child(root, "emptyTable")).contains(nothingFound));
        QVERIFY(child(root, "thumb")->findChildren<QQuickItem *>().constFirst()->property("valid").toBool());
        QVERIFY(!child(root, "brokenThumb")->findChildren<QQuickItem *>().constFirst()->property("valid").toBool());

        // A toast, replaced at once by the next.
        Toaster *toaster = Toaster::of(root);
        QVERIFY(toaster);
        toaster->show(QStringLiteral("birinchi"), QStringLiteral("err"));
        toaster->show(QStringLiteral("ikkinchi"), QStringLiteral("ok"));
        QCOMPARE(child(root, "toastText")->property("text").toString(), QStringLiteral("ikkinchi"));
        QTRY_COMPARE(child(root, "toastBar")->property("opacity").toDouble(), 1.0);

        // The confirmation: ok gives true, cancel false.
        QObject *dialog = root->findChild<QObject *>(QStringLiteral("confirmDialog"));
        QVERIFY(dialog);
        QList<bool> answers;
        connect(dialog, SIGNAL(finished(bool)), this, SLOT(recordAnswer(bool)));
        answers_ = &answers;
        QMetaObject::invokeMethod(dialog, "open");
        QTRY_VERIFY(dialog->property("opened").toBool());
        auto *footer = dialog->property("footer").value<QQuickItem *>();
        QVERIFY(footer);
        auto *cancelButton = footer->findChild<QObject *>(QStringLiteral("cancelButton"));
        auto *okButton = footer->findChild<QObject *>(QStringLiteral("okButton"));
        QVERIFY(cancelButton && okButton);
        QCOMPARE(cancelButton->property("text").toString(), cancel);

        if (qEnvironmentVariableIsSet("ZARIVO_KIT_SHOT")) {
            QTest::qWait(600);
            QVERIFY(view.grabWindow().save(qEnvironmentVariable("ZARIVO_KIT_SHOT") + QLatin1Char('-') + lang
                                           + QStringLiteral(".png")));
        }

        QMetaObject::invokeMethod(okButton, "clicked");
        QTRY_COMPARE(answers, QList<bool>({true}));
        QMetaObject::invokeMethod(dialog, "open");
        QTRY_VERIFY(dialog->property("opened").toBool());
        QMetaObject::invokeMethod(cancelButton, "clicked");
        QTRY_COMPARE(answers, QList<bool>({true, false}));
        view.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QMetaObject::invokeMethod(dialog, "open");
        QTRY_VERIFY(dialog->property("opened").toBool());
        QTest::keyClick(&view, Qt::Key_Escape);
        QTRY_COMPARE(answers, QList<bool>({true, false, false}));
        answers_ = nullptr;

        // The language follows the setting at once.
        app.settings().setLang(QStringLiteral("en"));
        QCOMPARE(cancelButton->property("text").toString(), QStringLiteral("Cancel"));
        QTest::qWait(50);
    }

public Q_SLOTS:
    void recordAnswer(bool confirmed)
    {
        if (answers_)
            answers_->append(confirmed);
    }

private:
    QList<bool> *answers_ = nullptr;
};

QTEST_MAIN(TstKitQml)
#include "tst_kit_qml.moc"
