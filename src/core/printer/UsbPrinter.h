#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

class PreferencesStore;

// A printer on a USB port. The saved vendor and product id name the printer; where the kernel
// holds the printer (its printer class driver) the job is written to the device node it made,
// chosen in the printer tab from `devices`.
class UsbPrinter {
public:
    explicit UsbPrinter(const PreferencesStore &prefs);

    [[nodiscard]] const std::optional<int> &vendorId() const { return vendorId_; }
    [[nodiscard]] const std::optional<int> &productId() const { return productId_; }
    // "" when none is chosen.
    [[nodiscard]] const QString &path() const { return path_; }
    void setPath(const QString &path) { path_ = path; }

    // The printer device nodes of this computer, sorted.
    [[nodiscard]] static QStringList devices(const QString &folder = QStringLiteral("/dev/usb"));
    // Opens the node for writing and closes it again; throws PlatformError when it cannot.
    static void check(const QString &path);
    // Writes the job in chunks; throws PlatformError with the system's text on failure.
    static void send(const QString &path, const QByteArray &bytes, qsizetype chunk);

private:
    std::optional<int> vendorId_;
    std::optional<int> productId_;
    QString path_;
};
