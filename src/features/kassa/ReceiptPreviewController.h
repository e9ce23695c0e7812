#pragma once

#include "core/printer/RLine.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "core/cart/CartProvider.h"
#include "core/printer/PrinterService.h"
#include "core/settings/SettingsController.h"

// The receipt preview's rules: the receipt's printed lines and preview text, the automatic
// print attempt that makes the dialog unnecessary, and printing from the dialog.
class ReceiptPreviewController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(CartProvider *cart READ cart WRITE setCart NOTIFY servicesChanged)
    Q_PROPERTY(SettingsController *settings READ settings WRITE setSettings NOTIFY servicesChanged)
    // May be null where the program has no printer service; printing then warns.
    Q_PROPERTY(PrinterService *printer READ printer WRITE setPrinter NOTIFY servicesChanged)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // The receipt as the printer would lay it out, one line per printed line.
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(bool printing READ printing NOTIFY changed)
    // Menlo, else Courier, else the system's monospaced face.
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)

public:
    using QObject::QObject;

    // The receipt's lines with the strings of the current language.
    [[nodiscard]] RLines linesFor(const QVariantMap &receipt) const;
    // Its preview text at the receipt width setting.
    Q_INVOKABLE [[nodiscard]] QString previewText(const QVariantMap &receipt) const;

    // Prepares the receipt; with `autoPrintTry` and a connected printer prints it first. Emits
    // `showRequested` unless that print succeeded.
    Q_INVOKABLE void show(const QVariantMap &receipt, bool autoPrintTry);
    // Prints the prepared receipt; `printed` on success, a toast either way.
    Q_INVOKABLE void printReceipt();

    // True when the dialog is to be shown.
    QCoro::Task<bool> showAsync(QVariantMap receipt, bool autoPrintTry);
    // True when printed.
    QCoro::Task<bool> printAsync();

    [[nodiscard]] CartProvider *cart() const { return cart_; }
    void setCart(CartProvider *cart);
    [[nodiscard]] SettingsController *settings() const { return settings_; }
    void setSettings(SettingsController *settings);
    [[nodiscard]] PrinterService *printer() const { return printer_; }
    void setPrinter(PrinterService *printer);
    [[nodiscard]] QString title() const { return title_; }
    [[nodiscard]] QString text() const { return text_; }
    [[nodiscard]] bool printing() const { return printing_; }
    [[nodiscard]] QString fontFamily() const;
    [[nodiscard]] const RLines &lines() const { return lines_; }

Q_SIGNALS:
    void servicesChanged();
    void changed();
    void showRequested();
    void printed();
    void toast(const QString &message, const QString &kind);

private:
    [[nodiscard]] QString lang() const;
    [[nodiscard]] int width() const;
    // Sends the prepared lines: true when printed, false when no printer took them, none when
    // the print failed (its text then went out as an error toast).
    QCoro::Task<std::optional<bool>> send();

    QPointer<CartProvider> cart_;
    QPointer<SettingsController> settings_;
    QPointer<PrinterService> printer_;
    RLines lines_;
    QString title_;
    QString text_;
    bool printing_ = false;
};
