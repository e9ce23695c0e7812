#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;

// The one snack bar of the program. Screens and controllers call `show`; the root places a
// ToastHost that draws the current toast. A new toast replaces the shown one at once.
class Toaster : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    // "ok", "warn", "err" or "info"; any other asked kind shows as "ok".
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    // Raised by every toast, so that the host can restart its entrance even for the same text.
    Q_PROPERTY(int serial READ serial NOTIFY changed)

public:
    explicit Toaster(QObject *parent = nullptr);

    // The singleton of the engine that created `context`, or null outside QML.
    [[nodiscard]] static Toaster *of(const QObject *context);

    [[nodiscard]] static QString kindOf(const QString &type);
    [[nodiscard]] static QString iconFor(const QString &type);
    [[nodiscard]] static int durationMsFor(const QString &type);

    Q_INVOKABLE void show(const QString &message, const QString &type = QStringLiteral("ok"));
    Q_INVOKABLE void hide();

    [[nodiscard]] bool shown() const { return shown_; }
    [[nodiscard]] QString message() const { return message_; }
    [[nodiscard]] QString kind() const { return kind_; }
    [[nodiscard]] QString icon() const { return iconFor(kind_); }
    [[nodiscard]] int serial() const { return serial_; }
    [[nodiscard]] int remainingMs() const { return timer_.isActive() ? timer_.remainingTime() : 0; }

Q_SIGNALS:
    void changed();

private:
    bool shown_ = false;
    QString message_;
    QString kind_ = QStringLiteral("ok");
    int serial_ = 0;
    QTimer timer_;
};
