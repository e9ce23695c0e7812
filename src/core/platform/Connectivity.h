#pragma once

#include <QObject>

// Network reachability as the platform reports it.
class Connectivity : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    [[nodiscard]] virtual bool isOnline() const = 0;

Q_SIGNALS:
    // Emitted whenever reachability changes.
    void changed(bool online);
};
