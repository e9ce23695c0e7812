/*
 * Pins the output of the shared interface helpers, mostly by table: a slot ending in _data fills
 * rows, and Qt Test runs the slot of the same name without the suffix once for each row. Pure
 * helpers are called with literals, while the toast cases watch state over time and the saving
 * cases look at real files in the temporary folder. RecordingShareSheet and FileOpener take the
 * place of the two ways a saved file can leave the program, so a test can tell which one was used.
 * The saving cases delete what they wrote as their last step.
 */
#include "core/api/ApiException.h"
#include "core/platform/ShareSheet.h"
#include "shared/ui/DataImage.h"
#include "shared/ui/ErrorText.h"
#include "shared/ui/ReceiptFromServer.h"
#include "shared/ui/SaveAndOpen.h"
#include "shared/ui/Toaster.h"
#include "shared/ui/UiRules.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <stdexcept>

using Json = nlohmann::ordered_json;

namespace {

// Answers true to each call, so the caller sees a successful share, and keeps the paths in call
// order. An empty list therefore proves that the share sheet was not used.
struct RecordingShareSheet : ShareSheet {
    QStringList shared;
    bool share(const QString &filePath) override
    {
        shared << filePath;
        return true;
    }
};

// Stands in for the desktop's default application.
class FileOpener : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    // Called by name through Qt's meta-object system, so it has to remain a slot that takes a
    // single QUrl.
    void open(const QUrl &url) { opened << url; }
};

// Encodes a real picture in memory, so the decoding tests need no file on disk and know the size
// to expect.
QString pngDataUrl(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels; without the fill the encoded bytes could differ from
    // run to run.
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

} // namespace

// The kit's rules: error texts, the receipt map, toasts, pills, avatars, tables, data pictures
// and saving downloads.
class TstKitRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Sends settings and data locations to test folders, away from the user's own. The temporary
    // folder is not moved by this, which is why the saving cases clean up after themselves.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The rows fix which source of text wins. A network failure and a 401 give a translated text
    // although a message is present, other failures give their own message, and an empty message
    // falls back to the general error word: status 500 without words in Russian gives "Ошибка".
    void describesErrors_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("kind"); // 0 ApiException, 1 runtime_error, 2 plain std::exception
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("network");
        QTest::addColumn<QString>("expected");
        QTest::addRow("network uz") << "uz" << 0 << ApiException::networkMarker << 0 << true << "Oflayn";
        QTest::addRow("network ru") << "ru" << 0 << ApiException::networkMarker << 0 << true << "Нет связи";
        QTest::addRow("401 en") << "en" << 0 << "Invalid token." << 401 << false << "Session expired — sign in again";
        QTest::addRow("401 uz") << "uz" << 0 << "x" << 401 << false << "Sessiya tugadi — qayta kiring";
        QTest::addRow("server message") << "en" << 0 << "Not enough stock" << 400 << false << "Not enough stock";
        // Unlike 401, a 403 keeps the server's words, so the user is not told to sign in again.
        QTest::addRow("403 is a message") << "ru" << 0 << "Forbidden" << 403 << false << "Forbidden";
        QTest::addRow("server without words") << "ru" << 0 << "" << 500 << false << "Ошибка";
        QTest::addRow("other failure") << "en" << 1 << "disk full" << 0 << false << "disk full";
        QTest::addRow("other failure without text") << "en" << 1 << "" << 0 << false << "Error";
        // The message column is unused for kind 2. The expected text is what() of a bare
        // std::exception, whose wording the standard leaves to the library implementation.
        QTest::addRow("bare std::exception") << "uz" << 2 << "" << 0 << false << "std::exception";
    }

    void describesErrors()
    {
        QFETCH(QString, lang);
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(int, status);
        QFETCH(bool, network);
        QFETCH(QString, expected);
        const S s(lang);
        // An exception_ptr keeps the dynamic type of what it holds, so one variable can carry all
        // three kinds and an ApiException can still be recognised later.
        std::exception_ptr failure;
        if (kind == 0)
            failure = std::make_exception_ptr(ApiException(message, status, network));
        else if (kind == 1)
            failure = std::make_exception_ptr(std::runtime_error(message.toStdString()));
        else
            failure = std::make_exception_ptr(std::exception());
        QCOMPARE(describeError(failure, s), expected);
        // Throwing the failure again is the way to get a reference out of the pointer. The
        // overload taking const std::exception & must still see the ApiException behind the base
        // class and give the same text as the pointer overload.
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            QCOMPARE(describeError(e, s), expected);
        }
    }

    // Neither an empty pointer nor a thrown int has a what() to read, so both end in the general
    // error word of the chosen language.
    void describesNothingAndForeignThrows()
    {
        QCOMPARE(describeError(std::exception_ptr(), S(QStringLiteral("en"))), QStringLiteral("Error"));
        QCOMPARE(describeError(std::make_exception_ptr(42), S(QStringLiteral("uz"))), QStringLiteral("Xato"));
        // The marker stands in the message of a network failure but is not meant for display, so
        // the described text must differ from it.
        QVERIFY(describeError(ApiException::networkFailure(), S()) != ApiException::networkMarker);
    }

    // Follows a full receipt through the renaming: sold_at becomes at, name_snapshot becomes name,
    // unit_price becomes price, and id, store and product are dropped. Amounts stay the strings
    // the server sent. The second line has no discount and gets the number 0.
    void receiptFromAServerReceipt()
    {
        const Json server = Json::parse(R"({
            "id": 7, "number": "R-00012", "sold_at": "2024-05-01T10:15:00Z", "customer_name": "Aziz",
            "cashier_name": "Kassir 1", "discount": "1500.00", "discount_note": "VIP", "total": "98500.00",
            "store": 1,
            "lines": [
                {"name_snapshot": "Non", "qty": "2.0", "unit_price": "4000.00", "discount": "500.00", "product": 3},
                {"name_snapshot": "Sut", "qty": "1.5", "unit_price": "12000.00"}
            ],
            "payments": [{"method": "NAQD", "amount": "50000.00"}, {"method": "KARTA", "amount": "48500.00"}]
        })");
        const Json expected = Json::parse(R"({
            "number": "R-00012", "at": "2024-05-01T10:15:00Z", "customer": "Aziz", "cashier": "Kassir 1",
            "lines": [
                {"name": "Non", "qty": "2.0", "price": "4000.00", "discount": "500.00"},
                {"name": "Sut", "qty": "1.5", "price": "12000.00", "discount": 0}
            ],
            "payments": [{"method": "NAQD", "amount": "50000.00"}, {"method": "KARTA", "amount": "48500.00"}],
            "discount": "1500.00", "discount_note": "VIP", "total": "98500.00"
        })");
        const Json map = receiptFromServer(server);
        // An ordered_json keeps its keys in insertion order, so comparing the dumps also checks
        // the order of the fields. Moving a field in receiptFromServer fails here even if the
        // values are right.
        QCOMPARE(QString::fromStdString(map.dump()), QString::fromStdString(expected.dump()));
    }

    // A null member counts as a missing one. The defaults differ by field: number, at, cashier and
    // total become null, customer and discount_note become empty text, discount becomes 0, and
    // lines and payments become empty lists.
    void receiptDefaults_data()
    {
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<QByteArray>("expected");
        QTest::addRow("missing members")
            << QByteArray(R"({"number": 5, "total": 100})")
            << QByteArray(R"({"number":5,"at":null,"customer":"","cashier":null,"lines":[],"payments":[],"discount":0,"discount_note":"","total":100})");
        QTest::addRow("null members")
            << QByteArray(R"({"number":5,"customer_name":null,"lines":null,"payments":null,"discount":null,"discount_note":null,"total":1})")
            << QByteArray(R"({"number":5,"at":null,"customer":"","cashier":null,"lines":[],"payments":[],"discount":0,"discount_note":"","total":1})");
        // Of the two elements the bare 3 disappears, while the object stays and its null discount
        // turns into 0.
        QTest::addRow("lines that are not objects are left out")
            << QByteArray(R"({"lines":[3,{"name_snapshot":"A","qty":1,"unit_price":2,"discount":null}]})")
            << QByteArray(R"({"number":null,"at":null,"customer":"","cashier":null,"lines":[{"name":"A","qty":1,"price":2,"discount":0}],"payments":[],"discount":0,"discount_note":"","total":null})");
        // Input of the wrong shape still gives the full set of keys, so a reader of the map needs
        // no check for missing ones.
        QTest::addRow("not an object")
            << QByteArray(R"([1,2])")
            << QByteArray(R"({"number":null,"at":null,"customer":"","cashier":null,"lines":[],"payments":[],"discount":0,"discount_note":"","total":null})");
    }

    void receiptDefaults()
    {
        QFETCH(QByteArray, server);
        QFETCH(QByteArray, expected);
        // The comparison is on text, so a default of 0 would not match "0" or 0.0.
        QCOMPARE(QByteArray::fromStdString(receiptFromServer(Json::parse(server.toStdString())).dump()), expected);
    }

    // An unknown or empty type is shown as ok instead of being refused, and err is the one kind
    // that stays for 5 seconds.
    void toastKinds_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<int>("ms");
        QTest::addRow("ok") << "ok" << "ok" << "check_circle" << 3000;
        QTest::addRow("warn") << "warn" << "warn" << "warning_amber" << 3000;
        QTest::addRow("err") << "err" << "err" << "error_outline" << 5000;
        QTest::addRow("info") << "info" << "info" << "info_outline" << 3000;
        QTest::addRow("other text") << "success" << "ok" << "check_circle" << 3000;
        QTest::addRow("empty") << "" << "ok" << "check_circle" << 3000;
    }

    void toastKinds()
    {
        QFETCH(QString, type);
        QFETCH(QString, kind);
        QFETCH(QString, icon);
        QFETCH(int, ms);
        Toaster toaster;
        toaster.show(QStringLiteral("Saqlandi"), type);
        QVERIFY(toaster.shown());
        QCOMPARE(toaster.kind(), kind);
        QCOMPARE(toaster.icon(), icon);
        // Some time has passed since show(), so a window is checked instead of an exact value: for
        // err, more than 4500 and at most 5000 ms.
        QVERIFY(toaster.remainingMs() > ms - 500 && toaster.remainingMs() <= ms);
    }

    void secondToastReplacesTheFirstAtOnce()
    {
        Toaster toaster;
        // Connected before the first show(), so that the count below covers both toasts.
        QSignalSpy changed(&toaster, &Toaster::changed);
        toaster.show(QStringLiteral("Xato"), QStringLiteral("err"));
        const int first = toaster.serial();
        // Lets the first toast use up some of its time. If the second one inherited the timer,
        // about 4800 ms would remain, which the upper limit of 3500 below would catch.
        QTest::qWait(200);
        // The type is left out here, and the default has to be ok, not the err of the toast
        // before.
        toaster.show(QStringLiteral("Saqlandi"));
        QCOMPARE(toaster.message(), QStringLiteral("Saqlandi"));
        QCOMPARE(toaster.kind(), QStringLiteral("ok"));
        // The serial grows by one with each show(), which lets an observer tell a new toast from
        // the old one even if the text were the same.
        QCOMPARE(toaster.serial(), first + 1);
        QCOMPARE(changed.size(), 2);
        // The new toast runs its own 3 seconds, not what was left of the error's 5.
        QVERIFY(toaster.remainingMs() > 2500 && toaster.remainingMs() < 3500);
        // Four seconds are enough for a 3-second toast but too short for what the error had left,
        // so a timer that was not restarted fails here as well.
        QTRY_VERIFY_WITH_TIMEOUT(!toaster.shown(), 4000);
    }

    // Two sets of words lead to the same tones, so easy and good both give ok, and hard and bad
    // both give err. A kind outside the table comes out as muted, not as an error.
    void pillTones_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("tone");
        for (const char *k : {"easy", "good"})
            QTest::addRow("%s", k) << k << "ok";
        for (const char *k : {"medium", "warn"})
            QTest::addRow("%s", k) << k << "warn";
        for (const char *k : {"hard", "bad"})
            QTest::addRow("%s", k) << k << "err";
        for (const char *k : {"blue", "info"})
            QTest::addRow("%s", k) << k << "info";
        QTest::addRow("accent") << "accent" << "accent";
        QTest::addRow("empty") << "" << "muted";
        // Matching is case-sensitive: GOOD is not good and falls to muted.
        QTest::addRow("unknown") << "GOOD" << "muted";
    }

    void pillTones()
    {
        QFETCH(QString, kind);
        QFETCH(QString, tone);
        QCOMPARE(UiRules::pillTone(kind), tone);
    }

    // The letter is the first character that is not blank, in upper case where it has one. A digit
    // is kept as it is, and "?" stands in when nothing but blanks is there.
    void avatarLetters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter");
        QTest::addRow("latin") << "aziz Karimov" << "A";
        // The expected letter is Cyrillic. It looks like the Latin O two rows below but is another
        // character, so the two must not be swapped when editing.
        QTest::addRow("cyrillic") << "ольга" << "О";
        QTest::addRow("leading blanks") << "  bobur" << "B";
        QTest::addRow("uzbek apostrophe name") << "o'g'il" << "O";
        QTest::addRow("empty") << "" << "?";
        QTest::addRow("blank") << " \t\n " << "?";
        QTest::addRow("digit") << "7-do'kon" << "7";
        // The four bytes are one UTF-8 character that takes two UTF-16 units in a QString. Taking
        // just the first QChar would return half a surrogate pair.
        QTest::addRow("outside the basic plane") << QString::fromUtf8("\xF0\x9D\x90\x80x") << QString::fromUtf8("\xF0\x9D\x90\x80");
    }

    void avatarLetters()
    {
        QFETCH(QString, name);
        QFETCH(QString, letter);
        QCOMPARE(UiRules::avatarLetter(name), letter);
    }

    // The slot below asks for a width of 3: the one-value row gains two empty cells, and the long
    // row loses its fourth value.
    void tableRowsAreFitted_data()
    {
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<QStringList>("fitted");
        QTest::addRow("short") << QStringList{"Non"} << QStringList{"Non", "", ""};
        QTest::addRow("empty") << QStringList{} << QStringList{"", "", ""};
        QTest::addRow("exact") << QStringList{"a", "1", "2"} << QStringList{"a", "1", "2"};
        QTest::addRow("long") << QStringList{"a", "1", "2", "3"} << QStringList{"a", "1", "2"};
    }

    void tableRowsAreFitted()
    {
        QFETCH(QStringList, row);
        QFETCH(QStringList, fitted);
        QCOMPARE(UiRules::fitRow(row, 3), fitted);
    }

    // The table is flattened row by row with the header first, so a cell's index is row * 3 +
    // column. Index 4 is row 1, column 1, the value 2, and index 6 begins the row of "Jami".
    void tableCells()
    {
        const QStringList titles{QStringLiteral("Mahsulot"), QStringLiteral("Soni"), QStringLiteral("Summa")};
        // Both shapes of row must be accepted, a QVariantList with a number among the texts and a
        // QStringList. The second row holds one value, so its other two cells have to be filled
        // in.
        const QVariantList rows{QVariant(QVariantList{QStringLiteral("Non"), 2, QStringLiteral("8.000")}),
                                QVariant(QStringList{QStringLiteral("Jami")})};
        const QVariantList cells = UiRules::tableCells(titles, rows, true);
        // One header row and two data rows of three columns make 9 cells.
        QCOMPARE(cells.size(), 9);
        const auto cell = [&](int i) { return cells.at(i).toMap(); };
        QCOMPARE(cell(0).value(QStringLiteral("header")).toBool(), true);
        QCOMPARE(cell(0).value(QStringLiteral("numeric")).toBool(), false);
        QCOMPARE(cell(4).value(QStringLiteral("text")).toString(), QStringLiteral("2"));
        QCOMPARE(cell(4).value(QStringLiteral("numeric")).toBool(), true);
        QCOMPARE(cell(4).value(QStringLiteral("bold")).toBool(), false);
        QCOMPARE(cell(6).value(QStringLiteral("text")).toString(), QStringLiteral("Jami"));
        // A padded cell is present with empty text; without it the cells after it would slide into
        // the wrong columns.
        QCOMPARE(cell(7).value(QStringLiteral("text")).toString(), QString());
        QCOMPARE(cell(8).value(QStringLiteral("bold")).toBool(), true);
        QCOMPARE(cell(8).value(QStringLiteral("last")).toBool(), true);
        // The header counts as row 0, so the second data row is row 2.
        QCOMPARE(cell(8).value(QStringLiteral("row")).toInt(), 2);
        // Without the total flag the last row is plain.
        QCOMPARE(UiRules::tableCells(titles, rows, false).at(8).toMap().value(QStringLiteral("bold")).toBool(), false);
        // With no data rows the three header cells remain, even though the total flag is set.
        QCOMPARE(UiRules::tableCells(titles, {}, true).size(), 3);
    }

    // Two results are kept apart: whether the text yields bytes, and whether those bytes are a
    // picture. The broken picture is the row between them, being valid base64 that no image reader
    // accepts.
    void dataUrls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("bytes");
        QTest::addColumn<bool>("image");
        QTest::addRow("png") << pngDataUrl({8, 4}) << true << true;
        QTest::addRow("comma inside the data part") << QStringLiteral("data:text/plain;base64,YSxi") << true << false;
        QTest::addRow("not base64") << QStringLiteral("data:image/png;base64,%%%") << false << false;
        QTest::addRow("no comma") << QStringLiteral("data:image/png;base64") << false << false;
        // An empty data part counts as no data, so the optional is empty instead of holding an
        // empty array.
        QTest::addRow("nothing after the comma") << QStringLiteral("data:image/png;base64,") << false << false;
        QTest::addRow("web address") << QStringLiteral("https://example.com/a.png") << false << false;
        QTest::addRow("empty") << QString() << false << false;
        QTest::addRow("broken picture") << QStringLiteral("data:image/png;base64,AAAAAAAA") << true << false;
        QTest::addRow("non-latin garbage") << QStringLiteral("data:image/png;base64,Жж==") << false << false;
    }

    void dataUrls()
    {
        QFETCH(QString, text);
        QFETCH(bool, bytes);
        QFETCH(bool, image);
        QCOMPARE(UiRules::dataUrlBytes(text).has_value(), bytes);
        // decode() reports failure through a null image, so the result is negated to match the
        // column.
        QCOMPARE(!DataImage::decode(text).isNull(), image);
    }

    void dataUrlDecodesThePartAfterTheFirstComma()
    {
        QCOMPARE(UiRules::dataUrlBytes(QStringLiteral("data:text/plain;base64,YSxi")).value(), QByteArray("a,b"));
        // Width and height differ, so a mix-up of the two would show.
        QCOMPARE(DataImage::decode(pngDataUrl({8, 4})).size(), QSize(8, 4));
    }

    // What stands before the last separator is cut off and control characters are removed. If
    // nothing usable is left, or just "." or "..", the name becomes fayl.
    void safeFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::addRow("plain") << "hisobot-2024-05.xlsx" << "hisobot-2024-05.xlsx";
        QTest::addRow("unicode") << "Отчёт май.pdf" << "Отчёт май.pdf";
        QTest::addRow("parent folders") << "../../etc/passwd" << "passwd";
        QTest::addRow("absolute") << "/tmp/x/labels.pdf" << "labels.pdf";
        // A backslash must count as a separator on whatever system the test runs, since the name
        // may have been made on another one.
        QTest::addRow("windows separators") << "..\\..\\a.xlsx" << "a.xlsx";
        QTest::addRow("dot dot") << ".." << "fayl";
        QTest::addRow("dot") << "." << "fayl";
        // Nothing follows the separator, so the fallback is used and not the folder's name.
        QTest::addRow("ends with a separator") << "reports/" << "fayl";
        QTest::addRow("empty") << "" << "fayl";
        // The characters are removed without a blank in their place. The \x01 escape ends at the
        // dot; a hex digit straight after it would be read as part of the escape.
        QTest::addRow("control characters") << "a\nb\r\x01.pdf" << "ab.pdf";
    }

    void safeFileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(safeFileName(name), safe);
    }

    void saveStaysInTheTemporaryFolder()
    {
        const QString temp = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
        const QString path = saveToTemp("%PDF-1.4 test", QStringLiteral("../zarivo-kit-test.pdf"));
        // The "../" is dropped, so the file lies directly in the temporary folder and not one
        // level above it.
        QCOMPARE(path, QDir(temp).filePath(QStringLiteral("zarivo-kit-test.pdf")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("%PDF-1.4 test"));
        // A second download of the same name replaces the first.
        file.close();
        // The new content is 2 bytes against 13 before, so reading back exactly "v2" shows that
        // the old file was cut, not just overwritten at its start.
        QCOMPARE(saveToTemp("v2", QStringLiteral("zarivo-kit-test.pdf")), path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("v2"));
        file.remove();
    }

    void saveAndOpenWithTheDefaultApplication()
    {
        FileOpener opener;
        // Sends file URLs to the opener instead of the system. The slot is given as plain text, so
        // renaming it in FileOpener still compiles and shows up only at run time.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
        RecordingShareSheet share;
        Toaster toaster;
        QVERIFY(saveAndOpen("a;b\n1;2\n", QStringLiteral("hisobot.csv"), &share, &toaster, S(QStringLiteral("en"))));
        // Done ahead of the remaining checks, because a failed one returns at once and the
        // registration would outlast the local opener.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(opener.opened.size(), 1);
        const QString path = opener.opened.first().toLocalFile();
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("hisobot.csv"));
        // A file taken by the desktop must not be offered to the share sheet as well.
        QVERIFY(share.shared.isEmpty());
        QCOMPARE(toaster.kind(), QStringLiteral("ok"));
        QCOMPARE(toaster.message(), S(QStringLiteral("en")).t(QStringLiteral("downloaded")));
        QFile::remove(path);
    }

    // ignoreMessage() fails the test if the expected warning never comes, so it also proves that
    // opening through the desktop was attempted. No URL handler is set here, which leaves the
    // attempt to the platform.
    void saveAndOpenFallsBackToTheShareSheet()
    {
        // The offscreen platform opens no documents.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".*openDocument.*")));
        RecordingShareSheet share;
        Toaster toaster;
        QVERIFY(saveAndOpen("x", QStringLiteral("../../labels.pdf"), &share, &toaster, S()));
        QCOMPARE(share.shared.size(), 1);
        // The folder parts of the name are removed on this path too, so the share sheet gets the
        // plain file in the temporary folder.
        QCOMPARE(share.shared.first(),
                 QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation)).filePath(QStringLiteral("labels.pdf")));
        // A successful share counts as a finished download and shows the same text as opening.
        QCOMPARE(toaster.message(), S().t(QStringLiteral("downloaded")));
        QFile::remove(share.shared.first());
    }

    void saveFailureIsAnErrorToast()
    {
        // A folder of that name stands where the file should go.
        const QString temp = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
        // A directory cannot be opened for writing as a file, so the save fails without depending
        // on access rights or free space.
        QDir(temp).mkpath(QStringLiteral("zarivo-kit-blocked"));
        RecordingShareSheet share;
        Toaster toaster;
        QVERIFY(!saveAndOpen("x", QStringLiteral("zarivo-kit-blocked"), &share, &toaster, S()));
        QCOMPARE(toaster.kind(), QStringLiteral("err"));
        QVERIFY(!toaster.message().isEmpty());
        // The wording of the error is left open; it only has to exist and differ from the success
        // text.
        QVERIFY(toaster.message() != S().t(QStringLiteral("downloaded")));
        QVERIFY(share.shared.isEmpty());
        QDir(temp).rmdir(QStringLiteral("zarivo-kit-blocked"));
    }
};

// The Q_OBJECT classes are defined in a source file, so the output of moc is included after them;
// without it their meta-objects would be missing at link time.
QTEST_MAIN(TstKitRules)
#include "tst_kit_rules.moc"
