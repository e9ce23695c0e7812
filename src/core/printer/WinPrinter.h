#pragma once

#include <QString>

class PreferencesStore;

// A printer of the Windows print system, by name. Kept for the saved key: this platform
// prints over Bluetooth LE only, so nothing is sent here.
class WinPrinter {
public:
    explicit WinPrinter(const PreferencesStore &prefs);

    // "" when none is saved.
    [[nodiscard]] const QString &name() const { return name_; }

private:
    QString name_;
};
