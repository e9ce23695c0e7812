/*
 * Checks the app's texts in three ways: rows with expected words for single lookups, walks over
 * the whole string tables, and runs of Qt's own translation path in C++ and QML. The row checks go
 * through S or straight to StringTable::find, which takes its two layers as arguments, so the
 * lookup order can be tested on made-up data. The translator checks install a StringTranslator on
 * the application, which is shared by the whole process, and take it off again so that the next
 * check starts without it. The last check scans the source tree with literalKeys and asks S
 * whether the keys it finds exist.
 */
#include "core/l10n/S.h"
#include "core/l10n/StringTable.h"
#include "core/l10n/StringTranslator.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// One Cyrillic letter is enough for true. Digits, blanks and punctuation belong to no single
// script, so they do not count, and an empty text gives false.
bool hasCyrillic(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.script() == QChar::Script_Cyrillic; });
}

// Returns a set, so the order of the placeholders and a repeated one make no difference: "{min} of
// {max}, {min}" gives min and max. Braces that hold nothing, or anything other than word
// characters, are not taken as placeholders.
QSet<QString> placeholderNames(const QString &text)
{
    static const QRegularExpression braces(QStringLiteral(R"(\{(\w+)\})"));
    QSet<QString> names;
    for (const auto &match : braces.globalMatch(text))
        names.insert(match.captured(1));
    return names;
}

// Keys looked up with a literal: qsTrId("key") in QML and C++, and t("key"), t(u"key"_s) or
// t(QStringLiteral("key")) in C++ when the literal is the whole first argument.
QStringList literalKeys(const QString &source)
{
    // The closing [,)] is what makes the literal the whole first argument: in t("role" + code) a
    // plus sign follows and nothing matches. The \b before t keeps at("x") and set("z", 1) out.
    // The raw strings need the re delimiter because the patterns themselves contain a bracket
    // followed by a quote, which would end a plain raw string.
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral(R"re(\bq(?:s|t)TrId\(\s*"(\w+)"\s*[,)])re")),
        QRegularExpression(QStringLiteral(R"re(\bt\(\s*(?:u?"(\w+)"(?:_s)?|QStringLiteral\(\s*"(\w+)"\s*\))\s*[,)])re")),
    };
    // Keys come out pattern by pattern, not in source order: hits of qsTrId and qtTrId stand
    // before hits of t. A key that is looked up twice is listed twice.
    QStringList found;
    for (const auto &pattern : patterns) {
        for (const auto &match : pattern.globalMatch(source)) {
            // The second pattern has two groups, one for a bare literal and one for
            // QStringLiteral. The group that took no part in the match is empty, and \w+ cannot
            // match an empty key, so an empty first group means the key is in the second.
            const QString key = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
            found.append(key);
        }
    }
    return found;
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// is called before its namesake and fills the table of rows, and the namesake then runs once per
// row; a check without such a slot runs once. QFETCH finds a column by name and type, so both have
// to agree with addColumn.
class TestStrings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lookupOrder_data();
    void lookupOrder();
    void text_data();
    void text();
    void placeholders_data();
    void placeholders();
    void placeholdersFromQml();
    void codeHelpers_data();
    void codeHelpers();
    void month_data();
    void month();
    void weekdays_data();
    void weekdays();
    void everyKeyHasAllTexts();
    void textsAreWrittenInTheirLanguage();
    void placeholdersMatchAcrossLanguages();
    void translatorFollowsLanguage();
    void translatorLeavesOthersAlone();
    void translatorAnswersQtButtons_data();
    void translatorAnswersQtButtons();
    void qmlFollowsLanguage();
    void lookupFromQml();
    void literalKeyScanner_data();
    void literalKeyScanner();
    void everyLookedUpKeyExists();
};

// A small pair of layers where each step of the fall-back shows a different text.
void TestStrings::lookupOrder_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected"); // null: not found

    // The rows go down the fall-back one step at a time. For "c" in Russian neither layer has a
    // Russian text, so the search turns to Uzbek and takes the override before the base text.
    QTest::newRow("override in language") << "ru" << "a" << "override a ru";
    QTest::newRow("base in language") << "ru" << "b" << "base b ru";
    QTest::newRow("override in Uzbek") << "ru" << "c" << "override c uz";
    QTest::newRow("base in Uzbek") << "ru" << "d" << "base d uz";
    // The null QString stands for "no result", which lookupOrder tells apart from a text by
    // isNull.
    QTest::newRow("nowhere") << "ru" << "e" << QString();
    QTest::newRow("no table: override in Uzbek") << "de" << "a" << "override a uz";
    QTest::newRow("no table: base in Uzbek") << "de" << "b" << "base b uz";
    QTest::newRow("Uzbek itself") << "uz" << "d" << "base d uz";
}

void TestStrings::lookupOrder()
{
    QFETCH(QString, lang);
    QFETCH(QString, key);
    QFETCH(QString, expected);

    // Each text names its own layer, key and language, so a failed comparison shows which step
    // answered. Key a is in all four tables, b has no override, c has no Russian text, d is only
    // in the Uzbek base and e is nowhere.
    const StringTable::Layer overrideLayer{
        {"uz", {{"a", "override a uz"}, {"c", "override c uz"}}},
        {"ru", {{"a", "override a ru"}}},
    };
    const StringTable::Layer baseLayer{
        {"uz", {{"a", "base a uz"}, {"b", "base b uz"}, {"c", "base c uz"}, {"d", "base d uz"}}},
        {"ru", {{"a", "base a ru"}, {"b", "base b ru"}}},
    };
    const auto found = StringTable::find(overrideLayer, baseLayer, lang, key);
    // Compares whether there is a result before reading it. When none is expected and none is
    // found, the check ends here, because an empty optional must not be dereferenced.
    QCOMPARE(found.has_value(), !expected.isNull());
    if (found)
        QCOMPARE(*found, expected);
}

// These rows read the real tables, so changing the wording of one of these keys means changing the
// row too.
void TestStrings::text_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("uz") << "uz" << "navKassa" << "Kassa";
    QTest::newRow("ru") << "ru" << "navKassa" << "Касса";
    QTest::newRow("en") << "en" << "navKassa" << "POS";
    // A code without a table gets the Uzbek text, and so does the empty code in the next row.
    QTest::newRow("code without a table") << "de" << "navKassa" << "Kassa";
    QTest::newRow("empty code") << "" << "welcome" << "Xush kelibsiz";
    QTest::newRow("override wins over base, ru") << "ru" << "cancel" << "Отмена";
    QTest::newRow("override wins over base, uz") << "uz" << "cancel" << "Bekor";
    QTest::newRow("override wins for a code without a table") << "fr" << "serverUrl" << "Server";
    // The blank at the start belongs to the text, so a lookup that trimmed its result would fail
    // here.
    QTest::newRow("leading blank kept") << "uz" << "offlineSuffix" << " (oflayn — keyin yuboriladi)";
    // S::t answers an unknown key with the key itself, where StringTable::find in lookupOrder
    // gives an empty optional.
    QTest::newRow("unknown key shows itself") << "ru" << "noSuchKey" << "noSuchKey";
    QTest::newRow("empty key") << "en" << "" << "";
}

void TestStrings::text()
{
    QFETCH(QString, lang);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QCOMPARE(S(lang).t(key), expected);
}

void TestStrings::placeholders_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("key");
    QTest::addColumn<S::Values>("values");
    QTest::addColumn<QString>("expected");

    QTest::newRow("version") << "uz" << "updateAvailable" << S::Values{{"v", "1.2.0"}}
                             << "Yangi versiya 1.2.0 mavjud";
    QTest::newRow("three values") << "en" << "updateRequiredText"
                                  << S::Values{{"current", "1.0.0"}, {"min", "1.1.0"}, {"latest", "1.3.0"}}
                                  << "Your version 1.0.0 is outdated (minimum 1.1.0, latest 1.3.0). "
                                     "Update the app to continue.";
    QTest::newRow("number value") << "ru" << "receiptSaved" << S::Values{{"n", 42}} << "Чек 42 сохранён";
    QTest::newRow("time") << "en" << "offlineBanner" << S::Values{{"time", "14:05"}}
                          << "No internet — showing data saved at 14:05. The page refreshes itself when back online.";
    // A placeholder without a value stays in the text as written, and a value whose name does not
    // occur in the text is ignored.
    QTest::newRow("missing value stays") << "en" << "updateAvailable" << S::Values{} << "New version {v} available";
    QTest::newRow("value for another name") << "en" << "updateAvailable" << S::Values{{"x", "9"}}
                                            << "New version {v} available";
    QTest::newRow("text without placeholders") << "en" << "save" << S::Values{{"v", "9"}} << "Save";
    // Values apply in order: a value may bring a placeholder that a later value fills.
    QTest::newRow("in order") << "en" << "updateRequiredText"
                              << S::Values{{"current", "{min}"}, {"min", "2"}, {"latest", "3"}}
                              << "Your version 2 is outdated (minimum 2, latest 3). Update the app to continue.";
    // "{v} left" is not a key, so t falls back to the key as the text and then fills it like a
    // translated one, which gives "3 left".
    QTest::newRow("unknown key keeps its braces filled") << "en" << "{v} left" << S::Values{{"v", "3"}}
                                                         << "3 left";
}

void TestStrings::placeholders()
{
    QFETCH(QString, lang);
    QFETCH(QString, key);
    QFETCH(S::Values, values);
    QFETCH(QString, expected);
    QCOMPARE(S(lang).t(key, values), expected);
}

// A JavaScript object reaches C++ as a QVariantMap, which the first call imitates. The second
// passes a bare braced list, which has to compile without naming a type and give the same text.
void TestStrings::placeholdersFromQml()
{
    const S s(QStringLiteral("ru"));
    QCOMPARE(s.t(QStringLiteral("updateAvailable"), QVariantMap{{"v", "2.0"}}), QStringLiteral("Доступна новая версия 2.0"));
    QCOMPARE(s.t(QStringLiteral("updateAvailable"), {{"v", "2.0"}}), QStringLiteral("Доступна новая версия 2.0"));
}

void TestStrings::codeHelpers_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("helper");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");

    QTest::newRow("role") << "ru" << "role" << "KASSIR" << "Кассир";
    // BOSS has no text, so the result is the key that was looked up, the prefix role joined to the
    // code. The status and unit helpers behave in the same way with their own prefixes.
    QTest::newRow("role without a key") << "ru" << "role" << "BOSS" << "roleBOSS";
    QTest::newRow("status") << "en" << "status" << "SHIPPED" << "Shipped";
    QTest::newRow("status without a key") << "uz" << "status" << "LOST" << "statusLOST";
    QTest::newRow("unit") << "ru" << "unit" << "KG" << "кг";
    QTest::newRow("unit pieces") << "en" << "unit" << "DONA" << "pcs";
    QTest::newRow("unit without a key") << "en" << "unit" << "LITR" << "unitLITR";
    // Codes for method match in either case: NAQD and karta both find their texts. The last row
    // shows the difference from the other helpers, since CRYPTO comes back as crypto, in lower
    // case and without a prefix.
    QTest::newRow("method upper case") << "en" << "method" << "NAQD" << "Cash";
    QTest::newRow("method lower case") << "ru" << "method" << "karta" << "Карта";
    QTest::newRow("method mixed") << "uz" << "method" << "MIXED" << "Aralash";
    QTest::newRow("method without a key") << "en" << "method" << "CRYPTO" << "crypto";
}

void TestStrings::codeHelpers()
{
    QFETCH(QString, lang);
    QFETCH(QString, helper);
    QFETCH(QString, code);
    QFETCH(QString, expected);

    const S s(lang);
    QString actual;
    // A name that matches none of the three comparisons runs method, so a further helper needs its
    // own branch here before rows can use it.
    if (helper == QLatin1String("role"))
        actual = s.role(code);
    else if (helper == QLatin1String("status"))
        actual = s.status(code);
    else if (helper == QLatin1String("unit"))
        actual = s.unit(code);
    else
        actual = s.method(code);
    QCOMPARE(actual, expected);
}

// Months count from 1. Numbers outside 1 to 12, here 0, 13 and -1, give an empty text in place of
// an error, and a language without its own list gets the Uzbek names.
void TestStrings::month_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<int>("month");
    QTest::addColumn<bool>("shortName");
    QTest::addColumn<QString>("expected");

    QTest::newRow("ru 5 short") << "ru" << 5 << true << "Май";
    QTest::newRow("en 5 short") << "en" << 5 << true << "May";
    QTest::newRow("uz 5 short") << "uz" << 5 << true << "May";
    // Short names cannot be made by cutting the long ones: Iyul cut to three letters would be Iyu,
    // while the expected short form is Iyl.
    QTest::newRow("uz 7 short") << "uz" << 7 << true << "Iyl";
    QTest::newRow("uz 6 short") << "uz" << 6 << true << "Iyn";
    QTest::newRow("ru 1 short") << "ru" << 1 << true << "Янв";
    QTest::newRow("en 9 short") << "en" << 9 << true << "Sep";
    QTest::newRow("ru 1") << "ru" << 1 << false << "Январь";
    QTest::newRow("en 12") << "en" << 12 << false << "December";
    QTest::newRow("uz 9") << "uz" << 9 << false << "Sentabr";
    QTest::newRow("code without a list") << "de" << 7 << false << "Iyul";
    QTest::newRow("code without a list, short") << "de" << 7 << true << "Iyl";
    QTest::newRow("zero") << "uz" << 0 << false << "";
    QTest::newRow("thirteen") << "en" << 13 << true << "";
    QTest::newRow("negative") << "ru" << -1 << false << "";
}

void TestStrings::month()
{
    QFETCH(QString, lang);
    QFETCH(int, month);
    QFETCH(bool, shortName);
    QFETCH(QString, expected);
    QCOMPARE(S(lang).month(month, shortName), expected);
}

// The list starts on Monday, and callers depend on that position: lookupFromQml reads index 0 as
// Monday. QCOMPARE on string lists checks both the length and the order.
void TestStrings::weekdays_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("uz") << "uz" << QStringList{"Dush", "Sesh", "Chor", "Pay", "Jum", "Shan", "Yak"};
    QTest::newRow("ru") << "ru" << QStringList{"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};
    QTest::newRow("en") << "en" << QStringList{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    QTest::newRow("code without a table") << "kk" << QStringList{"Dush", "Sesh", "Chor", "Pay", "Jum", "Shan", "Yak"};
}

void TestStrings::weekdays()
{
    QFETCH(QString, lang);
    QFETCH(QStringList, expected);
    QCOMPARE(S(lang).weekdays(), expected);
}

void TestStrings::everyKeyHasAllTexts()
{
    const QStringList &keys = S::allKeys();
    // The total is fixed on purpose as a number, so adding or removing a key fails until it is
    // updated here. The same goes for the 31 Uzbek overrides below.
    QCOMPARE(keys.size(), 573);
    // A key listed twice shrinks the set but not the list, so the two sizes differ.
    QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()).size(), keys.size());
    QCOMPARE(StringTable::overrides().value("uz").size(), 31);

    // Both layers are held to the same rule: three languages, with the same keys in each. The
    // Uzbek keys serve as the yardstick, since Uzbek is where a lookup ends when the asked
    // language has no text.
    for (const auto *layer : {&StringTable::base(), &StringTable::overrides()}) {
        QCOMPARE(layer->keys().size(), 3);
        const auto uzKeys = layer->value("uz").keys();
        const QSet<QString> expectedKeys(uzKeys.cbegin(), uzKeys.cend());
        for (const QString &lang : StringTable::languages()) {
            QVERIFY2(layer->contains(lang), qPrintable(lang));
            // The const reference keeps the texts alive for the loop below even if the const
            // operator[] hands back a temporary.
            const auto &texts = (*layer)[lang];
            const auto langKeys = texts.keys();
            QCOMPARE(QSet<QString>(langKeys.cbegin(), langKeys.cend()), expectedKeys);
            // A text of blanks alone counts as missing. A text that merely starts with a blank,
            // such as offlineSuffix, passes.
            for (auto it = texts.cbegin(); it != texts.cend(); ++it)
                QVERIFY2(!it.value().trimmed().isEmpty(), qPrintable(lang + ": " + it.key()));
        }
    }
    // Ties the key list to the lookup: a key that is listed but that S::has does not know fails
    // here with its name.
    for (const QString &key : keys)
        QVERIFY2(S::has(key), qPrintable(key));
    QVERIFY(!S::has(QStringLiteral("noSuchKey")));
}

// Guards against untranslated copies: Russian is Cyrillic, Uzbek and English are not, and Uzbek
// differs from English except where both rightly use the same word.
void TestStrings::textsAreWrittenInTheirLanguage()
{
    // This exception works in both directions because of the != below: a listed key must have no
    // Cyrillic in Russian, and an unlisted one must have some. An entry that is no longer true
    // therefore fails. The Uzbek and English list is looser, as a listed key may also have two
    // different texts.
    const QSet<QString> latinInRussian{"click"};
    const QSet<QString> sameInUzbekAndEnglish{
        "click", "ok", "currencyWord", "terminal", "roleAGENT", "login", "serverUrl",
        "unitKG", "printer"};

    // Texts are read through S, so an override hides the base text of the same key and only the
    // text a user would see is judged.
    for (const QString &key : S::allKeys()) {
        const QString uz = S("uz").t(key);
        const QString ru = S("ru").t(key);
        const QString en = S("en").t(key);
        QVERIFY2(hasCyrillic(ru) != latinInRussian.contains(key), qPrintable("ru: " + key + " = " + ru));
        QVERIFY2(!hasCyrillic(uz), qPrintable("uz: " + key));
        QVERIFY2(!hasCyrillic(en), qPrintable("en: " + key));
        // Uzbek is written with the plain apostrophe, as in "so'm".
        QVERIFY2(!uz.contains(QChar(0x2019)) && !uz.contains(QChar(0x02BB)) && !uz.contains(QChar(0x02BC)),
                 qPrintable("uz apostrophe: " + key));
        if (!sameInUzbekAndEnglish.contains(key))
            QVERIFY2(uz != en, qPrintable("uz equals en: " + key + " = " + uz));
    }
}

void TestStrings::placeholdersMatchAcrossLanguages()
{
    // A key that is not listed gets an empty set from value(), so its texts must hold no
    // placeholder at all. A new text with placeholders needs an entry here, and its three
    // translations must then use exactly those names.
    const QHash<QString, QSet<QString>> expected{
        {"updateAvailable", {"v"}},
        {"updateRequiredText", {"current", "min", "latest"}},
        {"receiptSaved", {"n"}},
        {"offlineBanner", {"time"}},
        {"catalogueLoading", {"done", "total"}},
        {"signInToSend", {"n"}},
        {"offlineOtherCompany", {"company"}},
    };
    // Walks the layers directly and not through S, so base texts that an override hides are
    // checked as well.
    for (const auto *layer : {&StringTable::base(), &StringTable::overrides()}) {
        for (const QString &lang : StringTable::languages()) {
            const auto &texts = (*layer)[lang];
            for (auto it = texts.cbegin(); it != texts.cend(); ++it)
                QVERIFY2(placeholderNames(it.value()) == expected.value(it.key()),
                         qPrintable(lang + ": " + it.key() + " = " + it.value()));
        }
    }
}

void TestStrings::translatorFollowsLanguage()
{
    StringTranslator translator;
    // installTranslator reports failure for a translator whose isEmpty returns true. This one
    // takes its texts from the tables and loads no file, so it has to say that it is not empty.
    QVERIFY(!translator.isEmpty());
    QVERIFY(QCoreApplication::installTranslator(&translator));

    QCOMPARE(translator.lang(), QStringLiteral("uz"));
    QCOMPARE(qtTrId("navKassa"), QStringLiteral("Kassa"));
    // The translator stays installed while its language changes, so the next qtTrId call must
    // already see the new language.
    translator.setLang(QStringLiteral("ru"));
    QCOMPARE(qtTrId("navKassa"), QStringLiteral("Касса"));
    translator.setLang(QStringLiteral("en"));
    QCOMPARE(qtTrId("navKassa"), QStringLiteral("POS"));
    QCOMPARE(qtTrId("cancel"), QStringLiteral("Cancel"));
    translator.setLang(QStringLiteral("de"));
    QCOMPARE(qtTrId("navKassa"), QStringLiteral("Kassa"));
    // Unknown ids are not answered, so Qt shows the id.
    QCOMPARE(qtTrId("noSuchKey"), QStringLiteral("noSuchKey"));

    // The translator lives on the stack and has to leave the application before it is destroyed.
    // The bare id that comes back afterwards also proves that the earlier answers came from this
    // translator.
    QVERIFY(QCoreApplication::removeTranslator(&translator));
    QCOMPARE(qtTrId("navKassa"), QStringLiteral("navKassa"));
}

// Calls translate directly, without installing. A null or empty context marks a lookup by id,
// which is how qtTrId asks. The checks use isNull because Qt moves on to the next translator on a
// null result, while an empty but non-null one would count as an answer.
void TestStrings::translatorLeavesOthersAlone()
{
    StringTranslator translator;
    translator.setLang(QStringLiteral("en"));
    QVERIFY(translator.translate(nullptr, "navKassa").compare(QLatin1String("POS")) == 0);
    QVERIFY(translator.translate("", "navKassa").compare(QLatin1String("POS")) == 0);
    // Texts of components come with a context and, but for Qt's button words, are left to Qt's own translations.
    QVERIFY(translator.translate("QPlatformTheme", "cancel").isNull());
    QVERIFY(translator.translate(nullptr, nullptr).isNull());
    QVERIFY(translator.translate(nullptr, "noSuchKey").isNull());
}

// The toolkit's standard buttons (Quick dialogs, message boxes) ask the platform theme, which asks the
// installed translators with its own context and mnemonic marks.
void TestStrings::translatorAnswersQtButtons_data()
{
    QTest::addColumn<QByteArray>("context");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("expected");
    // The expected word does not depend on the mnemonic mark: "&Cancel" and "N&o to All" are
    // recognised although the & stands in different places.
    QTest::newRow("cancel ru") << QByteArray("QPlatformTheme") << QByteArray("Cancel") << "ru" << "Отмена";
    QTest::newRow("gnome cancel uz") << QByteArray("QGnomeTheme") << QByteArray("&Cancel") << "uz" << "Bekor";
    QTest::newRow("yes uz") << QByteArray("QPlatformTheme") << QByteArray("&Yes") << "uz" << "Ha";
    QTest::newRow("no to all ru") << QByteArray("QPlatformTheme") << QByteArray("N&o to All") << "ru" << "Нет для всех";
    // The expected ОК is spelled in Cyrillic letters, although it looks the same as the Latin
    // source.
    QTest::newRow("ok ru") << QByteArray("QPlatformTheme") << QByteArray("OK") << "ru" << "ОК";
    QTest::newRow("gnome unsaved en") << QByteArray("QGnomeTheme") << QByteArray("Close without Saving") << "en"
                                      << "Close without Saving";
    // A null expected text means that the translator must not answer, either because the context
    // is not a platform theme or because the text is not one of the button words.
    QTest::newRow("other context") << QByteArray("QMessageBox") << QByteArray("Cancel") << "ru" << QString();
    QTest::newRow("other text") << QByteArray("QPlatformTheme") << QByteArray("Show Details...") << "ru" << QString();
}

void TestStrings::translatorAnswersQtButtons()
{
    QFETCH(QByteArray, context);
    QFETCH(QByteArray, source);
    QFETCH(QString, lang);
    QFETCH(QString, expected);
    StringTranslator translator;
    translator.setLang(lang);
    QVERIFY(QCoreApplication::installTranslator(&translator));
    const QString text = QCoreApplication::translate(context.constData(), source.constData());
    // Removed before the comparison, because QCOMPARE leaves the function when it fails. When no
    // translator answers, Qt returns the source text, which is what a null expected text is
    // compared with.
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(text, expected.isNull() ? QString::fromUtf8(source) : expected);
}

// What screens do: bind texts with qsTrId and retranslate the engine after a language change.
void TestStrings::qmlFollowsLanguage()
{
    StringTranslator translator;
    translator.setLang(QStringLiteral("ru"));
    QVERIFY(QCoreApplication::installTranslator(&translator));

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml
        QtObject {
            property string kassa: qsTrId("navKassa")
            property string missing: qsTrId("noSuchKey")
        })",
                      QUrl());
    // Declared after the engine, so the object is destroyed first. create() returns null when the
    // QML does not compile, and errorString then says why.
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    QCOMPARE(root->property("kassa").toString(), QStringLiteral("Касса"));
    QCOMPARE(root->property("missing").toString(), QStringLiteral("noSuchKey"));

    translator.setLang(QStringLiteral("en"));
    // Makes the engine evaluate its translated bindings again, so the same object turns from Касса
    // to POS without being created anew.
    engine.retranslate();
    QCOMPARE(root->property("kassa").toString(), QStringLiteral("POS"));

    QVERIFY(QCoreApplication::removeTranslator(&translator));
}

void TestStrings::lookupFromQml()
{
    QQmlEngine engine;
    // S is handed over as a value inside a QVariant, and it has to be set before create(), when
    // the bindings are first evaluated.
    engine.rootContext()->setContextProperty(QStringLiteral("s"), QVariant::fromValue(S(QStringLiteral("ru"))));
    QQmlComponent component(&engine);
    // A binding that throws at run time leaves its property empty and does not make create() fail,
    // so the comparisons below are what catches a method that QML cannot call. The object {v:
    // "2.0"} is the QML side of the map in placeholdersFromQml.
    component.setData(R"(
        import QtQml
        import Zarivo.Core
        QtObject {
            property string lang: s.lang
            property string plain: s.t("navKassa")
            property string filled: s.t("updateAvailable", {v: "2.0"})
            property string role: s.role("OWNER")
            property string method: s.method("NAQD")
            property string month: s.month(1, true)
            property string monday: s.weekdays()[0]
        })",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    QCOMPARE(root->property("lang").toString(), QStringLiteral("ru"));
    QCOMPARE(root->property("plain").toString(), QStringLiteral("Касса"));
    QCOMPARE(root->property("filled").toString(), QStringLiteral("Доступна новая версия 2.0"));
    QCOMPARE(root->property("role").toString(), QStringLiteral("Владелец"));
    QCOMPARE(root->property("method").toString(), QStringLiteral("Наличные"));
    QCOMPARE(root->property("month").toString(), QStringLiteral("Янв"));
    QCOMPARE(root->property("monday").toString(), QStringLiteral("Пн"));
}

void TestStrings::literalKeyScanner_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("qml") << R"(text: qsTrId("navKassa"); title: qsTrId( "save" ))" << QStringList{"navKassa", "save"};
    QTest::newRow("qtTrId") << R"(label->setText(qtTrId("close"));)" << QStringList{"close"};
    QTest::newRow("plain literal") << R"(s.t("cancel"))" << QStringList{"cancel"};
    QTest::newRow("with values") << R"(s_.t(u"updateAvailable"_s, {{u"v"_s, v}}))" << QStringList{"updateAvailable"};
    QTest::newRow("QStringLiteral") << R"(ctx.s.t(QStringLiteral("error")))" << QStringList{"error"};
    // After the closing bracket of QStringLiteral comes a plus sign, so the literal is just a part
    // of the key. Such keys are left out of everyLookedUpKeyExists as well.
    QTest::newRow("built key is skipped") << R"(t(QStringLiteral("role") + code))" << QStringList{};
    QTest::newRow("other functions") << R"(at("x"); fmt("y"); set("z", 1);)" << QStringList{};
}

void TestStrings::literalKeyScanner()
{
    QFETCH(QString, source);
    QFETCH(QStringList, expected);
    QCOMPARE(literalKeys(source), expected);
}

void TestStrings::everyLookedUpKeyExists()
{
    // ZARIVO_SOURCE_DIR has to be a string literal set by the build, as it is joined to "/src" at
    // compile time. The source tree must be present when the test runs.
    const QString root = QStringLiteral(ZARIVO_SOURCE_DIR "/src");
    QDirIterator files(root, {"*.qml", "*.cpp", "*.h", "*.js"}, QDir::Files, QDirIterator::Subdirectories);
    // Unknown keys are gathered over all files and reported together with their paths, so one run
    // shows the whole list. The scan reads plain text, so a lookup inside a comment counts too.
    QStringList unknown;
    int lookups = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QString source = QString::fromUtf8(file.readAll());
        for (const QString &key : literalKeys(source)) {
            ++lookups;
            if (!S::has(key))
                unknown.append(QDir(root).relativeFilePath(path) + ": " + key);
        }
    }
    // The count is logged and not compared; 0 would mean that no literal lookup matched under the
    // root folder.
    qDebug("%d literal lookups checked", lookups);
    QVERIFY2(unknown.isEmpty(), qPrintable("unknown keys:\n" + unknown.join('\n')));
}

// Creates a QCoreApplication without a GUI. That is enough for installing translators and for QML
// made of plain QtObject items.
QTEST_GUILESS_MAIN(TestStrings)
#include "tst_strings.moc"
