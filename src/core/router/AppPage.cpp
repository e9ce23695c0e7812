/*
 * Holds the ordered table of pages with the role rule for each, and answers lookups on it. The
 * table is built once and shared by reference; its order drives the navigation, the choice of a
 * user's start page and the indexes handed out as branches. Moving an entry therefore changes all
 * three.
 */
#include "core/router/AppPage.h"

namespace {
using Rule = std::function<bool(const AppUser &)>;

// The rule owns its moved-in role list, since it outlives this call inside the static table. A
// producer is refused whatever the role; anyCompanyRoles leaves that test out.
Rule storeRoles(QStringList roles)
{
    return [roles = std::move(roles)](const AppUser &u) { return !u.isProducer() && u.hasRole(roles); };
}

Rule anyCompanyRoles(QStringList roles)
{
    return [roles = std::move(roles)](const AppUser &u) { return u.hasRole(roles); };
}

const QString O = QStringLiteral("OWNER");
const QString M = QStringLiteral("MANAGER");
const QString K = QStringLiteral("KASSIR");
const QString W = QStringLiteral("OMBORCHI");
const QString A = QStringLiteral("AGENT");
} // namespace

const QList<AppPage> &kPages()
{
    static const QList<AppPage> pages = {
        {QStringLiteral("kassa"), QStringLiteral("point_of_sale"), QStringLiteral("navKassa"), storeRoles({O, M, K}), {}},
        {QStringLiteral("amallar"), QStringLiteral("bolt"), QStringLiteral("navAmallar"), storeRoles({O, M, K}), {}},
        {QStringLiteral("dashboard"), QStringLiteral("dashboard"), QStringLiteral("navDashboard"), anyCompanyRoles({O, M}), {}},
        {QStringLiteral("tarix"), QStringLiteral("history"), QStringLiteral("navTarix"), storeRoles({O, M, K, W}), {}},
        {QStringLiteral("mijozlar"), QStringLiteral("people"), QStringLiteral("navMijozlar"), storeRoles({O, M, K}), {}},
        {QStringLiteral("ombor"), QStringLiteral("inventory_2"), QStringLiteral("navOmbor"), anyCompanyRoles({O, M, W}), {}},
        {QStringLiteral("hisobot"), QStringLiteral("insights"), QStringLiteral("navHisobot"), storeRoles({O, M}), {}},
        {QStringLiteral("kunlik"), QStringLiteral("calendar_month"), QStringLiteral("navKunlik"), storeRoles({O, M}), {}},
        {QStringLiteral("statistika"), QStringLiteral("trending_up"), QStringLiteral("navStatistika"), storeRoles({O, M}), {}},
        {QStringLiteral("b2b"), QStringLiteral("hub"), QStringLiteral("navB2B"), anyCompanyRoles({O, M, W, A}), {}},
        {QStringLiteral("sozlamalar"), QStringLiteral("settings"), QStringLiteral("navSozlamalar"), [](const AppUser &) { return true; }, {}},
    };
    return pages;
}

QString defaultPageFor(const AppUser &user)
{
    // Table order decides. A user matched only by lists containing OMBORCHI gets "tarix", or
    // "ombor" when isProducer() is true.
    for (const AppPage &page : kPages())
        if (page.allowed(user))
            return page.key;
    // The last entry's rule accepts everyone, so the loop above returns first as long as that
    // entry stays.
    return kPages().constLast().key;
}

int branchIndexOf(const QString &key)
{
    const auto &pages = kPages();
    // Exact, case-sensitive match: "tarix" gives 3, while an empty key gives -1, so check the
    // result before indexing.
    for (int i = 0; i < pages.size(); ++i)
        if (pages.at(i).key == key)
            return i;
    return -1;
}
