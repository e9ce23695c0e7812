#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "core/settings/SettingsController.h"

// The quantity dialog of a cart line: starts with the quantity in plain digits ("1234.5") and
// gives back any quantity; 0 or less removes the line.
class QtyDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // For the language of the warning.
    Q_PROPERTY(SettingsController *settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)

public:
    using QObject::QObject;

    Q_INVOKABLE void openFor(double qty);
    // True, with `saved` emitted, when the dialog may close. A field without a number warns
    // and keeps the dialog, so that an emptied field never drops the line by mistake.
    Q_INVOKABLE bool save();

    [[nodiscard]] static QString prefillFor(double qty);

    [[nodiscard]] SettingsController *settings() const { return settings_; }
    void setSettings(SettingsController *settings);
    [[nodiscard]] QString text() const { return text_; }
    void setText(const QString &text);

Q_SIGNALS:
    void settingsChanged();
    void changed();
    void saved(double qty);
    void toast(const QString &message, const QString &kind);

private:
    QPointer<SettingsController> settings_;
    QString text_;
};
