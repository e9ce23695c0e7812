#pragma once

#include <QUrl>

// Opens an address in an external application (browser, store, messenger).
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // False when no application took the address.
    virtual bool open(const QUrl &url) = 0;
};
