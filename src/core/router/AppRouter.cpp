/*
 * Keeps one current location and makes each change of it pass through the redirect rules.
 * Navigation and changes in sign-in or update state all end in go(), which repeats redirect()
 * until the path may stay and then stores and announces it. Page, sub-path and branch are worked
 * out from that location on each read, so a single signal covers them.
 */
#include "core/router/AppRouter.h"

#include "core/auth/AuthProvider.h"
#include "core/router/AppPage.h"
#include "core/update/UpdateService.h"

namespace {
const QString kLogin = QStringLiteral("/login");
const QString kUpdate = QStringLiteral("/update");

QVariantMap pageMap(const AppPage &p, int index)
{
    // The branch is the index in the full table, even in the filtered list, so "tarix" stays 3 for
    // a user who cannot open "kassa".
    return {{QStringLiteral("key"), p.key},
            {QStringLiteral("icon"), p.icon},
            {QStringLiteral("label"), p.label},
            {QStringLiteral("branch"), index}};
}
} // namespace

AppRouter::AppRouter(AuthProvider &auth, UpdateService &update, QObject *parent)
    : QObject(parent), auth_(auth), update_(update)
{
    // A new user can change both the allowed pages and the location; the page list is announced
    // first. Update state affects only the location.
    connect(&auth_, &AuthProvider::changed, this, [this] {
        Q_EMIT pagesChanged();
        reevaluate();
    });
    connect(&update_, &UpdateService::changed, this, &AppRouter::reevaluate);
    reevaluate();
}

QString AppRouter::firstSegment(const QString &path)
{
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.constFirst();
}

// The order of the checks is the priority: readiness, required update, sign-in, then role. No
// value means that p may stay.
std::optional<QString> AppRouter::redirect(const QString &p) const
{
    if (!auth_.ready())
        return std::nullopt;
    const bool required = update_.required();
    if (required && p != kUpdate)
        return kUpdate;
    // Only leaves the update screen; the next pass in go() turns "/" into the home page or the
    // login screen.
    if (!required && p == kUpdate)
        return QStringLiteral("/");
    if (auth_.signedIn()) {
        const AppUser &user = *auth_.user();
        // defaultPageFor returns a page this user may open, so a redirect to home settles on the
        // next pass.
        const QString home = u'/' + defaultPageFor(user);
        if (p == kLogin || p == QLatin1String("/") || p.isEmpty())
            return home;
        // Only the first segment is checked: "/tarix/shifts" follows the rule of "tarix". An
        // unknown page is left in place, with branch -1.
        const int index = branchIndexOf(firstSegment(p));
        if (index < 0)
            return std::nullopt;
        if (kPages().at(index).allowed(user))
            return std::nullopt;
        return home;
    }
    if (p != kLogin)
        return kLogin;
    return std::nullopt;
}

void AppRouter::go(const QString &path)
{
    QString target = path.isEmpty() ? QStringLiteral("/") : path;
    // Each step moves towards a fixed point; a few are enough ("/update" → "/" → the home page).
    for (int i = 0; i < 5; ++i) {
        const auto next = redirect(target);
        if (!next || *next == target)
            break;
        target = *next;
    }
    // An unchanged target emits nothing, so reevaluate() can run on every state signal without
    // causing needless navigation.
    if (target == location_)
        return;
    location_ = target;
    Q_EMIT locationChanged();
}

void AppRouter::reevaluate()
{
    go(location_);
}

QString AppRouter::page() const
{
    return firstSegment(location_);
}

QString AppRouter::sub() const
{
    const QStringList parts = location_.split(u'/', Qt::SkipEmptyParts);
    // "/tarix/shifts/7" gives "shifts/7"; "/tarix" gives an empty text.
    return parts.size() > 1 ? parts.mid(1).join(u'/') : QString();
}

int AppRouter::branch() const
{
    return branchIndexOf(page());
}

QVariantList AppRouter::visiblePages() const
{
    QVariantList out;
    if (!auth_.signedIn())
        return out;
    const auto &pages = kPages();
    for (int i = 0; i < pages.size(); ++i)
        if (pages.at(i).allowed(*auth_.user()))
            out << pageMap(pages.at(i), i);
    return out;
}

QVariantList AppRouter::allPages() const
{
    QVariantList out;
    const auto &pages = kPages();
    for (int i = 0; i < pages.size(); ++i)
        out << pageMap(pages.at(i), i);
    return out;
}
