#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The discount dialog's rules, for a line or the whole cart: an amount or a percentage of the
// base, clamped to the base, and the optional note.
class DiscountDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(double base READ base NOTIFY changed)
    // Percent mode; the dialog starts in amount mode.
    Q_PROPERTY(bool percent READ percent WRITE setPercent NOTIFY changed)
    Q_PROPERTY(QString valueText READ valueText WRITE setValueText NOTIFY changed)
    Q_PROPERTY(bool withNote READ withNote NOTIFY changed)
    Q_PROPERTY(QString note READ note WRITE setNote NOTIFY changed)
    Q_PROPERTY(double discount READ discount NOTIFY changed)
    // base − discount.
    Q_PROPERTY(double after READ after NOTIFY changed)
    Q_PROPERTY(int noteLimit READ noteLimit CONSTANT)

public:
    static constexpr int noteMaxLength = 100;

    using QObject::QObject;

    Q_INVOKABLE void openFor(double base, double current, bool withNote = false, const QString &note = QString());
    // Emit `applied` with (discount, trimmed note), or with (0, "") to remove the discount.
    Q_INVOKABLE void save();
    Q_INVOKABLE void remove();

    // The discount that `value` gives on `base` in either mode.
    [[nodiscard]] static double compute(double base, double value, bool percent);
    [[nodiscard]] static QString prefillFor(double current);

    [[nodiscard]] double base() const { return base_; }
    [[nodiscard]] bool percent() const { return percent_; }
    void setPercent(bool percent);
    [[nodiscard]] QString valueText() const { return valueText_; }
    void setValueText(const QString &text);
    [[nodiscard]] bool withNote() const { return withNote_; }
    [[nodiscard]] QString note() const { return note_; }
    void setNote(const QString &note);
    [[nodiscard]] double discount() const;
    [[nodiscard]] double after() const { return base_ - discount(); }
    [[nodiscard]] int noteLimit() const { return noteMaxLength; }

Q_SIGNALS:
    void changed();
    void applied(double amount, const QString &note);

private:
    double base_ = 0.0;
    bool percent_ = false;
    QString valueText_;
    bool withNote_ = false;
    QString note_;
};
