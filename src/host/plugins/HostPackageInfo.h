#pragma once

#include "core/platform/PackageInfo.h"

// Name and version of this build, host name and system of the computer.
class HostPackageInfo : public PackageInfo {
public:
    [[nodiscard]] QString appName() const override;
    [[nodiscard]] QString version() const override;
    [[nodiscard]] QString hostName() const override;
    [[nodiscard]] QString platform() const override;
};
