#pragma once

#include <QString>

// What the program knows of itself and of the computer it runs on.
class PackageInfo {
public:
    virtual ~PackageInfo() = default;

    [[nodiscard]] virtual QString appName() const = 0;
    // Empty when the platform does not know it.
    [[nodiscard]] virtual QString version() const = 0;
    [[nodiscard]] virtual QString hostName() const = 0;
    // The running system's own word: "linux", "macos", "windows".
    [[nodiscard]] virtual QString platform() const = 0;
};
