/*
 * Decides which tabs exist for the current user and keeps the chosen one valid. tabKeys is the
 * single source for order and visibility: the tab bar, the shown tab and setTab all consult it.
 */
#include "SozlamalarController.h"

QStringList SozlamalarController::tabKeys() const
{
    QStringList keys{QStringLiteral("profile"), QStringLiteral("kassa"), QStringLiteral("company"),
                     QStringLiteral("printer"), QStringLiteral("stores")};
    if (manager())
        keys << QStringLiteral("employees");
    keys << QStringLiteral("device");
    return keys;
}

QVariantList SozlamalarController::tabs() const
{
    // Maps tab keys to string keys, not to translated text, so it can be built once and still
    // follow a language change. A tab added to tabKeys needs an entry here.
    static const QHash<QString, QString> labels{
        {QStringLiteral("profile"), QStringLiteral("tabProfile")}, {QStringLiteral("kassa"), QStringLiteral("cashierMode")},
        {QStringLiteral("company"), QStringLiteral("company")},    {QStringLiteral("printer"), QStringLiteral("printer")},
        {QStringLiteral("stores"), QStringLiteral("stores")},      {QStringLiteral("employees"), QStringLiteral("tabEmployees")},
        {QStringLiteral("device"), QStringLiteral("tabDevice")}};
    const S s = strings();
    QVariantList out;
    for (const QString &key : tabKeys())
        out << QVariantMap{{QStringLiteral("value"), key}, {QStringLiteral("label"), s.t(labels.value(key))}};
    return out;
}

QString SozlamalarController::tab() const
{
    // Checked on every read because the role can change after the choice: a stored "employees"
    // reads as "profile" once the user is no longer a manager.
    return tabKeys().contains(tab_) ? tab_ : QStringLiteral("profile");
}

void SozlamalarController::setTab(const QString &key)
{
    const QString next = tabKeys().contains(key) ? key : QStringLiteral("profile");
    if (next == tab_)
        return;
    tab_ = next;
    Q_EMIT tabChanged();
}

void SozlamalarController::start(const QString &sub)
{
    // Call it after auth is set; before that manager() is false and "employees" would become
    // "profile".
    setTab(sub);
}

void SozlamalarController::servicesNotified()
{
    Q_EMIT tabsChanged();
    Q_EMIT tabChanged();
}
