/*
 * Tests the stock movements list on two levels. The first cases call MovementsController directly
 * and pin its signs and tones, pill kinds, query and subtitle. The last one starts the reference
 * server, shows the QML page as the owner and reads the PagedListModel behind the list while it
 * clicks the type tabs; it is skipped where the server is not built.
 */
#include "core/utils/Fmt.h"
#include "shared/ui/MovementsController.h"
#include "shared/ui/PagedListModel.h"
#include "support/ReferenceServer.h"
#include "support/ServerScreen.h"

#include <QRegularExpression>

// The stock movements list: its filter and texts, and the real component against the reference server.
class TstMovements : public QObject {
    Q_OBJECT

    ReferenceServer server_;

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Qt Test forgets this setting after each test function, so it is renewed in init(). The
    // pattern matches any text, so a single warning, QML ones included, fails the case.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    // The delta may be a number or numeric text: "1.250" is shown as +1,25, with a decimal comma
    // and no trailing zero. Zero gets no plus but still has the tone ok.
    void deltaAndTone_data()
    {
        QTest::addColumn<QVariant>("delta");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tone");
        QTest::newRow("gain") << QVariant(3.0) << "+3" << "ok";
        QTest::newRow("weighed gain as text") << QVariant(QStringLiteral("1.250")) << "+1,25" << "ok";
        QTest::newRow("loss keeps its own sign") << QVariant(-2.0) << "-2" << "err";
        QTest::newRow("zero") << QVariant(0.0) << "0" << "ok";
    }

    void deltaAndTone()
    {
        QFETCH(QVariant, delta);
        QFETCH(QString, text);
        QFETCH(QString, tone);
        QCOMPARE(MovementsController::deltaText(delta), text);
        QCOMPARE(MovementsController::deltaTone(delta), tone);
    }

    void typesAndTheirPills()
    {
        QCOMPARE(MovementsController::pillKind(QStringLiteral("KIRIM")), QStringLiteral("easy"));
        QCOMPARE(MovementsController::pillKind(QStringLiteral("SOTUV")), QStringLiteral("medium"));
        QCOMPARE(MovementsController::pillKind(QStringLiteral("QAYTARISH")), QStringLiteral("hard"));
        // KORREKSIYA has a label but no pill kind, so it answers with empty text like the unknown
        // B2B, and UiRules::pillTone turns that into muted.
        QCOMPARE(MovementsController::pillKind(QStringLiteral("KORREKSIYA")), QString());
        QCOMPARE(MovementsController::pillKind(QStringLiteral("B2B")), QString());

        MovementsController c;
        QCOMPARE(c.typeLabel(QStringLiteral("SOTUV")), QStringLiteral("Sotuv"));
        // A type outside the table shows its key.
        QCOMPARE(c.typeLabel(QStringLiteral("B2B")), QStringLiteral("movementB2B"));
        // The first chip has an empty value, the same one that chooseType() takes as all types.
        const QVariantList chips = c.chips();
        QCOMPARE(chips.size(), 5);
        QCOMPARE(chips.first().toMap().value(QStringLiteral("value")).toString(), QString());
        QCOMPARE(chips.last().toMap().value(QStringLiteral("value")).toString(), QStringLiteral("KORREKSIYA"));
    }

    void filterQuery()
    {
        MovementsController c;
        QVERIFY(!c.hasStore());
        // All types send no "type" key.
        QVERIFY(!c.query().contains(QStringLiteral("type")));
        c.chooseType(QStringLiteral("KIRIM"));
        QCOMPARE(c.query().value(QStringLiteral("type")).toString(), QStringLiteral("KIRIM"));
        // With no store chosen, type is the one filter left once the empty ones are taken out.
        QCOMPARE(PagedListModel::filteredQuery(c.query()).size(), 1);
        c.chooseType(QString());
        QVERIFY(!c.query().contains(QStringLiteral("type")));
    }

    void subtitleParts()
    {
        MovementsController c;
        const QVariantMap m{{QStringLiteral("created_at"), QStringLiteral("2024-05-01T09:30:00.000Z")},
                            {QStringLiteral("unit_cost"), 12500},
                            {QStringLiteral("note"), QStringLiteral("#12")},
                            {QStringLiteral("user_name"), QStringLiteral("Malika")}};
        QCOMPARE(c.subtitle(m), Fmt::dateTime(m.value(QStringLiteral("created_at"))) + QStringLiteral(" · Kirim narxi: 12.500 · #12 · Malika"));
        // Missing parts must vanish together with their separators.
        QVERIFY(!c.subtitle(QVariantMap{{QStringLiteral("unit_cost"), 1}}).contains(QStringLiteral(" ·  ·")));
    }

    // The real list over the demo's movements: choosing a type shows only movements of it.
    void listFollowsTheChosenType()
    {
        if (!ReferenceServer::available())
            QSKIP("zarivo-server is not built");
        QVERIFY2(server_.start(), qPrintable(server_.error));
        ServerScreen screen(server_.base, QStringLiteral("owner"), ReferenceServer::password);
        QVERIFY(screen.show(QStringLiteral(ZARIVO_SOURCE_DIR "/tests/shared/ui/MovementsPage.qml")));
        auto *list = screen.item(QStringLiteral("movementsList"));
        QVERIFY(list);
        auto *model = list->property("model").value<PagedListModel *>();
        QVERIFY(model);
        QTRY_VERIFY_WITH_TIMEOUT(model->count() > 0, 10000);
        QVERIFY(!screen.item(QStringLiteral("movementsNoStore"))->isVisible());

        // False while loading or empty, so a wait on it cannot succeed on a list that was just
        // cleared; true needs at least one row, and each row of the given type.
        const auto onlyOf = [model](const QString &type) {
            if (model->loading() || model->count() == 0)
                return false;
            for (int i = 0; i < model->count(); ++i)
                if (model->get(i).toMap().value(QStringLiteral("type")).toString() != type)
                    return false;
            return true;
        };
        // The unfiltered list must not pass already, or the wait after the click would prove
        // nothing.
        QVERIFY(!onlyOf(QStringLiteral("QAYTARISH")));
        screen.click(screen.item(QStringLiteral("tab-QAYTARISH")));
        QTRY_VERIFY_WITH_TIMEOUT(onlyOf(QStringLiteral("QAYTARISH")), 10000);
        screen.click(screen.item(QStringLiteral("tab-")));
        // The tab for all types has an empty value, hence the bare "tab-". A row of another type
        // has to come back.
        QTRY_VERIFY_WITH_TIMEOUT(!model->loading() && model->count() > 1 && !onlyOf(QStringLiteral("QAYTARISH")), 10000);
    }
};

QTEST_MAIN(TstMovements)
#include "tst_movements.moc"
