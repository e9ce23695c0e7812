#pragma once

#include "SettingsBase.h"

#include <QVariantList>

// The settings page's frame: which tabs the signed-in user sees and which one is shown.
class SozlamalarController : public SettingsBase {
    Q_OBJECT
    QML_ELEMENT

    // Each {value, label}, in the order of the tab bar.
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY tabsChanged)
    Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY tabChanged)

public:
    using SettingsBase::SettingsBase;

    [[nodiscard]] QStringList tabKeys() const;
    [[nodiscard]] QVariantList tabs() const;
    [[nodiscard]] QString tab() const;
    // A tab the user does not see shows the profile tab.
    void setTab(const QString &key);
    // The route's value before any choice in the tab bar.
    Q_INVOKABLE void start(const QString &sub);

Q_SIGNALS:
    void tabsChanged();
    void tabChanged();

protected:
    void servicesNotified() override;

private:
    QString tab_ = QStringLiteral("profile");
};
