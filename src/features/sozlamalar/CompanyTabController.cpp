#include "CompanyTabController.h"

#include "core/utils/JsonFields.h"
#include "shared/ui/ErrorText.h"

void CompanyTabController::load() { QCoro::connect(loadAsync(), this, [] {}); }
void CompanyTabController::save() { QCoro::connect(saveAsync(), this, [](bool) {}); }
void CompanyTabController::saveTelegram() { QCoro::connect(saveTelegramAsync(), this, [](bool) {}); }
void CompanyTabController::testTelegram() { QCoro::connect(testTelegramAsync(), this, [] {}); }

QCoro::Task<> CompanyTabController::loadAsync()
{
    QPointer<CompanyTabController> self(this);
    QPointer<ApiClient> client = api();
    const quint64 generation = ++generation_;
    loading_ = true;
    error_.clear();
    Q_EMIT stateChanged();
    std::exception_ptr failure;
    Json answer;
    try {
        if (!client)
            throw std::runtime_error("no server");
        answer = co_await client->get(QStringLiteral("/auth/company/"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != generation_)
        co_return;
    loading_ = false;
    if (failure) {
        error_ = describeError(failure, strings());
    } else {
        company_ = answer.is_object() ? answer : Json::object();
        name_ = JsonFields::text(company_, "name");
        phone_ = JsonFields::text(company_, "phone");
        address_ = JsonFields::text(company_, "address");
        description_ = JsonFields::text(company_, "description");
        timezone_ = JsonFields::text(company_, "timezone");
        chatId_ = JsonFields::text(company_, "telegram_chat_id");
        isPublic_ = company_.value("is_public", Json(false)).is_boolean() && company_["is_public"].get<bool>();
        // Keys this program does not know go back as they came.
        notify_ = company_.contains("notify") && company_["notify"].is_object() ? company_["notify"] : Json::object();
        for (const char *key : {"daily", "low_stock", "monthly", "debt"})
            if (!notify_.contains(key) || !notify_[key].is_boolean())
                notify_[key] = true;
        if (!notify_.contains("debt_days") || !notify_["debt_days"].is_number_integer())
            notify_["debt_days"] = defaultDebtDays;
        debtDays_ = QString::number(notify_["debt_days"].get<qint64>());
        Q_EMIT fieldsChanged();
    }
    Q_EMIT stateChanged();
    Q_EMIT loaded();
}

QString CompanyTabController::typeLabel() const
{
    const QString type = JsonFields::text(company_, "type");
    return type.isEmpty() ? QString() : strings().t(QStringLiteral("type") + type);
}

bool CompanyTabController::tgLinked() const
{
    return !JsonFields::text(company_, "telegram_chat_id").trimmed().isEmpty();
}

bool CompanyTabController::flag(const char *key) const
{
    const auto it = notify_.find(key);
    return it == notify_.end() || !it->is_boolean() || it->get<bool>();
}

void CompanyTabController::setFlag(const char *key, bool on)
{
    if (flag(key) == on && notify_.contains(key))
        return;
    notify_[key] = on;
    Q_EMIT fieldsChanged();
}

CompanyTabController::Json CompanyTabController::notifyToSend() const
{
    Json out = notify_;
    bool ok = false;
    const int days = debtDays_.trimmed().toInt(&ok);
    out["debt_days"] = ok ? days : defaultDebtDays;
    return out;
}

QCoro::Task<bool> CompanyTabController::saveAsync()
{
    QPointer<CompanyTabController> self(this);
    QPointer<ApiClient> client = api();
    QPointer<AuthProvider> who = auth();
    if (!client || busy_)
        co_return false;
    Json body;
    body["name"] = name_.trimmed().toStdString();
    body["phone"] = phone_.trimmed().toStdString();
    body["address"] = address_.trimmed().toStdString();
    body["description"] = description_.trimmed().left(descriptionMax).toStdString();
    body["is_public"] = isPublic_;
    const QString zone = timezone_.trimmed();
    if (!zone.isEmpty() && zone != JsonFields::text(company_, "timezone"))
        body["timezone"] = zone.toStdString();
    busy_ = true;
    std::exception_ptr failure;
    Json answer;
    try {
        answer = co_await client->patch(QStringLiteral("/auth/company/"), body);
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
    if (answer.is_object()) {
        company_ = answer;
        timezone_ = JsonFields::text(company_, "timezone");
        Q_EMIT fieldsChanged();
        Q_EMIT stateChanged();
    }
    say(strings().t(QStringLiteral("companySaved")) + QStringLiteral(": ") + JsonFields::text(answer, "name"),
        QStringLiteral("ok"));
    // The company name in the shell and on the receipts follows.
    if (who) {
        try {
            co_await who->refreshMe();
        } catch (...) {
        }
    }
    co_return true;
}

QCoro::Task<> CompanyTabController::patchTelegram()
{
    QPointer<ApiClient> client = api();
    if (!client)
        throw std::runtime_error("no server");
    Json body;
    body["telegram_chat_id"] = chatId_.trimmed().toStdString();
    body["notify"] = notifyToSend();
    co_await client->patch(QStringLiteral("/auth/company/"), body);
}

QCoro::Task<bool> CompanyTabController::saveTelegramAsync()
{
    QPointer<CompanyTabController> self(this);
    if (busy_)
        co_return false;
    busy_ = true;
    std::exception_ptr failure;
    try {
        co_await patchTelegram();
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
    say(strings().t(QStringLiteral("saved")), QStringLiteral("ok"));
    co_await loadAsync();
    co_return true;
}

QCoro::Task<> CompanyTabController::testTelegramAsync()
{
    QPointer<CompanyTabController> self(this);
    QPointer<ApiClient> client = api();
    if (busy_ || !client)
        co_return;
    busy_ = true;
    std::exception_ptr failure;
    Json answer;
    try {
        co_await patchTelegram();
        if (self)
            say(strings().t(QStringLiteral("saved")), QStringLiteral("ok"));
        answer = co_await client->post(QStringLiteral("/auth/company/telegram-test/"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    busy_ = false;
    if (failure) {
        sayError(failure);
        co_return;
    }
    if (answer.is_object() && answer.value("ok", Json(false)).is_boolean() && answer["ok"].get<bool>()) {
        say(strings().t(QStringLiteral("tgSent")), QStringLiteral("ok"));
    } else {
        const QString detail = answer.is_object() ? JsonFields::text(answer, "detail") : QString();
        say(detail.isEmpty() ? strings().t(QStringLiteral("tgNotSent")) : detail, QStringLiteral("warn"));
    }
    // The pill follows the chat just saved.
    company_["telegram_chat_id"] = chatId_.trimmed().toStdString();
    Q_EMIT stateChanged();
}
