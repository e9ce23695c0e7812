#pragma once

#include "SettingsBase.h"

#include <QVariantList>

// The profile tab: who is signed in, the working store, language, theme, currency and the
// till's display options. Everything here is local and works offline.
class ProfileTabController : public SettingsBase {
    Q_OBJECT
    QML_ELEMENT

    // Each {label, value}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    // Each {id, name}; empty hides the store choice.
    Q_PROPERTY(QVariantList stores READ stores NOTIFY changed)
    Q_PROPERTY(int storeIndex READ storeIndex NOTIFY changed)
    Q_PROPERTY(int langIndex READ langIndex NOTIFY changed)
    // 0 system, 1 light, 2 dark.
    Q_PROPERTY(int theme READ theme NOTIFY changed)
    Q_PROPERTY(QString currency READ currency NOTIFY changed)
    Q_PROPERTY(bool showProfit READ showProfit NOTIFY changed)
    Q_PROPERTY(QString clearFavoritesText READ clearFavoritesText NOTIFY changed)

public:
    using SettingsBase::SettingsBase;

    [[nodiscard]] QVariantList rows() const;
    [[nodiscard]] QVariantList stores() const;
    [[nodiscard]] int storeIndex() const;
    [[nodiscard]] int langIndex() const;
    [[nodiscard]] int theme() const;
    [[nodiscard]] QString currency() const;
    [[nodiscard]] bool showProfit() const;
    [[nodiscard]] QString clearFavoritesText() const;

    Q_INVOKABLE void chooseStore(qint64 id);
    Q_INVOKABLE void chooseLanguage(int index);
    Q_INVOKABLE void chooseTheme(int mode);
    Q_INVOKABLE void submitCurrency(const QString &text);
    Q_INVOKABLE void clearFavorites();

    static const QStringList languages;

Q_SIGNALS:
    void changed();

protected:
    void servicesNotified() override { Q_EMIT changed(); }
};
