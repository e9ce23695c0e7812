#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The cash dialog's rules: what the field starts with, the quick amounts, the change and
// whether the sale can be paid with the cash given.
class CashDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(double total READ total NOTIFY changed)
    // The text of the cash-given field.
    Q_PROPERTY(QString givenText READ givenText WRITE setGivenText NOTIFY changed)
    Q_PROPERTY(double given READ given NOTIFY changed)
    // Each {"value", "label" (grouped), "fieldText" (digits)}, ascending.
    Q_PROPERTY(QVariantList chips READ chipList NOTIFY changed)
    // The change shown: never below 0.
    Q_PROPERTY(double change READ shownChange NOTIFY changed)
    // The cash given does not cover the total: the change shows in the error colour with the
    // missing amount below it.
    Q_PROPERTY(bool shortfall READ isShort NOTIFY changed)
    Q_PROPERTY(double missing READ missing NOTIFY changed)
    Q_PROPERTY(bool canPay READ canPay NOTIFY changed)

public:
    // Quick amounts besides the total rounded up to the next thousand.
    static constexpr double notes[] = {50000, 100000, 200000, 500000};

    using QObject::QObject;

    // Starts over for a new total: the field holds the total rounded up to a whole number.
    Q_INVOKABLE void openFor(double total);
    // Closes the dialog with (given, change) through `paid` when the cash covers the total;
    // false, and nothing emitted, otherwise.
    Q_INVOKABLE bool pay();

    [[nodiscard]] static QList<double> quickAmounts(double total);
    [[nodiscard]] static QString prefillFor(double total);
    // (given − total) to the cent; negative when the cash is short.
    [[nodiscard]] static double changeFor(double given, double total);
    // Within a cent of the total counts as paid.
    [[nodiscard]] static bool covers(double given, double total);

    [[nodiscard]] double total() const { return total_; }
    [[nodiscard]] QString givenText() const { return givenText_; }
    void setGivenText(const QString &text);
    [[nodiscard]] double given() const;
    [[nodiscard]] QVariantList chipList() const;
    [[nodiscard]] double rawChange() const { return changeFor(given(), total_); }
    [[nodiscard]] double shownChange() const;
    [[nodiscard]] bool isShort() const { return !canPay(); }
    [[nodiscard]] double missing() const;
    [[nodiscard]] bool canPay() const { return covers(given(), total_); }

Q_SIGNALS:
    void changed();
    void paid(double given, double change);

private:
    double total_ = 0.0;
    QString givenText_;
};
