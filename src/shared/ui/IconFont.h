#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The Material Icons font, compiled into the kit's resources and registered on first use.
// Icon names are the font's ligatures ("inbox", "refresh", "check_circle").
class IconFont : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // The family to draw icons with; empty when the font could not be loaded.
    Q_PROPERTY(QString family READ family CONSTANT)

public:
    explicit IconFont(QObject *parent = nullptr);

    // Registers the font once per process and gives its family.
    [[nodiscard]] static QString family();
};
