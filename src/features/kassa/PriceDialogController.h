#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "core/settings/SettingsController.h"

// The price dialog of a cart line: starts with the price as a whole number and gives back any
// price of 0 or more.
class PriceDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // For the language of the warning.
    Q_PROPERTY(SettingsController *settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)

public:
    using QObject::QObject;

    Q_INVOKABLE void openFor(double price);
    // True when the dialog may close; emits `saved` for a price of 0 or more. A field without
    // a number warns and keeps the dialog, so that an emptied field never sells the line for 0.
    Q_INVOKABLE bool save();

    [[nodiscard]] static QString prefillFor(double price);

    [[nodiscard]] SettingsController *settings() const { return settings_; }
    void setSettings(SettingsController *settings);
    [[nodiscard]] QString text() const { return text_; }
    void setText(const QString &text);

Q_SIGNALS:
    void settingsChanged();
    void changed();
    void saved(double price);
    void toast(const QString &message, const QString &kind);

private:
    QPointer<SettingsController> settings_;
    QString text_;
};
