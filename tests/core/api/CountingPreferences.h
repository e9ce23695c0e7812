/*
 * Lets a test see how often a store is written to. Calls go on to the wrapped store, and only
 * `setValue` raises the counter, not `remove`. The store is held by reference and must outlive
 * this object.
 */
#pragma once

#include "core/platform/PreferencesStore.h"

// Passes everything to a real store and counts the writes.
class CountingPreferences : public PreferencesStore {
public:
    explicit CountingPreferences(PreferencesStore &inner) : inner_(inner) {}

    [[nodiscard]] QVariant value(const QString &key) const override { return inner_.value(key); }
    [[nodiscard]] bool contains(const QString &key) const override { return inner_.contains(key); }
    [[nodiscard]] QStringList keys() const override { return inner_.keys(); }
    void setValue(const QString &key, const QVariant &value) override
    {
        ++writes;
        inner_.setValue(key, value);
    }
    void remove(const QString &key) override { inner_.remove(key); }

    int writes = 0;

private:
    PreferencesStore &inner_;
};
