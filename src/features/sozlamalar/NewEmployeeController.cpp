/*
 * Backs the form for a new employee account: it offers roles and stores, keeps the typed values
 * and posts them. `open` resets the form and should come before each new entry, since a save does
 * not clear the fields. `saveAsync` checks the required fields, builds the body from the same role
 * and store lists that the form shows, and emits `saved` once the server has accepted it.
 */
#include "NewEmployeeController.h"

#include "core/utils/JsonFields.h"

// Only an owner is offered the manager role. `saveAsync` checks against this same list, so a
// change here alters both the choices and what can be sent.
QStringList NewEmployeeController::roleCodes() const
{
    QStringList codes;
    if (owner())
        codes << QStringLiteral("MANAGER");
    codes << QStringLiteral("KASSIR") << QStringLiteral("OMBORCHI") << QStringLiteral("AGENT");
    return codes;
}

QVariantList NewEmployeeController::roles() const
{
    const S s = strings();
    QVariantList out;
    for (const QString &code : roleCodes())
        out << QVariantMap{{QStringLiteral("value"), code}, {QStringLiteral("label"), s.t(QStringLiteral("role") + code)}};
    return out;
}

QVariantList NewEmployeeController::storeChips() const
{
    QVariantList out;
    if (auth())
        for (const StoreBrief &store : auth()->stores())
            out << QVariantMap{{QStringLiteral("id"), store.id},
                               {QStringLiteral("name"), store.name},
                               {QStringLiteral("selected"), selected_.contains(store.id)}};
    return out;
}

void NewEmployeeController::open()
{
    username_.clear();
    password_.clear();
    firstName_.clear();
    lastName_.clear();
    phone_.clear();
    // A default that must be in `roleCodes` for owners and others alike.
    role_ = QStringLiteral("KASSIR");
    selected_.clear();
    Q_EMIT fieldsChanged();
}

void NewEmployeeController::toggleStore(qint64 id)
{
    if (selected_.contains(id))
        selected_.removeAll(id);
    else
        selected_ << id;
    // The chips carry their own selected flag, so they have to be read again after each toggle.
    Q_EMIT fieldsChanged();
}

void NewEmployeeController::save() { QCoro::connect(saveAsync(), this, [](bool) {}); }

QCoro::Task<bool> NewEmployeeController::saveAsync()
{
    QPointer<NewEmployeeController> self(this);
    QPointer<ApiClient> client = api();
    const S s = strings();
    if (username_.trimmed().isEmpty() || password_.isEmpty()) {
        say(s.t(QStringLiteral("required")), QStringLiteral("warn"));
        co_return false;
    }
    // A second press while a request is out is dropped without a notice, so one form does not
    // create two accounts.
    if (!client || busy_)
        co_return false;
    Json body;
    body["username"] = username_.trimmed().toStdString();
    body["password"] = password_.trimmed().toStdString();
    body["first_name"] = firstName_.trimmed().toStdString();
    body["last_name"] = lastName_.trimmed().toStdString();
    body["phone"] = phone_.trimmed().toStdString();
    // A role the user may not give falls back: "MANAGER" chosen by someone who is not an owner is
    // sent as "KASSIR".
    body["role"] = (roleCodes().contains(role_) ? role_ : QStringLiteral("KASSIR")).toStdString();
    Json stores = Json::array();
    // In the order of the company's stores, whatever order they were picked in.
    if (auth())
        for (const StoreBrief &store : auth()->stores())
            if (selected_.contains(store.id))
                stores.push_back(store.id);
    body["stores"] = stores;
    // Set just before the wait and cleared right after it, ahead of the failure test, so a failed
    // save can be tried again with the fields still filled.
    busy_ = true;
    std::exception_ptr failure;
    Json answer;
    try {
        // The idempotency key is made anew for each save, so that a repeat of this request can be
        // told from a separate one.
        answer = co_await client->postOnce(QStringLiteral("/employees/"), body, ApiClient::newIdempotencyKey());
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
    // The name and role come from the server's answer, so the notice shows what was actually
    // created.
    say(s.t(QStringLiteral("employeeSaved")) + QStringLiteral(": ") + JsonFields::text(answer, "username") + QStringLiteral(" · ")
            + s.t(QStringLiteral("role") + JsonFields::text(answer, "role")),
        QStringLiteral("ok"));
    Q_EMIT saved();
    co_return true;
}
