#pragma once

#include "core/auth/AppUser.h"

#include <QList>
#include <QString>
#include <functional>

// One page of the program: its key (also its location "/" + key), navigation icon and label,
// and who may open it. `screen` is the QML document of the page; an empty one means the page
// has no screen yet and shows its label as an empty state.
struct AppPage {
    QString key;
    QString icon;  // Material icon name
    QString label; // string key
    std::function<bool(const AppUser &)> allowed;
    QString screen;
};

// The single table of pages, in navigation order.
[[nodiscard]] const QList<AppPage> &kPages();
// The first page the user may open; the last page when none.
[[nodiscard]] QString defaultPageFor(const AppUser &user);
// The page's index in kPages, or -1.
[[nodiscard]] int branchIndexOf(const QString &key);
