/*
 * Fetches the employee accounts and turns them into display rows, and sends the deactivation and
 * PIN requests. A load keeps the raw answer in `employees_`, from which `build` derives `rows_`
 * using the stores and user id of the signed-in account. Overlapping loads are told apart by a
 * generation counter, so only the latest one writes its result. A successful deactivation loads
 * the list again, while a PIN change leaves it as it is.
 */
#include "EmployeesTabController.h"

#include "shared/ui/ErrorText.h"
#include "shared/ui/JsonVariant.h"

#include <QRegularExpression>

void EmployeesTabController::load() { QCoro::connect(loadAsync(), this, [] {}); }

// The keys are the server's role codes. A role not in the table gives an empty string, so the view
// must cope with having no tone.
QString EmployeesTabController::roleTone(const QString &role)
{
    static const QHash<QString, QString> tones{{QStringLiteral("OWNER"), QStringLiteral("accent")},
                                               {QStringLiteral("MANAGER"), QStringLiteral("info")},
                                               {QStringLiteral("KASSIR"), QStringLiteral("good")},
                                               {QStringLiteral("OMBORCHI"), QStringLiteral("warn")}};
    return tones.value(role);
}

QCoro::Task<> EmployeesTabController::loadAsync()
{
    QPointer<EmployeesTabController> self(this);
    QPointer<ApiClient> client = api();
    // Each load takes the next number. If load 1 is still waiting when load 2 starts, the counter
    // stands at 2 and the answer to load 1 is dropped when it arrives.
    const quint64 generation = ++generation_;
    loading_ = true;
    error_.clear();
    Q_EMIT stateChanged();
    std::exception_ptr failure;
    Json list;
    try {
        // Thrown rather than returned, so that a missing client ends like a failed request, with
        // `error_` set and `loading_` cleared.
        if (!client)
            throw std::runtime_error("no server");
        list = co_await client->all(QStringLiteral("/employees/"));
    } catch (...) {
        failure = std::current_exception();
    }
    // `self` must be tested first, since `generation_` is a member of an object that may be gone.
    // An outdated load leaves `loading_` alone because the newer one still needs it.
    if (!self || generation != generation_)
        co_return;
    loading_ = false;
    // On failure the previous rows stay, with the error beside them.
    if (failure) {
        error_ = describeError(failure, strings());
    } else {
        employees_ = jsonToVariant(list).toList();
        build();
    }
    Q_EMIT stateChanged();
    // Emitted after a failed load too; listeners must look at `error` to tell the two apart.
    Q_EMIT loaded();
}

// Rewrites `rows_` without emitting anything; the caller has to emit `stateChanged` afterwards.
void EmployeesTabController::build()
{
    const S s = strings();
    QHash<qint64, QString> storeNames;
    if (auth())
        for (const StoreBrief &store : auth()->stores())
            storeNames.insert(store.id, store.name);
    const qint64 me = auth() ? auth()->userId() : 0;
    rows_.clear();
    for (const QVariant &v : employees_) {
        const QVariantMap m = v.toMap();
        const qint64 id = m.value(QStringLiteral("id")).toLongLong();
        const QString username = m.value(QStringLiteral("username")).toString();
        const QString first = m.value(QStringLiteral("first_name")).toString();
        const QString role = m.value(QStringLiteral("role")).toString();
        const QVariant activeValue = m.value(QStringLiteral("is_active"));
        // Only an explicit false makes an account inactive; a missing or non-boolean value counts
        // as active.
        const bool active = activeValue.typeId() != QMetaType::Bool || activeValue.toBool();
        // Trimming removes the joining space when either name is missing. First name "Ali", no
        // last name and phone "123" give "Ali · 123"; with no names at all the phone stands alone.
        QString names = (first + u' ' + m.value(QStringLiteral("last_name")).toString()).trimmed();
        if (const QString phone = m.value(QStringLiteral("phone")).toString(); !phone.isEmpty())
            names = names.isEmpty() ? phone : names + QStringLiteral(" · ") + phone;
        QStringList stores;
        for (const QVariant &sid : m.value(QStringLiteral("stores")).toList()) {
            const qint64 storeId = sid.toLongLong();
            // A store the signed-in user cannot see still shows that there is one.
            stores << storeNames.value(storeId, u'#' + QString::number(storeId));
        }
        // An empty store list means access to all stores, not to none.
        QString storesLine = s.t(QStringLiteral("storeAccess")) + QStringLiteral(": ")
                             + (stores.isEmpty() ? s.t(QStringLiteral("all")) : stores.join(QStringLiteral(", ")));
        if (!active)
            storesLine += QStringLiteral(" · ") + s.t(QStringLiteral("inactive"));
        // The row for one's own account never offers deactivation, nor does one that is already
        // inactive.
        rows_ << QVariantMap{{QStringLiteral("id"), id},
                             {QStringLiteral("username"), username},
                             {QStringLiteral("letterName"), first.isEmpty() ? username : first},
                             {QStringLiteral("roleLabel"), s.t(QStringLiteral("role") + role)},
                             {QStringLiteral("roleTone"), roleTone(role)},
                             {QStringLiteral("names"), names},
                             {QStringLiteral("storesLine"), storesLine},
                             {QStringLiteral("active"), active},
                             {QStringLiteral("canDeactivate"), active && id != me}};
    }
}

QString EmployeesTabController::deactivateQuestion(const QString &username) const
{
    return strings().t(QStringLiteral("deactivate")) + QStringLiteral(": ") + username + u'?';
}

void EmployeesTabController::deactivate(qint64 id, const QString &username)
{
    QCoro::connect(deactivateAsync(id, username), this, [](bool) {});
}

// `username` is taken by value because it is used after the wait, when a reference to the caller's
// string could dangle.
QCoro::Task<bool> EmployeesTabController::deactivateAsync(qint64 id, QString username)
{
    QPointer<EmployeesTabController> self(this);
    QPointer<ApiClient> client = api();
    if (!client)
        co_return false;
    std::exception_ptr failure;
    try {
        co_await client->post(QStringLiteral("/employees/%1/deactivate/").arg(id));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        sayError(failure);
        co_return false;
    }
    // Told before the reload, so the notice does not wait for a second request.
    say(strings().t(QStringLiteral("deactivated")) + QStringLiteral(": ") + username, QStringLiteral("ok"));
    // The reload brings the new active state into the rows. Its failure shows in `error_` but does
    // not change the result, since the deactivation has already succeeded. No member is touched
    // after this wait.
    co_await loadAsync();
    co_return true;
}

void EmployeesTabController::setPin(qint64 id, const QString &username, const QString &pin, bool remove)
{
    QCoro::connect(setPinAsync(id, username, pin, remove), this, [](bool) {});
}

// The strings are by value, as the coroutine may outlive the caller's arguments.
QCoro::Task<bool> EmployeesTabController::setPinAsync(qint64 id, QString username, QString pin, bool remove)
{
    QPointer<EmployeesTabController> self(this);
    QPointer<ApiClient> client = api();
    const S s = strings();
    // Removal ignores whatever is in the field and sends an empty PIN.
    const QString value = remove ? QString() : pin.trimmed();
    static const QRegularExpression format(QStringLiteral("^\\d{4,6}$"));
    // Checked before the client, so a badly formed PIN is reported even with no server. "1234" and
    // "123456" pass; "123" and "12a4" do not.
    if (!value.isEmpty() && !format.match(value).hasMatch()) {
        say(s.t(QStringLiteral("pinFormat")), QStringLiteral("warn"));
        co_return false;
    }
    if (!client)
        co_return false;
    Json body;
    body["pin"] = value.toStdString();
    std::exception_ptr failure;
    try {
        co_await client->post(QStringLiteral("/employees/%1/set-pin/").arg(id), body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (failure) {
        sayError(failure);
        co_return false;
    }
    say(value.isEmpty() ? s.t(QStringLiteral("removePin")) : s.t(QStringLiteral("pinSaved")) + QStringLiteral(": ") + username,
        QStringLiteral("ok"));
    co_return true;
}
