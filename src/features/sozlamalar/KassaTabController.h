#pragma once

#include "SettingsBase.h"

// The till tab: the till's switches, the customer display link of the current store, the
// scale's barcode settings and the cash drawer.
class KassaTabController : public SettingsBase {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool autoPrint READ autoPrint NOTIFY changed)
    Q_PROPERTY(bool showProfit READ showProfit NOTIFY changed)
    Q_PROPERTY(bool askCash READ askCash NOTIFY changed)
    Q_PROPERTY(bool displayRemote READ displayRemote NOTIFY changed)
    Q_PROPERTY(bool drawerOnCash READ drawerOnCash NOTIFY changed)
    // "" when the current store has no display token.
    Q_PROPERTY(QString displayAddress READ displayAddress NOTIFY changed)
    // 0 weight, 1 price, 2 off.
    Q_PROPERTY(int scaleIndex READ scaleIndex NOTIFY changed)
    Q_PROPERTY(QString scalePrefix READ scalePrefix NOTIFY changed)

public:
    using SettingsBase::SettingsBase;

    static constexpr int prefixLength = 2;

    [[nodiscard]] bool autoPrint() const { return settings() && settings()->autoPrint(); }
    [[nodiscard]] bool showProfit() const { return settings() && settings()->showProfit(); }
    [[nodiscard]] bool askCash() const { return settings() && settings()->askCash(); }
    [[nodiscard]] bool displayRemote() const { return settings() && settings()->displayRemote(); }
    [[nodiscard]] bool drawerOnCash() const { return settings() && settings()->drawerOnCash(); }
    [[nodiscard]] QString displayAddress() const;
    [[nodiscard]] int scaleIndex() const;
    [[nodiscard]] QString scalePrefix() const { return settings() ? settings()->scalePrefix() : QString(); }

    Q_INVOKABLE void chooseScale(int index);
    // At most two digits; anything else warns and keeps the stored prefix.
    Q_INVOKABLE void submitScalePrefix(const QString &text);
    Q_INVOKABLE void openDisplay();
    Q_INVOKABLE void copyDisplayLink() { copyText(displayAddress()); }

Q_SIGNALS:
    void changed();

protected:
    void servicesNotified() override { Q_EMIT changed(); }
};
