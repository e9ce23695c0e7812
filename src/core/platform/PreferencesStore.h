#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// Key-value preferences that survive restarts. Values keep their type: bool, integer,
// double, text or list of texts.
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;

    // An invalid QVariant when the key is absent.
    [[nodiscard]] virtual QVariant value(const QString &key) const = 0;
    [[nodiscard]] virtual bool contains(const QString &key) const = 0;
    [[nodiscard]] virtual QStringList keys() const = 0;

    // Both return once the change is durable, and throw PlatformError when it could not be
    // stored; the previous state then stays in place.
    virtual void setValue(const QString &key, const QVariant &value) = 0;
    virtual void remove(const QString &key) = 0;

    // The file the preferences live in; empty when they are not in a file of their own.
    [[nodiscard]] virtual QString filePath() const { return {}; }
};
