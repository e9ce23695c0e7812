#include "shared/ui/IconFont.h"

#include <QFontDatabase>

IconFont::IconFont(QObject *parent) : QObject(parent) {}

QString IconFont::family()
{
    static const QString loaded = [] {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        return families.value(0);
    }();
    return loaded;
}
