#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

// Key-value preferences that survive restarts. Values keep their type: bool, integer,
// double, text or list of texts.
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;

    // An invalid QVariant when the key is absent.
    [[nodiscard]] virtual QVariant value(const QString &key) const = 0;
    [[nodiscard]] virtual bool contains(const QString &key) const = 0;
    [[nodiscard]] virtual QStringList keys() const = 0;

    // Both change the held state at once. A store backed by a file writes it afterwards, off the
    // caller's thread; a failed write is reported to the write-failure handler, and the next change
    // writes everything held again.
    virtual void setValue(const QString &key, const QVariant &value) = 0;
    virtual void remove(const QString &key) = 0;

    // Waits until the changes made so far are durable; throws PlatformError when the last write failed.
    virtual void flush() {}
    // Called on the thread that created the store, with the error, each time a write fails.
    virtual void setWriteFailureHandler(std::function<void(const QString &)> handler) { (void)handler; }

    // The file the preferences live in; empty when they are not in a file of their own.
    [[nodiscard]] virtual QString filePath() const { return {}; }
};
