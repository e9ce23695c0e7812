/*
 * Turns the JSON of a report into a ReportDoc of titled tables, or into a short HTML message, in
 * Uzbek, Russian or English. Each report function makes a Texts for the language, fills the title,
 * store, period and file name, and then appends its sections in the order they are to appear. The
 * helpers num and str replace a value of the wrong type by 0 or an empty text, while keyValues and
 * methodsSection build the tables that several reports share. Fields read with [] must be present
 * in the report; those that may be missing are read through value or contains.
 */
#include "docs/ReportFiles.h"

#include "docs/ReportPdf.h"

#include <array>
#include <map>

namespace zs {

namespace {

using Cell = ReportCell;

// Texts of the files by key: Uzbek, Russian, English.
const std::map<std::string, std::array<const char *, 3>> kTexts = {
    {"period", {"Davr hisoboti", "Отчёт за период", "Period report"}},
    {"daily", {"Kunlik hisobot", "Дневной отчёт", "Daily report"}},
    {"payments", {"To'lovlar hisoboti", "Отчёт по оплатам", "Payments report"}},
    {"stats", {"Statistika", "Статистика", "Statistics"}},
    {"summary", {"Umumiy", "Итоги", "Summary"}},
    {"byDay", {"Kunlar bo'yicha", "По дням", "By day"}},
    {"byMonth", {"Oylar bo'yicha", "По месяцам", "By month"}},
    {"date", {"Sana", "Дата", "Date"}},
    {"month", {"Oy", "Месяц", "Month"}},
    {"receipts", {"Cheklar", "Чеки", "Receipts"}},
    {"revenue", {"Tushum", "Выручка", "Revenue"}},
    {"returns", {"Qaytarishlar", "Возвраты", "Returns"}},
    {"netRevenue", {"Sof tushum", "Чистая выручка", "Net revenue"}},
    {"cost", {"Tannarx", "Себестоимость", "Cost"}},
    {"grossProfit", {"Yalpi foyda", "Валовая прибыль", "Gross profit"}},
    {"expenses", {"Xarajatlar", "Расходы", "Expenses"}},
    {"netProfit", {"Sof foyda", "Чистая прибыль", "Net profit"}},
    {"cashIn", {"Kassaga kirim", "Приход в кассу", "Cash in"}},
    {"cashOut", {"Kassadan chiqim", "Расход из кассы", "Cash out"}},
    {"cashNet", {"Kassa qoldig'i", "Сальдо кассы", "Cash balance"}},
    {"supplierPurchases", {"Ta'minotchilardan xarid", "Закупки у поставщиков", "Supplier purchases"}},
    {"supplierPayments", {"Ta'minotchilarga to'lov", "Оплаты поставщикам", "Supplier payments"}},
    {"figure", {"Ko'rsatkich", "Показатель", "Figure"}},
    {"value", {"Qiymat", "Значение", "Value"}},
    {"method", {"To'lov turi", "Способ оплаты", "Payment method"}},
    {"byMethod", {"To'lov turlari", "Способы оплаты", "Payment methods"}},
    {"total", {"Jami", "Итого", "Total"}},
    {"share", {"Ulush, %", "Доля, %", "Share, %"}},
    {"discount", {"Chegirma", "Скидка", "Discount"}},
    {"net", {"Sof natija", "Чистый итог", "Net"}},
    {"product", {"Mahsulot", "Товар", "Product"}},
    {"qty", {"Miqdor", "Кол-во", "Qty"}},
    {"products", {"Sotilgan mahsulotlar", "Проданные товары", "Products sold"}},
    {"receipt", {"Chek", "Чек", "Receipt"}},
    {"time", {"Vaqt", "Время", "Time"}},
    {"cashier", {"Kassir", "Кассир", "Cashier"}},
    {"customer", {"Mijoz", "Клиент", "Customer"}},
    {"paymentsCol", {"To'lovlar", "Оплаты", "Payments"}},
    {"cashExpected", {"Kassada bo'lishi kerak", "Должно быть в кассе", "Cash expected"}},
    {"avgReceipt", {"O'rtacha chek", "Средний чек", "Average receipt"}},
    {"purchases", {"Xaridlar", "Закупки", "Purchases"}},
    {"years", {"Yillar", "Годы", "Years"}},
    {"year", {"Yil", "Год", "Year"}},
    {"months", {"Oylar", "Месяцы", "Months"}},
    {"topProducts", {"Eng ko'p sotilganlar", "Лучшие товары", "Top products"}},
    {"categories", {"Kategoriyalar", "Категории", "Categories"}},
    {"category", {"Kategoriya", "Категория", "Category"}},
    {"other", {"Boshqa", "Прочее", "Other"}},
    {"byHour", {"Soatlar bo'yicha", "По часам", "By hour"}},
    {"hour", {"Soat", "Час", "Hour"}},
    {"byWeekday", {"Hafta kunlari", "По дням недели", "By weekday"}},
    {"weekday", {"Kun", "День", "Day"}},
    {"customersTop", {"Eng yaxshi mijozlar", "Лучшие клиенты", "Top customers"}},
    {"inventory", {"Ombor", "Склад", "Inventory"}},
    {"items", {"Mahsulotlar soni", "Товаров", "Products"}},
    {"units", {"Birliklar", "Единиц", "Units"}},
    {"invCost", {"Tannarx bo'yicha", "По себестоимости", "At cost"}},
    {"invSell", {"Sotuv narxida", "По цене продажи", "At selling price"}},
    {"invProfit", {"Kutilayotgan foyda", "Ожидаемая прибыль", "Expected profit"}},
    {"profit", {"Foyda", "Прибыль", "Profit"}},
    {"turnoverMonth", {"Oy aylanmasi", "Оборот месяца", "Turnover this month"}},
    {"turnoverYear", {"Yil aylanmasi", "Оборот года", "Turnover this year"}},
    {"returnRate", {"Qaytarish ulushi, %", "Доля возвратов, %", "Return rate, %"}},
    {"kpi", {"Asosiy ko'rsatkichlar", "Ключевые показатели", "Key figures"}},
    {"allStores", {"Barcha do'konlar", "Все магазины", "All stores"}},
    {"periodDay", {"Kun", "День", "Day"}},
    {"periodMonth", {"Oy", "Месяц", "Month"}},
    {"periodYear", {"Yil", "Год", "Year"}},
    {"NAQD", {"Naqd", "Наличные", "Cash"}},
    {"KARTA", {"Karta", "Карта", "Card"}},
    {"TERMINAL", {"Terminal", "Терминал", "Terminal"}},
    {"OTKAZISH", {"O'tkazma", "Перечисление", "Transfer"}},
    {"CLICK", {"Click", "Click", "Click"}},
    {"QARZ", {"Qarz", "В долг", "On debt"}},
    {"BALANS", {"Balans", "С баланса", "From balance"}},
    {"currency", {"so'm", "сум", "soum"}},
};

// The first index is the language in the same order as in kTexts, the second the month less one.
const std::array<std::array<const char *, 12>, 3> kMonths = {{
    {"Yanvar", "Fevral", "Mart", "Aprel", "May", "Iyun", "Iyul", "Avgust", "Sentabr", "Oktabr", "Noyabr", "Dekabr"},
    {"Январь", "Февраль", "Март", "Апрель", "Май", "Июнь", "Июль", "Август", "Сентябрь", "Октябрь", "Ноябрь",
     "Декабрь"},
    {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November",
     "December"},
}};

// Weeks start on Monday, so weekday 1 is found at index 0 and weekday 7, Sunday, at index 6.
const std::array<std::array<const char *, 7>, 3> kWeekdays = {{
    {"Dushanba", "Seshanba", "Chorshanba", "Payshanba", "Juma", "Shanba", "Yakshanba"},
    {"Понедельник", "Вторник", "Среда", "Четверг", "Пятница", "Суббота", "Воскресенье"},
    {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"},
}};

// Holds the language as an index, so that the functions below ask for a text by key alone. The
// same index serves kTexts, kMonths and kWeekdays, which therefore must keep one order of
// languages.
class Texts {
public:
    // Any code other than "ru" and "en", the empty one included, selects Uzbek.
    explicit Texts(const std::string &lang)
        : i_(lang == "ru" ? 1 : lang == "en" ? 2 : 0)
    {
    }
    std::string operator()(const std::string &key) const
    {
        const auto it = kTexts.find(key);
        // An unknown key is returned as it is. A payment method that has no entry in the table
        // thus shows its code instead of failing.
        return it == kTexts.end() ? key : it->second[i_];
    }
    // A month outside 1 to 12 gives the first name, so the index stays within the array.
    [[nodiscard]] std::string month(int m) const { return kMonths[i_][static_cast<size_t>(m < 1 || m > 12 ? 0 : m - 1)]; }
    [[nodiscard]] std::string weekday(int d) const
    {
        // Values are clamped to the week: 0 gives Monday and 9 gives Sunday.
        return kWeekdays[i_][static_cast<size_t>(d < 1 ? 0 : d > 7 ? 6 : d - 1)];
    }

private:
    size_t i_;
};

// Null, texts and other types count as 0, so a figure the report leaves null prints as zero. A
// number sent as text, such as "12", is not converted and gives 0 too.
double num(const Json &v)
{
    if (v.is_number())
        return v.get<double>();
    return 0;
}

// Null becomes an empty text, which storeOf and the category table use to detect a missing name.
std::string str(const Json &v)
{
    return v.is_string() ? v.get<std::string>() : std::string();
}

// "2026-12-16" → "16.12.2026".
std::string dmy(const std::string &iso)
{
    // A text too short to be a date passes unchanged. From a longer one only the first ten
    // characters count, so a time after the date is dropped.
    if (iso.size() < 10)
        return iso;
    return iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4);
}

// A report on a single day shows one date, others show both ends with a dash between them.
std::string span(const Json &r)
{
    const std::string from = str(r["date_from"]), to = str(r["date_to"]);
    return from == to ? dmy(from) : dmy(from) + " — " + dmy(to);
}

// Differs from numCol in the numeric flag alone, which tells the writers what kind of column it
// is.
ReportColumn textCol(const std::string &title, double width = 14)
{
    return {title, width, false};
}

ReportColumn numCol(const std::string &title, double width = 14)
{
    return {title, width, true};
}

std::string storeOf(const Json &r, const Texts &t)
{
    // A missing store_name and a null one both end as an empty text here, and then the label for
    // all stores is shown.
    const std::string name = str(r.value("store_name", Json()));
    return name.empty() ? t("allStores") : name;
}

// Builds a table of two columns, one figure in each row. The figures are of different kinds and do
// not add up, so totalRow stays false.
ReportSection keyValues(const std::string &title, const std::string &sheet, const Texts &t,
                        std::vector<std::pair<std::string, Cell>> items)
{
    ReportSection s;
    s.title = title;
    s.sheet = sheet;
    s.columns = {textCol(t("figure"), 30), numCol(t("value"), 18)};
    for (auto &[label, cell] : items)
        s.rows.push_back({Cell::of(label), cell});
    return s;
}

// Expects a list of objects with method and total, and with share when withShare is set. The flag
// adds a column to the header, to the rows and to the total row alike, so that the cells keep
// matching the columns.
ReportSection methodsSection(const Json &list, const Texts &t, bool withShare)
{
    ReportSection s;
    s.title = t("byMethod");
    // The sheet name is a translated text, so each translation used this way must keep to the
    // limits stated at ReportSection::sheet.
    s.sheet = t("byMethod");
    s.columns = {textCol(t("method"), 24), numCol(t("total"), 18)};
    if (withShare)
        s.columns.push_back(numCol(t("share"), 10));
    double total = 0;
    for (const Json &m : list) {
        // The method code doubles as the key of its translation: "NAQD" is shown as "Cash" in
        // English.
        std::vector<Cell> row{Cell::of(t(str(m["method"]))), Cell::money(num(m["total"]))};
        if (withShare)
            row.push_back(Cell::percent(num(m["share"])));
        total += num(m["total"]);
        s.rows.push_back(std::move(row));
    }
    // The sum is made here from the rows, and rounding to cents removes binary drift: 0.1 + 0.2
    // adds up to slightly more than 0.3 and comes out as 0.3.
    std::vector<Cell> last{Cell::of(t("total")), Cell::money(std::round(total * 100.0) / 100.0)};
    // Set to 100 instead of summed, since rounded shares may miss it: three times 33.3 would give
    // 99.9. Without any methods it is 0.
    if (withShare)
        last.push_back(Cell::percent(list.empty() ? 0 : 100));
    s.rows.push_back(std::move(last));
    s.totalRow = true;
    return s;
}

} // namespace

// The report carries its totals at the top level and one object per day in "days". The summary and
// the last row of the day table both read the top level, so they agree.
ReportDoc ReportFiles::period(const Json &r, const std::string &lang)
{
    const Texts t(lang);
    ReportDoc doc;
    doc.title = t("period");
    doc.store = storeOf(r, t);
    doc.period = span(r);
    // Built from the ISO dates and a fixed English word, not from the translated title, because
    // the name has to stay ASCII. An example is period_2026-12-01_2026-12-16.
    doc.fileName = "period_" + str(r["date_from"]) + "_" + str(r["date_to"]);
    doc.sections.push_back(keyValues(t("summary"), t("summary"), t,
                                     {{t("receipts"), Cell::count(num(r["receipts_count"]))},
                                      {t("revenue"), Cell::money(num(r["revenue"]))},
                                      {t("returns"), Cell::money(num(r["returns_total"]))},
                                      {t("netRevenue"), Cell::money(num(r["net_revenue"]))},
                                      {t("cost"), Cell::money(num(r["cost"]))},
                                      {t("grossProfit"), Cell::money(num(r["gross_profit"]))},
                                      {t("expenses"), Cell::money(num(r["expenses"]))},
                                      {t("netProfit"), Cell::money(num(r["net_profit"]))},
                                      {t("cashIn"), Cell::money(num(r["cash_in"]))},
                                      {t("cashOut"), Cell::money(num(r["cash_out"]))},
                                      {t("cashNet"), Cell::money(num(r["cash_net"]))},
                                      {t("supplierPurchases"), Cell::money(num(r["supplier_purchases"]))},
                                      {t("supplierPayments"), Cell::money(num(r["supplier_payments"]))}}));
    ReportSection days;
    days.title = t("byDay");
    days.sheet = t("byDay");
    // These eleven columns must stay in step with the eleven cells that the row lambda makes; a
    // change to one needs the same change in the other.
    days.columns = {textCol(t("date"), 12),      numCol(t("receipts"), 9),           numCol(t("revenue")),
                    numCol(t("returns")),        numCol(t("netRevenue")),            numCol(t("cost")),
                    numCol(t("grossProfit")),    numCol(t("expenses")),              numCol(t("netProfit")),
                    numCol(t("supplierPurchases"), 15), numCol(t("supplierPayments"), 15)};
    // Serves the days and the total row, which works because a day object uses the same field
    // names as the report itself.
    const auto row = [](const std::string &label, const Json &d) {
        return std::vector<Cell>{Cell::of(label),
                                 Cell::count(num(d["receipts_count"])),
                                 Cell::money(num(d["revenue"])),
                                 Cell::money(num(d["returns_total"])),
                                 Cell::money(num(d["net_revenue"])),
                                 Cell::money(num(d["cost"])),
                                 Cell::money(num(d["gross_profit"])),
                                 Cell::money(num(d["expenses"])),
                                 Cell::money(num(d["net_profit"])),
                                 Cell::money(num(d["supplier_purchases"])),
                                 Cell::money(num(d["supplier_payments"]))};
    };
    for (const Json &d : r["days"])
        days.rows.push_back(row(dmy(str(d["date"])), d));
    // The totals come from the report and are not added up from the days above.
    days.rows.push_back(row(t("total"), r));
    days.totalRow = true;
    doc.sections.push_back(std::move(days));
    return doc;
}

// Covers one date, so it has no day table: the summary is followed by the payment methods without
// their shares. The summary shows the cash expected in the till where the period report shows cash
// in, cash out and balance.
ReportDoc ReportFiles::daily(const Json &r, const std::string &lang)
{
    const Texts t(lang);
    ReportDoc doc;
    doc.title = t("daily");
    doc.store = storeOf(r, t);
    doc.period = dmy(str(r["date"]));
    doc.fileName = "daily_" + str(r["date"]);
    doc.sections.push_back(keyValues(t("summary"), t("summary"), t,
                                     {{t("receipts"), Cell::count(num(r["receipts_count"]))},
                                      {t("revenue"), Cell::money(num(r["revenue"]))},
                                      {t("returns"), Cell::money(num(r["returns_total"]))},
                                      {t("netRevenue"), Cell::money(num(r["net_revenue"]))},
                                      {t("cost"), Cell::money(num(r["cost"]))},
                                      {t("grossProfit"), Cell::money(num(r["gross_profit"]))},
                                      {t("expenses"), Cell::money(num(r["expenses"]))},
                                      {t("netProfit"), Cell::money(num(r["net_profit"]))},
                                      {t("supplierPayments"), Cell::money(num(r["supplier_payments"]))},
                                      {t("cashExpected"), Cell::money(num(r["cash_expected"]))}}));
    doc.sections.push_back(methodsSection(r["by_method"], t, false));
    return doc;
}

// The value of "period" steers the layout: for "year" the rows are months, otherwise days. The
// receipt list is added only when the report brings one. Unlike in period and daily, the summary
// figures sit in a "totals" object.
ReportDoc ReportFiles::payments(const Json &r, const std::string &lang)
{
    const Texts t(lang);
    const std::string period = str(r["period"]);
    const bool year = period == "year";
    ReportDoc doc;
    doc.title = t("payments");
    doc.store = storeOf(r, t);
    doc.period = span(r);
    // The date is cut to the length of the period: payments_day_2026-12-16, payments_month_2026-12
    // or payments_year_2026.
    doc.fileName = "payments_" + period + "_"
                   + (period == "day" ? str(r["date_from"]) : str(r["date_from"]).substr(0, year ? 4 : 7));
    const Json &totals = r["totals"];
    doc.sections.push_back(keyValues(t("summary"), t("summary"), t,
                                     {{t("receipts"), Cell::count(num(totals["receipts_count"]))},
                                      {t("revenue"), Cell::money(num(totals["revenue"]))},
                                      {t("discount"), Cell::money(num(totals["discount"]))},
                                      {t("returns"), Cell::money(num(totals["returns_total"]))},
                                      {t("expenses"), Cell::money(num(totals["expenses"]))},
                                      {t("net"), Cell::money(num(totals["net"]))}}));
    doc.sections.push_back(methodsSection(r["by_method"], t, true));

    // The method columns: every method that any row holds, in the order of the methods list.
    std::vector<std::string> methods;
    // The outer loop runs over the methods, which fixes the column order whatever the order in the
    // rows, and the break adds a method once. Presence of the key counts, not the amount, so a
    // method with 0 still gets a column. A code outside this list gets no column here, though
    // methodsSection shows it.
    for (const char *m : {"NAQD", "KARTA", "TERMINAL", "OTKAZISH", "CLICK", "QARZ", "BALANS"})
        for (const Json &row : r["rows"])
            if (row["methods"].contains(m)) {
                methods.emplace_back(m);
                break;
            }
    ReportSection rows;
    rows.title = year ? t("byMonth") : t("byDay");
    rows.sheet = rows.title;
    // Seven fixed columns; the method columns are appended after them, in the order the row lambda
    // follows.
    rows.columns = {textCol(year ? t("month") : t("date"), 14), numCol(t("receipts"), 9), numCol(t("revenue")),
                    numCol(t("discount"), 11), numCol(t("returns")), numCol(t("expenses")), numCol(t("net"))};
    for (const std::string &m : methods)
        rows.columns.push_back(numCol(t(m), 13));
    // Takes the method amounts as a separate argument because the days hold them under "methods",
    // while those of the total row are put together further down.
    const auto row = [&](const std::string &label, const Json &d, const Json &byMethod) {
        std::vector<Cell> cells{Cell::of(label),
                                Cell::count(num(d["receipts_count"])),
                                Cell::money(num(d["revenue"])),
                                Cell::money(num(d["discount"])),
                                Cell::money(num(d["returns_total"])),
                                Cell::money(num(d["expenses"])),
                                Cell::money(num(d["net"]))};
        // A day on which a method was not used lacks its key, so 0 fills the cell and the row
        // keeps its full length.
        for (const std::string &m : methods)
            cells.push_back(Cell::money(num(byMethod.value(m, Json(0)))));
        return cells;
    };
    for (const Json &d : r["rows"]) {
        const std::string label = str(d["label"]);
        // In a yearly report "2026-03" becomes "March 2026". The characters at positions 5 and 6
        // must be digits, since std::stoi throws otherwise. Other labels go through dmy, which
        // leaves a text shorter than a full date as it is.
        const std::string shown =
            year && label.size() >= 7 ? t.month(std::stoi(label.substr(5, 2))) + " " + label.substr(0, 4) : dmy(label);
        rows.rows.push_back(row(shown, d, d["methods"]));
    }
    // The report lists the methods as an array of objects, but the row lambda looks them up by
    // code. This reshapes the array into an object keyed by method, so that the total row is built
    // like the others. If a code came twice, the later total would replace the earlier one.
    Json totalMethods = Json::object();
    for (const Json &m : r["by_method"])
        totalMethods[str(m["method"])] = m["total"];
    rows.rows.push_back(row(t("total"), totals, totalMethods));
    rows.totalRow = true;
    doc.sections.push_back(std::move(rows));

    ReportSection products;
    products.title = t("products");
    products.sheet = t("products");
    products.columns = {textCol(t("product"), 36), numCol(t("qty"), 11), numCol(t("receipts"), 9),
                        numCol(t("total"), 16)};
    // The products keep the order of the report, and no total row is added.
    for (const Json &p : r["products"])
        products.rows.push_back({Cell::of(str(p["name"])), Cell::qty(num(p["qty"])), Cell::count(num(p["receipts_count"])),
                                 Cell::money(num(p["total"]))});
    doc.sections.push_back(std::move(products));

    // Here "receipts" is the optional list of single receipts, not a count; the counts are in
    // receipts_count.
    if (r.contains("receipts")) {
        ReportSection receipts;
        receipts.title = t("receipts");
        receipts.sheet = t("receipts");
        receipts.columns = {textCol(t("receipt"), 9),     textCol(t("time"), 8),   textCol(t("cashier"), 18),
                            textCol(t("customer"), 18),   textCol(t("paymentsCol"), 26), numCol(t("discount"), 11),
                            numCol(t("total"), 14)};
        for (const Json &x : r["receipts"]) {
            std::string pays;
            // A receipt paid in several ways gets one text cell with a method and amount for each
            // payment. The comma is put in front of a part only when something is already there,
            // so none is left at the end.
            for (const Json &p : x["payments"])
                pays += (pays.empty() ? "" : ", ") + t(str(p["method"])) + " " + ReportPdf::number(num(p["amount"]), 2, true);
            // The receipt number is read as text, so it must be a JSON string to show up. A
            // missing or null time, and a null cashier or customer, leave an empty cell.
            receipts.rows.push_back({Cell::of(str(x["number"])), Cell::of(str(x.value("time", Json("")))),
                                     Cell::of(str(x["cashier"])), Cell::of(str(x["customer"])), Cell::of(pays),
                                     Cell::money(num(x["discount"])), Cell::money(num(x["total"]))});
        }
        doc.sections.push_back(std::move(receipts));
    }
    return doc;
}

// Puts the key figures first, then the tables by month, year, product, category, payment method,
// hour, weekday and customer, and the stock last. Its objects use shorter field names than the
// other reports, such as "receipts" for a count and "profit", so their row builders cannot be
// shared.
ReportDoc ReportFiles::stats(const Json &r, const std::string &lang)
{
    const Texts t(lang);
    ReportDoc doc;
    doc.title = t("stats");
    doc.store = storeOf(r, t);
    doc.period = span(r);
    // Gives for example stats_12m_2026-12-16; 12 is assumed when months_count is missing.
    doc.fileName = "stats_" + std::to_string(r.value("months_count", 12)) + "m_" + str(r["date_to"]);
    const Json &k = r["kpi"];
    // The label says gross profit while the field is just "profit"; the net figure has a field of
    // its own.
    doc.sections.push_back(keyValues(t("kpi"), t("kpi"), t,
                                     {{t("turnoverMonth"), Cell::money(num(k["turnover_month"]))},
                                      {t("turnoverYear"), Cell::money(num(k["turnover_year"]))},
                                      {t("revenue"), Cell::money(num(k["revenue"]))},
                                      {t("receipts"), Cell::count(num(k["receipts"]))},
                                      {t("avgReceipt"), Cell::money(num(k["avg_receipt"]))},
                                      {t("grossProfit"), Cell::money(num(k["profit"]))},
                                      {t("netProfit"), Cell::money(num(k["net_profit"]))},
                                      {t("discount"), Cell::money(num(k["discount"]))},
                                      {t("returnRate"), Cell::percent(num(k["return_rate"]))},
                                      {t("purchases"), Cell::money(num(k["purchases"]))}}));
    ReportSection months;
    months.title = t("byMonth");
    months.sheet = t("months");
    // Ten columns for the ten cells below. "B2B" is written out because it reads the same in the
    // three languages.
    months.columns = {textCol(t("month"), 16), numCol(t("receipts"), 9), numCol(t("revenue")), numCol(t("cost")),
                      numCol(t("profit")), numCol(t("expenses")), numCol(t("netProfit")), numCol(t("avgReceipt")),
                      numCol(t("purchases")), numCol("B2B", 12)};
    for (const Json &m : r["months"]) {
        const std::string label = str(m["label"]);
        // "2026-03" is shown as "March 2026"; a label shorter than seven characters is shown as it
        // came, which also keeps substr and std::stoi away from it.
        months.rows.push_back({Cell::of(label.size() >= 7 ? t.month(std::stoi(label.substr(5, 2))) + " " + label.substr(0, 4) : label),
                               Cell::count(num(m["receipts"])), Cell::money(num(m["revenue"])),
                               Cell::money(num(m["cost"])), Cell::money(num(m["profit"])),
                               Cell::money(num(m["expenses"])), Cell::money(num(m["net_profit"])),
                               Cell::money(num(m["avg_receipt"])), Cell::money(num(m["purchases"])),
                               Cell::money(num(m["b2b_purchases"]))});
    }
    doc.sections.push_back(std::move(months));

    ReportSection years;
    years.title = t("years");
    years.sheet = t("years");
    years.columns = {textCol(t("year"), 10), numCol(t("receipts"), 10), numCol(t("revenue"), 16), numCol(t("profit"), 16)};
    // The year is made a text cell, so that it is not formatted like a quantity or an amount.
    for (const Json &y : r["years"])
        years.rows.push_back({Cell::of(std::to_string(y.value("year", 0))), Cell::count(num(y["receipts"])),
                              Cell::money(num(y["revenue"])), Cell::money(num(y["profit"]))});
    doc.sections.push_back(std::move(years));

    ReportSection top;
    top.title = t("topProducts");
    top.sheet = t("topProducts");
    top.columns = {textCol(t("product"), 36), numCol(t("qty"), 11), numCol(t("revenue"), 16), numCol(t("profit"), 16),
                   numCol(t("share"), 10)};
    // The share comes with the report and is not worked out from the rows, as the products listed
    // need not add up to the whole revenue.
    for (const Json &p : r["top_products"])
        top.rows.push_back({Cell::of(str(p["name"])), Cell::qty(num(p["qty"])), Cell::money(num(p["revenue"])),
                            Cell::money(num(p["profit"])), Cell::percent(num(p["share"]))});
    doc.sections.push_back(std::move(top));

    ReportSection cats;
    cats.title = t("categories");
    cats.sheet = t("categories");
    // Revenue comes before quantity here, the other way round than in the product table, so the
    // cells below follow that order.
    cats.columns = {textCol(t("category"), 28), numCol(t("revenue"), 16), numCol(t("qty"), 12), numCol(t("profit"), 16)};
    for (const Json &c : r["categories"]) {
        const std::string name = str(c["category"]);
        // Products without a category arrive with an empty or null name and are shown as "Other".
        cats.rows.push_back({Cell::of(name.empty() ? t("other") : name), Cell::money(num(c["revenue"])),
                             Cell::qty(num(c["qty"])), Cell::money(num(c["profit"]))});
    }
    doc.sections.push_back(std::move(cats));
    // Here the list of methods is under "payments", not "by_method", but its entries have the same
    // shape and must include the share.
    doc.sections.push_back(methodsSection(r["payments"], t, true));

    ReportSection hours;
    hours.title = t("byHour");
    hours.sheet = t("byHour");
    hours.columns = {textCol(t("hour"), 10), numCol(t("receipts"), 10), numCol(t("revenue"), 16)};
    for (const Json &h : r["by_hour"]) {
        char label[8];
        // Hour 9 gives "09:00", which takes six bytes with the closing zero. snprintf cuts off
        // whatever would not fit into the buffer.
        std::snprintf(label, sizeof label, "%02d:00", h.value("hour", 0));
        hours.rows.push_back({Cell::of(label), Cell::count(num(h["receipts"])), Cell::money(num(h["revenue"]))});
    }
    doc.sections.push_back(std::move(hours));

    ReportSection weekdays;
    weekdays.title = t("byWeekday");
    weekdays.sheet = t("byWeekday");
    weekdays.columns = {textCol(t("weekday"), 16), numCol(t("receipts"), 10), numCol(t("revenue"), 16)};
    for (const Json &w : r["by_weekday"])
        weekdays.rows.push_back({Cell::of(t.weekday(w.value("weekday", 1))), Cell::count(num(w["receipts"])),
                                 Cell::money(num(w["revenue"]))});
    doc.sections.push_back(std::move(weekdays));

    ReportSection customers;
    customers.title = t("customersTop");
    customers.sheet = t("customersTop");
    customers.columns = {textCol(t("customer"), 30), numCol(t("receipts"), 10), numCol(t("total"), 16)};
    // The customers keep the order in which the report ranks them, and no total row follows.
    for (const Json &c : r["customers_top"])
        customers.rows.push_back({Cell::of(str(c["name"])), Cell::count(num(c["receipts"])), Cell::money(num(c["total"]))});
    doc.sections.push_back(std::move(customers));

    const Json &inv = r["inventory"];
    // "items" counts products and "units" adds up their stock, which may be a fraction and is
    // therefore a quantity cell instead of a count.
    doc.sections.push_back(keyValues(t("inventory"), t("inventory"), t,
                                     {{t("items"), Cell::count(num(inv["items"]))},
                                      {t("units"), Cell::qty(num(inv["units"]))},
                                      {t("invCost"), Cell::money(num(inv["cost"]))},
                                      {t("invSell"), Cell::money(num(inv["sell"]))},
                                      {t("invProfit"), Cell::money(num(inv["expected_profit"]))}}));
    return doc;
}

// Reads the same JSON as payments but uses just its totals and methods. The result is HTML with
// bold tags and plain line breaks, so names and translated texts go through htmlEscape: a shop
// called "A & B" would otherwise upset the markup.
std::string ReportFiles::paymentsMessage(const Json &r, const std::string &shop, const std::string &lang)
{
    const Texts t(lang);
    // The space in front parts the currency from the amount that money puts before it.
    const std::string cur = " " + t("currency");
    const auto money = [&](const Json &v) { return ReportPdf::number(num(v), 2, true) + cur; };
    const Json &totals = r["totals"];
    const std::string period = str(r["period"]);
    std::string text = "📊 <b>" + htmlEscape(t("payments")) + "</b> — " + htmlEscape(shop) + "\n";
    // A period other than "year" and "month" is announced as a day.
    text += htmlEscape(t(period == "year" ? "periodYear" : period == "month" ? "periodMonth" : "periodDay")) + ": "
            + span(r) + "\n\n";
    // The count is cast to an integer first, since std::to_string on a double would print 12 as
    // "12.000000".
    text += htmlEscape(t("revenue")) + ": <b>" + money(totals["revenue"]) + "</b> ("
            + htmlEscape(t("receipts")) + ": " + std::to_string(static_cast<long long>(num(totals["receipts_count"])))
            + ")\n";
    // The discount line appears only when there was one, while returns and expenses are listed
    // even at 0.
    if (num(totals["discount"]) > 0)
        text += htmlEscape(t("discount")) + ": " + money(totals["discount"]) + "\n";
    text += htmlEscape(t("returns")) + ": " + money(totals["returns_total"]) + "\n";
    text += htmlEscape(t("expenses")) + ": " + money(totals["expenses"]) + "\n";
    text += htmlEscape(t("net")) + ": <b>" + money(totals["net"]) + "</b>\n";
    // Without payments the heading is left out as well, so the message does not end in an empty
    // list.
    if (!r["by_method"].empty()) {
        text += "\n<b>" + htmlEscape(t("byMethod")) + "</b>\n";
        for (const Json &m : r["by_method"])
            text += "• " + htmlEscape(t(str(m["method"]))) + ": " + money(m["total"]) + "\n";
    }
    return text;
}

} // namespace zs
