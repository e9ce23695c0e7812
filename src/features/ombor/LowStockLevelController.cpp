/*
 * Edits the low-stock level of one stock row: open() remembers the row's id and fills the field,
 * and saving patches that row, then pulls from the server.
 */
#include "LowStockLevelController.h"

#include "core/utils/Fmt.h"

void LowStockLevelController::open(const QVariantMap &stockRow)
{
    stockId_ = stockRow.value(QStringLiteral("id")).toLongLong();
    level_ = wholeText(Fmt::toDouble(stockRow.value(QStringLiteral("low_stock"))));
    Q_EMIT fieldsChanged();
}

void LowStockLevelController::save()
{
    QCoro::connect(saveAsync(), this, [](bool) {});
}

QCoro::Task<bool> LowStockLevelController::saveAsync()
{
    QPointer<LowStockLevelController> self(this);
    QPointer<ApiClient> api = this->api();
    if (!api)
        co_return false;
    // Built before the await: gcc 12 cannot keep a braced JSON literal across it.
    Json body = Json::object();
    // Sent as text with three decimals: "5" goes out as "5.000".
    body["low_stock"] = fixed3(Fmt::toDouble(level_)).toStdString();
    std::exception_ptr failure;
    try {
        co_await api->patch(QStringLiteral("/stocks/%1/").arg(stockId_), body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        sayError(failure);
        co_return false;
    }
    say(strings().t(QStringLiteral("saved")), QStringLiteral("ok"));
    // Emitted before the pull, so listeners need not wait for the full synchronisation to finish.
    Q_EMIT saved();
    co_await follow();
    co_return true;
}
