#include "ReceiptPreviewController.h"

#include "core/cart/CartProvider.h"
#include "core/l10n/S.h"
#include "core/printer/EscPos.h"
#include "core/printer/PrinterService.h"
#include "core/settings/SettingsController.h"
#include "shared/ui/DocumentPrinter.h"
#include "shared/ui/ErrorText.h"


RLines ReceiptPreviewController::linesFor(const QVariantMap &receipt) const
{
    if (!cart_)
        return {};
    return cart_->receiptLines(receipt, S(lang()));
}

QString ReceiptPreviewController::previewText(const QVariantMap &receipt) const
{
    return EscPos::plain(linesFor(receipt), width());
}

void ReceiptPreviewController::show(const QVariantMap &receipt, bool autoPrintTry)
{
    QCoro::connect(showAsync(receipt, autoPrintTry), this, [](bool) {});
}

void ReceiptPreviewController::printReceipt()
{
    QCoro::connect(printAsync(), this, [](bool) {});
}

QCoro::Task<bool> ReceiptPreviewController::showAsync(QVariantMap receipt, bool autoPrintTry)
{
    QPointer<ReceiptPreviewController> self(this);
    lines_ = linesFor(receipt);
    text_ = EscPos::plain(lines_, width());
    title_ = S(lang()).t(QStringLiteral("receipt")) + u' ' + receipt.value(QStringLiteral("number")).toString();
    Q_EMIT changed();
    if (autoPrintTry && printer_ && printer_->isConnected()) {
        const auto outcome = co_await send();
        if (!self)
            co_return false;
        if (outcome.value_or(false))
            co_return false;
    }
    Q_EMIT showRequested();
    co_return true;
}

QCoro::Task<bool> ReceiptPreviewController::printAsync()
{
    if (printing_)
        co_return false;
    QPointer<ReceiptPreviewController> self(this);
    const S s(lang());
    if (!printer_ || !printer_->isConnected()) {
        Q_EMIT toast(s.t(QStringLiteral("printerNotConnected")), QStringLiteral("warn"));
        co_return false;
    }
    const auto sent = co_await send();
    if (!self)
        co_return false;
    if (!sent)
        co_return false;
    if (!*sent) {
        // The printer went away between the check and the print.
        Q_EMIT toast(s.t(QStringLiteral("printerNotConnected")), QStringLiteral("warn"));
        co_return false;
    }
    Q_EMIT toast(s.t(QStringLiteral("print")), QStringLiteral("ok"));
    Q_EMIT printed();
    co_return true;
}

QCoro::Task<std::optional<bool>> ReceiptPreviewController::send()
{
    QPointer<ReceiptPreviewController> self(this);
    QPointer<PrinterService> printer(printer_);
    const RLines lines = lines_;
    const int paper = width();
    const QString language = lang();
    printing_ = true;
    Q_EMIT changed();
    std::optional<bool> result;
    QString failure;
    try {
        if (printer)
            result = co_await printer->printLines(lines, paper);
        else
            result = false;
    } catch (const std::exception &e) {
        failure = describeError(e, S(language));
    } catch (...) {
        failure = describeError(std::current_exception(), S(language));
    }
    if (!self)
        co_return result;
    printing_ = false;
    Q_EMIT changed();
    if (!result)
        Q_EMIT toast(failure, QStringLiteral("err"));
    co_return result;
}

QString ReceiptPreviewController::fontFamily() const
{
    // The same face as every other printed document's preview.
    return DocumentPrinter::monoFamily();
}

void ReceiptPreviewController::setCart(CartProvider *cart)
{
    if (cart_ == cart)
        return;
    cart_ = cart;
    Q_EMIT servicesChanged();
}

void ReceiptPreviewController::setSettings(SettingsController *settings)
{
    if (settings_ == settings)
        return;
    settings_ = settings;
    Q_EMIT servicesChanged();
}

void ReceiptPreviewController::setPrinter(PrinterService *printer)
{
    if (printer_ == printer)
        return;
    printer_ = printer;
    Q_EMIT servicesChanged();
}

QString ReceiptPreviewController::lang() const
{
    return settings_ ? settings_->lang() : QStringLiteral("uz");
}

int ReceiptPreviewController::width() const
{
    return settings_ ? settings_->receiptWidth() : 58;
}
