#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "core/settings/SettingsController.h"

// A dialog that edits one number of a cart line (its price or its quantity): the field, the
// check that it holds a number, and the answer. The kinds differ in the text the field starts
// with and in which numbers they give back.
class LineNumberDialogController : public QObject {
    Q_OBJECT
    QML_ANONYMOUS

    // For the language of the warning.
    Q_PROPERTY(SettingsController *settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)

public:
    using QObject::QObject;

    Q_INVOKABLE void openFor(double value);
    // True, with `saved` emitted for a number this kind gives back, when the dialog may close.
    // A field without a number warns and keeps the dialog, so that an emptied field never
    // changes the line by mistake.
    Q_INVOKABLE bool save();

    [[nodiscard]] SettingsController *settings() const { return settings_; }
    void setSettings(SettingsController *settings);
    [[nodiscard]] QString text() const { return text_; }
    void setText(const QString &text);

Q_SIGNALS:
    void settingsChanged();
    void changed();
    void saved(double value);
    void toast(const QString &message, const QString &kind);

protected:
    [[nodiscard]] virtual QString prefill(double value) const = 0;
    // Whether a number read from the field is given back; the others close the dialog unchanged.
    [[nodiscard]] virtual bool givesBack(double value) const = 0;

private:
    QPointer<SettingsController> settings_;
    QString text_;
};
