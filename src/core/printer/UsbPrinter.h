#pragma once

#include <optional>

class PreferencesStore;

// A printer on a USB port, by vendor and product id. Kept for the saved keys: this platform
// prints over Bluetooth LE only, so nothing is sent here.
class UsbPrinter {
public:
    explicit UsbPrinter(const PreferencesStore &prefs);

    [[nodiscard]] const std::optional<int> &vendorId() const { return vendorId_; }
    [[nodiscard]] const std::optional<int> &productId() const { return productId_; }

private:
    std::optional<int> vendorId_;
    std::optional<int> productId_;
};
