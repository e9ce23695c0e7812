#pragma once

#include <QString>

// Hands a saved file to the user when no application opens it by default.
class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    // Opens the file with its default application, or else offers it to the user
    // (on desktops: reveals it in the file manager). False when neither worked.
    virtual bool share(const QString &filePath) = 0;
};
