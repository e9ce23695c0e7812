/*
 * Corrects the stock of one product in the current store, or records a return to the supplier as a
 * negative correction. open resets the fields and makes the idempotency key, and saveAsync sends
 * body() under that key, so retries within one opening share it. On success it emits done and then
 * waits for follow.
 */
#include "AdjustDialogController.h"

#include "core/utils/Fmt.h"
#include "core/utils/WireText.h"
#include "shared/ui/JsonVariant.h"

// Returns false without a store; the fields keep their old values and opened is not emitted.
bool AdjustDialogController::open(const QVariantMap &product, bool supplierReturn)
{
    saveKey_ = ApiClient::newIdempotencyKey();
    if (!storeId())
        return false;
    product_ = product;
    supplierReturn_ = supplierReturn;
    minus_ = false;
    qty_.clear();
    reason_.clear();
    Q_EMIT opened();
    Q_EMIT fieldsChanged();
    return true;
}

AdjustDialogController::Json AdjustDialogController::body() const
{
    const double qty = Fmt::toDouble(qty_);
    // A supplier return is negative whatever minus_ says: a quantity of 3 gives -3, with the note
    // "supplier-return" if no reason was typed.
    const double delta = supplierReturn_ || minus_ ? -qty : qty;
    QString note = reason_.trimmed();
    if (note.isEmpty())
        note = supplierReturn_ ? QStringLiteral("supplier-return") : QStringLiteral("adjust");
    Json b;
    b["store_id"] = storeId().value_or(0);
    b["product_id"] = product_.value(QStringLiteral("id")).toLongLong();
    // Parsing the formatted text sends a JSON number with exactly the digits WireText produced,
    // not those of a raw double.
    b["qty_delta"] = Json::parse(WireText::quantity(delta).toStdString());
    b["note"] = note.toStdString();
    return b;
}

void AdjustDialogController::save()
{
    QCoro::connect(saveAsync(), this, [](bool) {});
}

QCoro::Task<bool> AdjustDialogController::saveAsync()
{
    QPointer<AdjustDialogController> self(this);
    QPointer<ApiClient> api = this->api();
    const S s = strings();
    const double qty = Fmt::toDouble(qty_);
    if (qty <= 0) {
        say(s.t(QStringLiteral("required")), QStringLiteral("warn"));
        co_return false;
    }
    const auto store = storeId();
    if (!api || !store || busy_)
        co_return false;
    // Body and name are fixed before the wait, so later edits to the fields can't alter the
    // request or its message.
    const Json body = this->body();
    const QString name = productName();
    busy_ = true;
    std::exception_ptr failure;
    Json answer;
    try {
        answer = co_await api->postOnce(QStringLiteral("/stock/korreksiya/"), body, saveKey_);
    } catch (...) {
        failure = std::current_exception();
    }
    // Comes before busy_ and the messages, because the dialog may have been destroyed during the
    // request.
    if (!self)
        co_return false;
    busy_ = false;
    if (failure) {
        sayError(failure);
        co_return false;
    }
    say(s.t(QStringLiteral("adjusted")) + QStringLiteral(": ") + name + QStringLiteral(" → ")
            + Fmt::qty(jsonToVariant(answer.value("qty", Json()))),
        QStringLiteral("ok"));
    Q_EMIT done();
    co_await follow();
    co_return true;
}
