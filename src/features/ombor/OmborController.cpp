/*
 * Decides which warehouse tabs exist and which one is current. The tab list depends on the
 * producer flag and its labels on the language, so changes to services or settings are passed on
 * as `tabsChanged`.
 */
#include "OmborController.h"

OmborController::OmborController(QObject *parent)
    : OmborBase(parent)
{
    connect(this, &OmborBase::servicesChanged, this, [this] {
        // The labels follow a language switch.
        if (SettingsController *s = settings()) {
            // `servicesChanged` can fire many times for the same settings object; dropping the old
            // connection first keeps one language change from emitting `tabsChanged` several
            // times.
            disconnect(s, nullptr, this, nullptr);
            connect(s, &SettingsController::changed, this, &OmborController::tabsChanged);
        }
        Q_EMIT tabsChanged();
    });
}

QStringList OmborController::tabIds(bool producer)
{
    if (producer)
        return {QStringLiteral("products"), QStringLiteral("suppliers")};
    return {QStringLiteral("products"), QStringLiteral("stocks"), QStringLiteral("lowstock"),
            QStringLiteral("movements"), QStringLiteral("suppliers")};
}

QVariantList OmborController::tabs() const
{
    const S s = strings();
    QVariantList out;
    for (const QString &id : tabIds(producer())) {
        const QString key = id == QLatin1String("products")   ? QStringLiteral("tabProducts")
                            : id == QLatin1String("stocks")   ? QStringLiteral("tabStocks")
                            : id == QLatin1String("lowstock") ? QStringLiteral("lowStockTab")
                                                              : id;
        out << QVariantMap{{QStringLiteral("value"), id}, {QStringLiteral("key"), key}, {QStringLiteral("label"), s.t(key)}};
    }
    return out;
}

QString OmborController::tab() const
{
    // The chosen tab is kept even when hidden: "stocks" reads as "products" for a producer and
    // comes back once the flag is false.
    return tabIds(producer()).contains(tab_) ? tab_ : QStringLiteral("products");
}

void OmborController::setTab(const QString &tab)
{
    if (tab_ == tab)
        return;
    tab_ = tab;
    Q_EMIT tabsChanged();
}
