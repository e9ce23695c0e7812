/*
 * Loads a customer's receipts and ledger side by side and turns them into maps of ready texts,
 * signs and tones for the page. The row builders are static and use no member state; loadAsync
 * runs them once both answers are in. A run counter lets only the latest load write its result.
 * Deactivation works on the customer of the last load, so a load has to come first.
 */
#include "CustomerProfileController.h"

#include "core/api/ApiException.h"
#include "core/l10n/S.h"
#include "core/utils/Fmt.h"
#include "core/utils/JsonFields.h"
#include "shared/ui/ErrorText.h"
#include "shared/ui/JsonVariant.h"
#include "shared/ui/ReceiptFromServer.h"

namespace {

using Json = nlohmann::ordered_json;

// A dash stands in both for a missing time and for one that formats to nothing, so the page never
// shows an empty spot.
QString moment(const Json &j, const char *key)
{
    const QString t = JsonFields::text(j, key);
    const QString shown = t.isEmpty() ? QString() : Fmt::dateTime(t);
    return shown.isEmpty() ? QString::fromUtf8("—") : shown;
}

} // namespace

// The type alone decides the look, except for the two corrections, where the sign of the amount
// does. A KORREKSIYA_QARZ of -500 lowers the debt and shows a plus, while one of 500 shows a
// minus. A correction of zero and an unknown type both get a minus and no pill tone.
CustomerProfileController::LedgerLook CustomerProfileController::lookOf(const QString &type, double amount)
{
    if (type == u"QARZ_SAVDO")
        return {QString::fromUtf8("warn"), false};
    if (type == u"QARZ_BOSHLANGICH")
        return {QString::fromUtf8("bad"), false};
    if (type == u"QARZ_TOLOV" || type == u"BALANS_KIRIM" || type == u"QAYTARISH_QARZ" || type == u"QAYTARISH_BALANS")
        return {QString::fromUtf8("good"), true};
    if (type == u"BALANS_ISHLATILDI")
        return {QString::fromUtf8("info"), false};
    // Corrections carry their own sign: more debt or less balance is the customer's loss of credit.
    if (type == u"KORREKSIYA_QARZ")
        return {QString(), amount < 0};
    if (type == u"KORREKSIYA_BALANS")
        return {QString(), amount > 0};
    return {QString(), false};
}

// Keys ending in "Key" hold names of texts, not the texts themselves. For a KORREKSIYA_BALANS of
// -200 the row has the pill key "ledgerKORREKSIYA", "balance" as its figure, a minus sign, the
// tone "err" and the amount 200.
QVariantMap CustomerProfileController::ledgerRow(const Json &entry)
{
    const QString type = JsonFields::text(entry, "type");
    const double amount = JsonFields::number(entry, "amount");
    const LedgerLook look = lookOf(type, amount);
    QString title;
    const QString receipt = JsonFields::text(entry, "receipt_number");
    if (!receipt.isEmpty())
        title = receipt + QString::fromUtf8(" · ");
    title += JsonFields::text(entry, "note");
    QString subtitle = moment(entry, "happened_at");
    const QString user = JsonFields::text(entry, "user_name");
    if (!user.isEmpty())
        subtitle += QString::fromUtf8(" · ") + user;
    // The direction is carried by "sign", so the amount is printed without its own; otherwise a
    // negative correction would show two signs.
    return {{QString::fromUtf8("type"), type},
            // Corrections share one pill; which figure they corrected leads the line.
            {QString::fromUtf8("pillKey"), type.startsWith(u"KORREKSIYA") ? QString::fromUtf8("ledgerKORREKSIYA")
                                                                        : QString::fromUtf8("ledger") + type},
            {QString::fromUtf8("whatKey"), type == u"KORREKSIYA_QARZ"      ? QString::fromUtf8("debt")
                                        : type == u"KORREKSIYA_BALANS" ? QString::fromUtf8("balance")
                                                                       : QString()},
            {QString::fromUtf8("pillKind"), look.pillKind},
            {QString::fromUtf8("sign"), look.plus ? QString::fromUtf8("+") : QString::fromUtf8("\u2212")},
            {QString::fromUtf8("tone"), look.plus ? QString::fromUtf8("ok") : QString::fromUtf8("err")},
            {QString::fromUtf8("amount"), Fmt::n(std::abs(amount))},
            {QString::fromUtf8("title"), title},
            {QString::fromUtf8("subtitle"), subtitle}};
}

QVariantMap CustomerProfileController::receiptRow(const Json &receipt)
{
    QStringList lines;
    if (const auto it = receipt.find("lines"); it != receipt.end() && it->is_array()) {
        for (const Json &l : *it) {
            // Only the first three lines make the summary; a receipt of five shows three names.
            if (lines.size() == 3)
                break;
            const auto qty = l.find("qty");
            lines << JsonFields::text(l, "name_snapshot") + QString::fromUtf8(" × ")
                         + Fmt::qty(qty == l.end() ? QVariant() : jsonToVariant(*qty));
        }
    }
    // The summary texts travel with the entire converted receipt, so the page can open it from the
    // row.
    return {{QString::fromUtf8("title"), JsonFields::text(receipt, "number") + QString::fromUtf8(" · ") + Fmt::n(JsonFields::number(receipt, "total"))},
            {QString::fromUtf8("when"), moment(receipt, "sold_at")},
            {QString::fromUtf8("lines"), lines.join(QString::fromUtf8(", "))},
            {QString::fromUtf8("receipt"), jsonToVariant(receiptFromServer(receipt))}};
}

// Credit is the part of the purchases paid by the QARZ method. A receipt of 100000 with 60000 in
// another method and 40000 in QARZ adds 100000 to the total and 40000 to the credit.
QVariantMap CustomerProfileController::statsOf(const Json &receipts)
{
    double total = 0;
    double credit = 0;
    for (const Json &r : receipts) {
        total += JsonFields::number(r, "total");
        if (const auto it = r.find("payments"); it != r.end() && it->is_array())
            for (const Json &p : *it)
                if (JsonFields::text(p, "method") == u"QARZ")
                    credit += JsonFields::number(p, "amount");
    }
    // The last sale is simply the first element, which relies on the list being newest first.
    // Indexing an empty constant array is undefined, hence the check.
    const bool any = !receipts.empty();
    return {{QString::fromUtf8("count"), static_cast<int>(receipts.size())},
            {QString::fromUtf8("lastSale"), any ? Fmt::dateTime(QString(JsonFields::text(receipts[0], "sold_at"))) : QString()},
            {QString::fromUtf8("total"), Fmt::shortNum(total)},
            {QString::fromUtf8("credit"), Fmt::shortNum(credit)}};
}

void CustomerProfileController::load(qint64 customerId)
{
    QCoro::connect(loadAsync(customerId), this, [] {});
}

QCoro::Task<> CustomerProfileController::loadAsync(qint64 customerId)
{
    if (!api_)
        co_return;
    QPointer<CustomerProfileController> self(this);
    // Each load takes a new number. An earlier load still waiting then finds its own number
    // outdated and leaves without writing.
    const quint64 run = ++run_;
    customerId_ = customerId;
    loading_ = true;
    error_.clear();
    Q_EMIT changed();
    // Both start as empty arrays, so a receipt request answered with 404 leaves a valid list of no
    // purchases.
    Json receipts = Json::array();
    Json entries = Json::array();
    QString failure;
    try {
        // Both together; shown when both have arrived.
        ApiQuery byCustomer;
        byCustomer.append({QString::fromUtf8("customer"), customerId});
        // Both tasks are created before either is awaited, so the second request doesn't wait for
        // the first to end.
        auto receiptsTask = api_->all(QString::fromUtf8("/receipts/"), byCustomer);
        auto ledgerTask = api_->all(QString::fromUtf8("/customers/%1/ledger/").arg(customerId));
        // Holds the receipts' error until the ledger has been awaited too; a co_await isn't
        // allowed inside a catch block.
        std::exception_ptr receiptsFailure;
        try {
            receipts = co_await std::move(receiptsTask);
        } catch (const ApiException &e) {
            // A server that keeps no receipt history yet has no purchases to show.
            if (e.status() != 404)
                receiptsFailure = std::current_exception();
        } catch (...) {
            receiptsFailure = std::current_exception();
        }
        // The other request is awaited either way; it must not be left running.
        entries = co_await std::move(ledgerTask);
        // Reached only when the ledger arrived. If both requests fail, the ledger's error is the
        // one shown.
        if (receiptsFailure)
            std::rethrow_exception(receiptsFailure);
    } catch (...) {
        failure = describeError(std::current_exception(), S(lang()));
    }
    // Stops when the object is gone or a newer load has begun; that newer load will clear the
    // loading flag itself.
    if (!self || run != run_)
        co_return;
    loading_ = false;
    error_ = failure;
    receipts_.clear();
    ledger_.clear();
    if (failure.isEmpty()) {
        // Iterating a JSON object would walk its values as if they were receipts, so anything but
        // an array counts as empty.
        if (!receipts.is_array())
            receipts = Json::array();
        stats_ = statsOf(receipts);
        for (const Json &r : receipts)
            receipts_.append(receiptRow(r));
        for (const Json &e : entries)
            ledger_.append(ledgerRow(e));
    }
    Q_EMIT changed();
}

void CustomerProfileController::deactivate(const QString &name)
{
    QCoro::connect(deactivateAsync(name), this, [](bool) {});
}

// Switches the customer off with a patch of the one field "is_active"; the record isn't deleted.
// The name serves only the toast. Without a loaded customer (id 0) or during another deactivation
// it returns false silently.
QCoro::Task<bool> CustomerProfileController::deactivateAsync(QString name)
{
    if (!api_ || busy_ || customerId_ == 0)
        co_return false;
    QPointer<CustomerProfileController> self(this);
    const S s(lang());
    busy_ = true;
    Q_EMIT changed();
    bool ok = false;
    QString message;
    try {
        Json body;
        body["is_active"] = false;
        // The path is built before the wait, so loading another customer meanwhile doesn't
        // redirect this request.
        co_await api_->patch(QString::fromUtf8("/customers/%1/").arg(customerId_), body);
        ok = true;
        message = s.t(QString::fromUtf8("customerDeactivated")) + QString::fromUtf8(": ") + name;
    } catch (...) {
        message = describeError(std::current_exception(), s);
    }
    if (!self)
        co_return ok;
    // The flag falls before the signals go out, so their handlers already see the controller as
    // free. The signal deactivated follows only a success.
    busy_ = false;
    Q_EMIT changed();
    Q_EMIT toast(message, ok ? QString::fromUtf8("ok") : QString::fromUtf8("err"));
    if (ok)
        Q_EMIT deactivated();
    co_return ok;
}

// Falls back to "uz" while no settings are attached.
QString CustomerProfileController::lang() const
{
    return settings_ ? settings_->lang() : QString::fromUtf8("uz");
}

// Setting the service starts no request; the page has to call load itself.
void CustomerProfileController::setApi(ApiClient *api)
{
    if (api_ == api)
        return;
    api_ = api;
    Q_EMIT servicesChanged();
}

void CustomerProfileController::setSettings(SettingsController *settings)
{
    if (settings_ == settings)
        return;
    settings_ = settings;
    Q_EMIT servicesChanged();
}
