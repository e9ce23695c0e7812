#pragma once

#include "core/platform/PreferencesStore.h"

#include <QHash>

// Preferences in one JSON file that keeps each value's type. Every change rewrites the file
// through a temporary file that is synced and renamed over it, so a crash at any moment leaves
// either the old or the new state readable.
class JsonPreferencesStore : public PreferencesStore {
public:
    // Loads `filePath` if it exists. A file that cannot be read is kept aside (renamed with a
    // ".unreadable" suffix) and the store starts empty, so nothing overwrites it.
    explicit JsonPreferencesStore(QString filePath);

    // The file in the program's configuration folder.
    static QString defaultPath();

    [[nodiscard]] QVariant value(const QString &key) const override;
    [[nodiscard]] bool contains(const QString &key) const override;
    [[nodiscard]] QStringList keys() const override;
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;

    [[nodiscard]] QString filePath() const override { return path_; }

private:
    void load();
    void save(const QHash<QString, QVariant> &values) const;

    QString path_;
    QHash<QString, QVariant> values_;
};
