#pragma once

#include "core/platform/UrlLauncher.h"

// Opens addresses with the desktop's default application.
class DesktopUrlLauncher : public UrlLauncher {
public:
    bool open(const QUrl &url) override;
};
