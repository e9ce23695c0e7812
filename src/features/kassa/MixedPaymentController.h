#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "core/settings/SettingsController.h"

// The mixed payment dialog's rules: one amount per method, the remainder, and the checks
// before a sale paid by several methods may close.
class MixedPaymentController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // For the language of the warnings.
    Q_PROPERTY(SettingsController *settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(double total READ total NOTIFY changed)
    Q_PROPERTY(bool hasCustomer READ hasCustomer NOTIFY changed)
    // The method codes in the order the rows show them.
    Q_PROPERTY(QStringList methods READ methods CONSTANT)
    // The text of each method's field, in the order of `methods`.
    Q_PROPERTY(QStringList amounts READ amounts NOTIFY changed)
    // total − the sum of the payments; negative when paid too much.
    Q_PROPERTY(double remainder READ remainder NOTIFY changed)
    // Less than a cent is left either way: the remainder shows in the ok colour.
    Q_PROPERTY(bool settled READ settled NOTIFY changed)

public:
    using QObject::QObject;

    [[nodiscard]] static const QStringList &methodCodes();

    Q_INVOKABLE void openFor(double total, bool hasCustomer);
    Q_INVOKABLE void setAmount(int index, const QString &text);
    // The methods whose amount is above 0, in row order, each {"method", "amount" (money text)}.
    Q_INVOKABLE [[nodiscard]] QVariantList payments() const;
    // Emits `paid` with the payments when the amounts add up and the debt or balance has a
    // customer; otherwise a warning toast, and the dialog stays.
    Q_INVOKABLE bool pay();

    [[nodiscard]] SettingsController *settings() const { return settings_; }
    void setSettings(SettingsController *settings);
    [[nodiscard]] double total() const { return total_; }
    [[nodiscard]] bool hasCustomer() const { return hasCustomer_; }
    [[nodiscard]] QStringList methods() const { return methodCodes(); }
    [[nodiscard]] QStringList amounts() const { return amounts_; }
    [[nodiscard]] double remainder() const;
    [[nodiscard]] bool settled() const;

Q_SIGNALS:
    void settingsChanged();
    void changed();
    // A JavaScript array of {method, amount} on the QML side.
    void paid(const QVariantList &payments);
    void toast(const QString &message, const QString &kind);

private:
    [[nodiscard]] QString text(const char *key) const;

    QPointer<SettingsController> settings_;
    double total_ = 0.0;
    bool hasCustomer_ = false;
    QStringList amounts_ = QStringList(methodCodes().size(), QStringLiteral("0"));
};
