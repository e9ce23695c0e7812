/*
 * Turns a sold receipt and the quantities typed against its lines into one return request to the
 * server. openFor() sets the receipt and one quantity text per line, and the other methods match
 * the two lists by index. The typed texts are kept as they are; requestLines() parses and limits
 * them when the return is sent. submitAsync() sends them under a key that survives a failed
 * attempt but is dropped as soon as a quantity is edited, another receipt is opened or the return
 * succeeds.
 */
#include "ReturnDialogController.h"

#include "core/utils/Fmt.h"
#include "shared/ui/ErrorText.h"
#include "shared/ui/JsonVariant.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <algorithm>
#include <cmath>

using Json = nlohmann::ordered_json;

void ReturnDialogController::setApi(ApiClient *api)
{
    if (api_ == api)
        return;
    api_ = api;
    Q_EMIT servicesChanged();
}

void ReturnDialogController::setSync(SyncService *sync)
{
    if (sync_ == sync)
        return;
    sync_ = sync;
    Q_EMIT servicesChanged();
}

// The title is translated, so changed is emitted as well as servicesChanged.
void ReturnDialogController::setSettings(SettingsController *settings)
{
    if (settings_ == settings)
        return;
    settings_ = settings;
    Q_EMIT servicesChanged();
    Q_EMIT changed();
}

S ReturnDialogController::strings() const
{
    return S(settings_ ? settings_->lang() : QStringLiteral("uz"));
}

QVariantList ReturnDialogController::receiptLines() const
{
    return receipt_.value(QStringLiteral("lines")).toList();
}

QString ReturnDialogController::title() const
{
    return strings().t(QStringLiteral("returnTitle")) + QStringLiteral(" — ") + receipt_.value(QStringLiteral("number")).toString();
}

// Reads only the receipt, not the typed quantities, which is why typing need not emit
// linesChanged.
QVariantList ReturnDialogController::lines() const
{
    QVariantList out;
    const QVariantList src = receiptLines();
    for (int i = 0; i < src.size(); ++i) {
        const QVariantMap l = src.at(i).toMap();
        out.append(QVariantMap{{QStringLiteral("name"), l.value(QStringLiteral("name_snapshot")).toString()},
                               {QStringLiteral("soldText"), Fmt::n(Fmt::toDouble(l.value(QStringLiteral("qty"))), 3)
                                                                + QStringLiteral(" × ") + Fmt::n(l.value(QStringLiteral("unit_price")))}});
    }
    return out;
}

// Texts "2" and "0.5" at prices 1500 and 4000 make 3000 + 2000 = 5000. No limit to the sold
// quantity is applied here; requestLines() does that.
double ReturnDialogController::refund() const
{
    double sum = 0;
    const QVariantList src = receiptLines();
    for (int i = 0; i < src.size(); ++i)
        sum += Fmt::toDouble(qty_.value(i)) * Fmt::toDouble(src.at(i).toMap().value(QStringLiteral("unit_price")));
    return sum;
}

// Gives qty_ exactly one entry per line before any signal goes out, so a listener never sees lists
// of different length.
void ReturnDialogController::openFor(const QVariantMap &receipt)
{
    receipt_ = receipt;
    qty_.clear();
    for (int i = 0; i < receiptLines().size(); ++i)
        qty_.append(QStringLiteral("0"));
    key_.clear();
    Q_EMIT linesChanged();
    Q_EMIT changed();
}

// An index out of range or an unchanged text does nothing; in the latter case the key stays, as it
// is still the same return.
void ReturnDialogController::setQty(int line, const QString &text)
{
    if (line < 0 || line >= qty_.size() || qty_.at(line) == text)
        return;
    qty_[line] = text;
    // Other quantities are another return: a resend of the earlier one must not answer it.
    key_.clear();
    Q_EMIT changed();
}

void ReturnDialogController::fillLine(int line)
{
    if (line < 0 || line >= qty_.size())
        return;
    qty_[line] = qtyText(Fmt::toDouble(receiptLines().at(line).toMap().value(QStringLiteral("qty"))));
    key_.clear();
    Q_EMIT changed();
}

// Writes by index without a check, relying on openFor() having made qty_ as long as the receipt's
// lines.
void ReturnDialogController::fillAll()
{
    const QVariantList src = receiptLines();
    for (int i = 0; i < src.size(); ++i)
        qty_[i] = qtyText(Fmt::toDouble(src.at(i).toMap().value(QStringLiteral("qty"))));
    key_.clear();
    Q_EMIT changed();
}

// Rounds to three decimals, then strips zeros: 2 goes "2.000", "2.", "2.0". The point stops the
// stripping, so 10 becomes "10.0" and not "1". QString::number writes a point in every locale,
// which the checks below rely on.
QString ReturnDialogController::qtyText(double qty)
{
    QString text = QString::number(std::round(qty * 1000.0) / 1000.0, 'f', 3);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text += u'0';
    return text;
}

QVariantList ReturnDialogController::requestLines() const
{
    QVariantList out;
    const QVariantList src = receiptLines();
    for (int i = 0; i < src.size(); ++i) {
        const double typed = Fmt::toDouble(qty_.value(i));
        // Written as a negation so that a NaN is skipped too, along with zero and negative
        // numbers.
        if (!(typed > 0))
            continue;
        const QVariantMap l = src.at(i).toMap();
        const double sold = Fmt::toDouble(l.value(QStringLiteral("qty")));
        // With 2 sold, a typed 5 is sent as "2.0" and a typed 1.5 as "1.5".
        out.append(QVariantMap{{QStringLiteral("receipt_line_id"), l.value(QStringLiteral("id"))},
                               {QStringLiteral("qty"), qtyText(std::clamp(typed, 0.0, sold))}});
    }
    return out;
}

// The refund is named in every notice; the two reversed amounts are added only when above 0.
QString ReturnDialogController::doneText(const QVariantMap &answer, const S &s)
{
    QString text = s.t(QStringLiteral("returnDone")) + QStringLiteral(": ") + answer.value(QStringLiteral("number")).toString()
                   + QStringLiteral(" — ") + s.t(QStringLiteral("refund")) + u' '
                   + Fmt::n(answer.value(QStringLiteral("cash_refund")));
    const double qarz = Fmt::toDouble(answer.value(QStringLiteral("qarz_reversed")));
    if (qarz > 0)
        text += QStringLiteral(", ") + s.t(QStringLiteral("qarzReversed")) + u' ' + Fmt::n(qarz);
    const double balans = Fmt::toDouble(answer.value(QStringLiteral("balans_reversed")));
    if (balans > 0)
        text += QStringLiteral(", ") + s.t(QStringLiteral("balansReversed")) + u' ' + Fmt::n(balans);
    return text;
}

void ReturnDialogController::submit(const QString &note)
{
    QCoro::connect(submitAsync(note), this, [](bool) {});
}

// Resolves to true only after the server has answered; nothing chosen, a send under way, no client
// and a failed request all give false. The note is taken by value because it must outlive the
// caller's string.
QCoro::Task<bool> ReturnDialogController::submitAsync(QString note)
{
    const QVariantList chosen = requestLines();
    if (chosen.isEmpty()) {
        Q_EMIT toast(strings().t(QStringLiteral("selectLines")), QStringLiteral("warn"));
        co_return false;
    }
    if (busy_ || !api_)
        co_return false;
    Json body;
    body["receipt"] = receipt_.value(QStringLiteral("id")).toLongLong();
    body["lines"] = Json::array();
    for (const QVariant &v : chosen) {
        const QVariantMap l = v.toMap();
        // A braced list of pairs that each start with a text becomes a JSON object, not an array.
        // The quantity goes as text, so it arrives exactly as qtyText() wrote it.
        body["lines"].push_back(Json{{"receipt_line_id", l.value(QStringLiteral("receipt_line_id")).toLongLong()},
                                     {"qty", l.value(QStringLiteral("qty")).toString().toStdString()}});
    }
    body["note"] = note.trimmed().toStdString();
    // A key left from a failed attempt is used again, so the resend counts as the same return.
    if (key_.isEmpty())
        key_ = ApiClient::newIdempotencyKey();
    // Set before the wait, so a second tap meanwhile is turned away by the check above.
    busy_ = true;
    Q_EMIT changed();
    QPointer<ReturnDialogController> self(this);
    QPointer<ApiClient> api = api_;
    try {
        const Json answer = co_await api->postOnce(QStringLiteral("/returns/"), body, key_);
        // The dialog may have been deleted during the wait, so members are reached only through
        // self from here on.
        if (!self)
            co_return false;
        self->busy_ = false;
        // This return is answered; the next one, even with the same quantities, needs a new key.
        self->key_.clear();
        Q_EMIT self->changed();
        Q_EMIT self->toast(doneText(jsonToVariant(answer).toMap(), self->strings()), QStringLiteral("ok"));
        Q_EMIT self->done();
        // The local stock and customer debts follow the return.
        if (self->sync_)
            self->sync_->requestFullPull();
        co_return true;
    } catch (const std::exception &e) {
        if (!self)
            co_return false;
        // Frees the dialog for another try but leaves the key alone, because a request that failed
        // here may still have reached the server.
        self->busy_ = false;
        Q_EMIT self->changed();
        Q_EMIT self->toast(describeError(e, self->strings()), QStringLiteral("err"));
    }
    co_return false;
}
