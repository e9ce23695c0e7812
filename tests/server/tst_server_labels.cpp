// Price labels come back as a PDF whose bars scan: every page is rendered as a scanner-sized picture and
// every label's barcode is read back from it.

#include "docs/LabelPdf.h"
#include "ServerFixture.h"

#include <ZXing/ReadBarcode.h>
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <QtTest>

#include <memory>

namespace {

// Used both to render the pages and to turn millimetres into pixels in readCell, so the two always
// agree. At 300 dpi a millimetre is about 11.8 pixels.
constexpr double kDpi = 300;

// One picture per page, in page order, and the text of all pages joined with a newline after each.
struct Rendered {
    std::vector<poppler::image> pages;
    std::string text;
};

// Draws every page of a PDF held in memory and collects its text. Data that does not load gives a
// result with no pages, so callers have to check the page count before they index into it.
Rendered render(const std::string &pdf)
{
    Rendered out;
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(pdf.data(), static_cast<int>(pdf.size())));
    if (!doc)
        return out;
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    for (int i = 0; i < doc->pages(); ++i) {
        std::unique_ptr<poppler::page> page(doc->create_page(i));
        out.pages.push_back(renderer.render_page(page.get(), kDpi, kDpi));
        // to_utf8() gives a byte array without a closing zero, so the string is built from its two
        // ends.
        const auto utf8 = page->text().to_utf8();
        out.text += std::string(utf8.begin(), utf8.end()) + "\n";
    }
    return out;
}

// The code read from one label cell of a page; "" when none is found.
std::string readCell(const poppler::image &img, const zs::LabelSheet &sheet, int slot)
{
    // Sheet measures are in millimetres, and an inch has 25.4 of them.
    const double px = kDpi / 25.4;
    // Slots count from 0 along each row: the remainder is the column and the quotient the row.
    // With 4 columns, slot 6 is column 2 of row 1, both counted from 0.
    const int x = static_cast<int>((sheet.left + (slot % sheet.columns) * sheet.pitchX) * px);
    const int y = static_cast<int>((sheet.top + (slot / sheet.columns) * sheet.pitchY) * px);
    // The view borrows the picture's pixels without copying them, so img must outlive it. The row
    // length in bytes is passed because rows may be padded.
    const ZXing::ImageView view(reinterpret_cast<const uint8_t *>(img.const_data()), img.width(), img.height(),
                                ZXing::ImageFormat::BGRX, img.bytes_per_row());
    // Cropping to one cell keeps a neighbour's bars from being read in its place, which would hide
    // a label that is missing or printed in the wrong slot.
    const auto cell = view.cropped(x, y, static_cast<int>(sheet.cellWidth * px), static_cast<int>(sheet.cellHeight * px));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::LinearCodes);
    hints.setTryHarder(true);
    const auto result = ZXing::ReadBarcode(cell, hints);
    // The blank cell check in everyLabelScans relies on the empty string returned here.
    return result.isValid() ? result.text() : std::string();
}

} // namespace

// All tests share one server, started in initTestCase, and the products made there. Labels are
// expected in the order of products_, so that order must match the order of the ids sent.
class TstServerLabels : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyLabelScans_data();
    void everyLabelScans();
    void namesAndPricesAsText();
    void requestsRefused_data();
    void requestsRefused();
    void twoHundredAtMost();
    void formats_data();
    void formats();

private:
    std::string tok(const char *user) { return server_.token(user); }
    ServerFixture server_;
    std::vector<std::pair<int64_t, std::string>> products_;
};

// Makes products that cover several bar formats: two valid EAN-13 codes, an EAN-8 and a five-digit
// code that goes out as CODE128. The names mix Cyrillic, Uzbek letters and a plain apostrophe.
void TstServerLabels::initTestCase()
{
    std::string error;
    QVERIFY2(server_.start(error), error.c_str());
    const std::vector<std::pair<std::string, std::string>> made = {
        {"Пшеничная мука высшего сорта 2 кг", "4780000000045"},
        {"Oʻzbekiston choyi koʻk 100 g", "4780000000052"},
        {"Sariyog' 200 g", "96385074"},
        {"Tarozi kartoshka", "00123"},
    };
    for (const auto &[name, code] : made) {
        const auto a = server_.post("/products/", Json{{"name", name}, {"barcode", code}, {"sell_price", "12500.00"}},
                                    tok("omborchi"));
        QCOMPARE(a.status, 201);
        // The server chooses the id, so it is kept together with the code that the label must
        // show.
        products_.emplace_back(a.body["id"].get<int64_t>(), code);
    }
}

void TstServerLabels::cleanupTestCase()
{
    QCOMPARE(server_.stop(), 0);
}

void TstServerLabels::everyLabelScans_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<int>("copies");
    // Two copies in this row check that copies of one product lie next to each other.
    QTest::newRow("A4-40") << "A4-40" << 2;
    QTest::newRow("A4-24") << "A4-24" << 1;
    QTest::newRow("A4-65") << "A4-65" << 1;
    QTest::newRow("58mm") << "58mm" << 1;
}

void TstServerLabels::everyLabelScans()
{
    QFETCH(QString, size);
    QFETCH(int, copies);
    std::string ids;
    for (const auto &[id, code] : products_)
        ids += (ids.empty() ? "" : ",") + std::to_string(id);
    const auto a = server_.get("/products/labels/?ids=" + ids + "&size=" + size.toStdString()
                                   + "&copies=" + std::to_string(copies),
                               tok("kassir"));
    QCOMPARE(a.status, 200);
    QCOMPARE(a.contentType, std::string("application/pdf"));
    // rfind with position 0 looks only at the very start, so this is a prefix test.
    QVERIFY(a.raw.rfind("%PDF", 0) == 0);

    // The cells are found with the sheet measures of the server's own code, so the test follows a
    // change of layout instead of repeating the numbers.
    const auto sheet = zs::LabelSheet::byCode(size.toStdString());
    QVERIFY(sheet);
    const Rendered doc = render(a.raw);
    const size_t labels = products_.size() * static_cast<size_t>(copies);
    // Division rounded up, since a partly filled page is still a page: 4 labels at 3 to a page
    // give (4 + 3 - 1) / 3 = 2. This check also guards the page index in the loop below.
    QCOMPARE(doc.pages.size(), (labels + static_cast<size_t>(sheet->perPage()) - 1) / static_cast<size_t>(sheet->perPage()));
    for (size_t i = 0; i < labels; ++i) {
        const auto &page = doc.pages[i / static_cast<size_t>(sheet->perPage())];
        // With 2 copies, labels 0 and 1 belong to product 0, labels 2 and 3 to product 1, and so
        // on.
        const std::string expected = products_[i / static_cast<size_t>(copies)].second;
        const std::string read = readCell(page, *sheet, static_cast<int>(i % static_cast<size_t>(sheet->perPage())));
        QVERIFY2(read == expected, (std::to_string(i) + ": read '" + read + "', expected " + expected).c_str());
    }
    // The cell after the last label is blank.
    if (labels % static_cast<size_t>(sheet->perPage()) != 0)
        QCOMPARE(readCell(doc.pages.back(), *sheet, static_cast<int>(labels % static_cast<size_t>(sheet->perPage()))),
                 std::string());
}

void TstServerLabels::namesAndPricesAsText()
{
    const auto a = server_.get("/products/labels/?ids=" + std::to_string(products_[0].first) + ","
                                   + std::to_string(products_[1].first) + "&size=A4-24",
                               tok("owner"));
    QCOMPARE(a.status, 200);
    const Rendered doc = render(a.raw);
    // Line breaks and runs of spaces become single spaces, so the way the text is broken into
    // lines on the label does not matter. The names are looked up by single words for the same
    // reason.
    const QString text = QString::fromStdString(doc.text).simplified();
    for (const char *part : {"Пшеничная", "Oʻzbekiston", "koʻk", "12.500 so'm", "Demo do'kon"})
        QVERIFY2(text.contains(QString::fromUtf8(part)), qPrintable(QString::fromUtf8(part) + " not in: " + text));
}

// Each row has one bad parameter and names the field that must carry the error. {id} stands for a
// real product id, so that in those rows the ids are not refused for being unknown.
void TstServerLabels::requestsRefused_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("field");
    QTest::newRow("no ids") << "size=A4-40" << "ids";
    QTest::newRow("empty ids") << "ids=&size=A4-40" << "ids";
    QTest::newRow("not ids") << "ids=1,x&size=A4-40" << "ids";
    QTest::newRow("trailing comma") << "ids={id},&size=A4-40" << "ids";
    QTest::newRow("unknown ids") << "ids=99999999&size=A4-40" << "ids";
    QTest::newRow("size") << "ids={id}&size=A5" << "size";
    QTest::newRow("copies 0") << "ids={id}&copies=0" << "copies";
    QTest::newRow("copies many") << "ids={id}&copies=1000" << "copies";
}

void TstServerLabels::requestsRefused()
{
    QFETCH(QString, query);
    QFETCH(QString, field);
    // Rows without {id} pass through unchanged.
    query.replace("{id}", QString::number(products_[0].first));
    const auto a = server_.get("/products/labels/?" + query.toStdString(), tok("owner"));
    QCOMPARE(a.status, 400);
    // The error body is keyed by the parameter's name and holds a list of messages.
    QVERIFY2(a.body[field.toStdString()].is_array(), a.raw.c_str());
}

// Checks both sides of the limit: 200 ids are printed, and one more is refused.
void TstServerLabels::twoHundredAtMost()
{
    const Json all = server_.all("/products/", tok("owner"));
    // 201 different products are needed, as all[200] is the one that goes over the limit.
    QVERIFY(all.size() >= 201);
    std::string ids;
    for (size_t i = 0; i < 200; ++i)
        ids += (i ? "," : "") + std::to_string(all[i]["id"].get<int64_t>());
    const auto ok = server_.get("/products/labels/?ids=" + ids + "&size=A4-65", tok("owner"));
    QCOMPARE(ok.status, 200);
    // Four pages for 200 labels means that a sheet takes from 50 to 66 of them: 49 would need a
    // fifth page and 67 only three.
    QCOMPARE(render(ok.raw).pages.size(), size_t(4));
    const auto tooMany =
        server_.get("/products/labels/?ids=" + ids + "," + std::to_string(all[200]["id"].get<int64_t>()), tok("owner"));
    QCOMPARE(tooMany.status, 400);
}

void TstServerLabels::formats_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("format");
    QTest::newRow("EAN-13") << "4780000000045" << "EAN13";
    // The first twelve digits call for check digit 5, not 9. EAN-13 cannot carry a wrong check
    // digit, so the code is printed as CODE128, which keeps it as typed.
    QTest::newRow("EAN-13 bad check") << "4780000000049" << "CODE128";
    QTest::newRow("EAN-8") << "96385074" << "EAN8";
    QTest::newRow("UPC-A") << "036000291452" << "UPCA";
    // The leading zeros are part of the code, so it has to be handled as text and not as a number.
    QTest::newRow("scale item") << "00123" << "CODE128";
    QTest::newRow("letters") << "ABC-12" << "CODE128";
    // An empty format means that no bars can be made for this code.
    QTest::newRow("not ASCII") << "кодА" << "";
    QTest::newRow("empty") << "" << "";
}

void TstServerLabels::formats()
{
    QFETCH(QString, code);
    QFETCH(QString, format);
    QCOMPARE(QString::fromStdString(zs::barcodeFormatFor(code.toStdString())), format);
}

QTEST_GUILESS_MAIN(TstServerLabels)
#include "tst_server_labels.moc"
