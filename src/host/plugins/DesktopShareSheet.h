#pragma once

#include "core/platform/ShareSheet.h"

// Desktops have no share sheet: the saved file is shown in the file manager instead.
class DesktopShareSheet : public ShareSheet {
public:
    bool share(const QString &filePath) override;
};
