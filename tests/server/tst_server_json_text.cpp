// The pull feed is written as text without building objects: it must read back exactly as the
// JSON library's own output of the same values.

#include "http/JsonText.h"
#include "domain/Values.h"

#include <QTest>

using zs::Json;
using zs::JsonText;

// Each test fills a new JsonText writer and holds its text against the dump() of the same value.
// Comparing bytes, rather than parsed values, also pins down escapes, number format and
// separators.
class TstServerJsonText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void textsReadBackUnchanged_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("plain") << QByteArray("Non 500 g");
        QTest::newRow("quotes and backslash") << QByteArray(R"(say "hi" \ bye)");
        QTest::newRow("controls") << QByteArray("a\nb\tc\rd\x01\x1f\b\f");
        QTest::newRow("uzbek and russian") << QByteArray("O\xCA\xBBzbekcha \xD0\xA0\xD1\x83\xD1\x81");
        QTest::newRow("four bytes") << QByteArray("\xF0\x9F\x8D\x9E bread");
        QTest::newRow("empty") << QByteArray();
    }

    void textsReadBackUnchanged()
    {
        QFETCH(QByteArray, text);
        JsonText out;
        out.string(text.toStdString());
        QCOMPARE(QByteArray::fromStdString(out.text()), QByteArray::fromStdString(Json(text.toStdString()).dump()));
    }

    // Broken UTF-8 (a file edited by hand) still gives valid JSON, as the answers built as objects do.
    void brokenUtf8IsReplaced_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("lone continuation") << QByteArray("a\x80z");
        QTest::newRow("cut sequence") << QByteArray("a\xD0");
        // C0 AF would decode to a plain slash, but UTF-8 forbids writing a character in more bytes
        // than it needs.
        QTest::newRow("overlong") << QByteArray("\xC0\xAF");
        // ED A0 80 encodes U+D800, half of a UTF-16 pair, which is not a character on its own.
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80");
    }

    void brokenUtf8IsReplaced()
    {
        QFETCH(QByteArray, text);
        JsonText out;
        out.string(text.toStdString());
        // This test parses the output because dump() with default settings throws on broken UTF-8,
        // so there is no library text to compare with.
        const Json back = Json::parse(out.text());
        QVERIFY(back.is_string());
        // EF BF BD is U+FFFD, the replacement character. Only its presence is checked, not how
        // many are written for a broken sequence.
        QVERIFY(back.get<std::string>().find("\xEF\xBF\xBD") != std::string::npos);
    }

    void numbersMatchTheLibrary_data()
    {
        QTest::addColumn<double>("value");
        for (double v : {0.0, 1.0, -1.0, 0.5, 1000.0, 12.34, 0.1 + 0.2, 99999999999.99, 1e13, 2.675, -0.01, 123.456})
            QTest::newRow(std::to_string(v).c_str()) << zs::round2(v);
        QTest::newRow("quantity") << zs::round3(1.0 / 3.0);
    }

    void numbersMatchTheLibrary()
    {
        QFETCH(double, value);
        JsonText out;
        out.number(value);
        // A whole double keeps its fraction in the library's output, so 1.0 must be written as 1.0
        // and not as 1.
        QCOMPARE(QByteArray::fromStdString(out.text()), QByteArray::fromStdString(Json(value).dump()));
    }

    void structureAndSeparators()
    {
        JsonText out;
        out.beginObject();
        out.key("list").beginArray();
        out.beginObject().key("id").integer(1).key("on").boolean(true).key("none").null().endObject();
        out.beginObject().key("id").integer(-2).endObject();
        out.endArray();
        out.key("empty").beginArray().endArray();
        // The raw text goes in as it stands, yet it must count as a value: the next key still
        // needs a comma before it.
        out.key("raw").raw(R"({"a":[1,2]})");
        out.key("last").string("x");
        out.endObject();
        const Json expected = Json::parse(R"({"list":[{"id":1,"on":true,"none":null},{"id":-2}],"empty":[],)"
                                          R"("raw":{"a":[1,2]},"last":"x"})");
        // The keys list, empty, raw, last are not in alphabetical order, so the comparison holds
        // only while both sides keep the order of insertion.
        QCOMPARE(QByteArray::fromStdString(out.text()), QByteArray::fromStdString(expected.dump()));
    }
};

QTEST_GUILESS_MAIN(TstServerJsonText)
#include "tst_server_json_text.moc"
