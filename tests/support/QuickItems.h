#pragma once

#include <QQuickItem>
#include <QString>

// The first item of that object name at or below `item`. Items made by loaders and views are
// not always QObject children of the root, so this walks the item tree.
inline QQuickItem *itemNamed(QQuickItem *item, const QString &name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = itemNamed(child, name))
            return found;
    return nullptr;
}
