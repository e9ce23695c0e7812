/*
 * Builds the profile tab's display values from the signed-in user and the settings, and carries
 * out the user's choices. Reads have a fallback for a missing service, so the tab can be shown
 * before its services are set. Choosing a store goes through the auth provider and then asks for a
 * full sync; the other choices are settings writes. Exceptions from these writes become error
 * toasts and do not reach QML.
 */
#include "ProfileTabController.h"

#include "core/storage/PrefKeys.h"
#include "core/utils/JsonFields.h"

const QStringList ProfileTabController::languages{QStringLiteral("uz"), QStringLiteral("ru"), QStringLiteral("en")};

QVariantList ProfileTabController::rows() const
{
    const AuthProvider *a = auth();
    if (!a || !a->user())
        return {};
    const AppUser &user = *a->user();
    const S s = strings();
    const auto row = [](const QString &label, const QString &value) {
        return QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
    };
    QString phone = JsonFields::text(user.raw, "phone");
    QStringList own;
    for (const StoreBrief &store : user.stores)
        own << store.name;
    // Role and company type are translated through joined keys: role "OWNER" looks up "roleOWNER".
    // A user with no stores of their own is shown as having access to all of them.
    return {row(s.t(QStringLiteral("username")), user.username),
            row(s.t(QStringLiteral("name")), user.displayName()),
            row(s.t(QStringLiteral("phone")), phone.isEmpty() ? QStringLiteral("—") : phone),
            row(s.t(QStringLiteral("role")), s.t(QStringLiteral("role") + user.role)),
            row(s.t(QStringLiteral("company")),
                user.company.name + QStringLiteral(" · ") + s.t(QStringLiteral("type") + user.company.type)),
            row(s.t(QStringLiteral("storeAccess")), own.isEmpty() ? s.t(QStringLiteral("all")) : own.join(QStringLiteral(", ")))};
}

QVariantList ProfileTabController::stores() const
{
    QVariantList out;
    if (const AuthProvider *a = auth())
        for (const StoreBrief &store : a->stores())
            out << QVariantMap{{QStringLiteral("id"), store.id}, {QStringLiteral("name"), store.name}};
    return out;
}

// The position refers to the same list, in the same order, as stores(). It is -1 when nobody is
// signed in, no store is chosen, or the chosen one is not in the list.
int ProfileTabController::storeIndex() const
{
    const AuthProvider *a = auth();
    if (!a || !a->storeId())
        return -1;
    for (qsizetype i = 0; i < a->stores().size(); ++i)
        if (a->stores()[i].id == *a->storeId())
            return int(i);
    return -1;
}

int ProfileTabController::langIndex() const
{
    // An unlisted language makes indexOf return -1, which max lifts to 0, the entry for "uz".
    return settings() ? int(std::max<qsizetype>(0, languages.indexOf(settings()->lang()))) : 0;
}

int ProfileTabController::theme() const
{
    // Without settings the theme reads as dark.
    return settings() ? int(settings()->themeMode()) : 2;
}

QString ProfileTabController::currency() const
{
    return settings() ? settings()->currency() : QString();
}

bool ProfileTabController::showProfit() const
{
    return settings() && settings()->showProfit();
}

QString ProfileTabController::clearFavoritesText() const
{
    const qsizetype count = settings() ? settings()->favorites().size() : 0;
    return strings().t(QStringLiteral("clearFavorites")) + QStringLiteral(" (") + QString::number(count) + u')';
}

void ProfileTabController::chooseStore(qint64 id)
{
    AuthProvider *a = auth();
    if (!a)
        return;
    QString name;
    for (const StoreBrief &store : a->stores())
        if (store.id == id)
            name = store.name;
    // A refused store ends the method here, so neither the toast nor the full pull happens for a
    // switch that did not take place.
    try {
        a->setStore(id);
    } catch (...) {
        sayError(std::current_exception());
        return;
    }
    say(strings().t(QStringLiteral("store")) + QStringLiteral(": ") + name, QStringLiteral("info"));
    // The till follows the new store; nobody waits for it.
    if (SyncService *s = sync())
        s->requestFullPull();
}

void ProfileTabController::chooseLanguage(int index)
{
    // The index counts in `languages`, the order langIndex reports, so reordering that list
    // changes what a choice means.
    if (!settings() || index < 0 || index >= languages.size())
        return;
    try {
        settings()->setLang(languages[index]);
    } catch (...) {
        sayError(std::current_exception());
    }
}

void ProfileTabController::chooseTheme(int mode)
{
    // The range is checked before the cast below, since the cast itself would let other numbers
    // through.
    if (!settings() || mode < 0 || mode > 2)
        return;
    try {
        settings()->setTheme(SettingsController::ThemeMode(mode));
    } catch (...) {
        sayError(std::current_exception());
    }
}

void ProfileTabController::submitCurrency(const QString &text)
{
    if (write(PrefKeys::currency, text.trimmed()))
        say(strings().t(QStringLiteral("saved")), QStringLiteral("ok"));
}

void ProfileTabController::clearFavorites()
{
    if (write(PrefKeys::favorites, QStringList()))
        say(strings().t(QStringLiteral("saved")), QStringLiteral("ok"));
}
