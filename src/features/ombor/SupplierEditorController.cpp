#include "SupplierEditorController.h"

void SupplierEditorController::open(const QVariantMap &supplier)
{
    saveKey_ = ApiClient::newIdempotencyKey();
    supplier_ = supplier;
    const auto text = [&](const char *key) { return supplier.value(QLatin1String(key)).toString(); };
    name_ = text("name");
    category_ = text("category");
    phone_ = text("phone");
    address_ = text("address");
    note_ = text("note");
    Q_EMIT opened();
    Q_EMIT fieldsChanged();
}

void SupplierEditorController::save()
{
    QCoro::connect(saveAsync(), this, [](bool) {});
}

QCoro::Task<bool> SupplierEditorController::saveAsync()
{
    QPointer<SupplierEditorController> self(this);
    QPointer<ApiClient> api = this->api();
    const S s = strings();
    if (name_.trimmed().isEmpty()) {
        say(s.t(QStringLiteral("required")), QStringLiteral("warn"));
        co_return false;
    }
    if (!api || busy_)
        co_return false;
    Json body;
    body["name"] = name_.trimmed().toStdString();
    body["category"] = category_.trimmed().toStdString();
    body["phone"] = phone_.trimmed().toStdString();
    body["address"] = address_.trimmed().toStdString();
    body["note"] = note_.trimmed().toStdString();
    const bool creating = isNew();
    const qint64 id = supplier_.value(QStringLiteral("id")).toLongLong();
    busy_ = true;
    std::exception_ptr failure;
    try {
        if (creating)
            co_await api->postOnce(QStringLiteral("/suppliers/"), body, saveKey_);
        else
            co_await api->patch(QStringLiteral("/suppliers/%1/").arg(id), body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    busy_ = false;
    if (failure) {
        sayError(failure);
        co_return false;
    }
    say(s.t(QStringLiteral("saved")), QStringLiteral("ok"));
    Q_EMIT saved();
    co_return true;
}
