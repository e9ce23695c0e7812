#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "core/cart/CartProvider.h"
#include "core/printer/PrinterService.h"
class S;

// The till page: keyboard and scanner input, product taps, line steps and the pay action.
// The page's dialogs report back here; the cart model keeps the state that outlives the page.
class KassaController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(CartProvider *cart READ cart WRITE setCart NOTIFY cartChanged)
    // Opens the cash drawer after a cash sale when the till asks for it.
    Q_PROPERTY(PrinterService *printer MEMBER printer_ NOTIFY cartChanged)
    // Small print for the cashier: whether the server answers and how many operations wait.
    Q_PROPERTY(QString syncState READ syncState NOTIFY syncStateChanged)
    Q_PROPERTY(bool online READ online NOTIFY syncStateChanged)

public:
    // A scanner types its digits this close together and ends with Enter soon after.
    static constexpr qint64 digitGapMs = 120;
    static constexpr qint64 enterGapMs = 200;
    static constexpr int minScanDigits = 6;

    explicit KassaController(QObject *parent = nullptr);
    ~KassaController() override;

    [[nodiscard]] CartProvider *cart() const { return cart_; }
    void setCart(CartProvider *cart);
    [[nodiscard]] QString syncState() const;
    [[nodiscard]] bool online() const;

    // Loads the cart model now and again after every notification of the sync service.
    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();

    // Key-down in the search field; true when the key ends a scan and must not reach the field.
    Q_INVOKABLE bool onKey(int key, const QString &text);
    bool onKeyAt(int key, const QString &text, qint64 nowMs);

    Q_INVOKABLE void scanCode(const QString &code);
    Q_INVOKABLE void setQuery(const QString &text);
    // Enter in the search field: the first shown product, then an empty search.
    Q_INVOKABLE void submitSearch();
    // `productIndex` indexes the cart model's products; `fromSearch` tells which grid.
    Q_INVOKABLE void tapProduct(int productIndex, bool fromSearch);
    Q_INVOKABLE void toggleFavorite(int productIndex);
    Q_INVOKABLE void toggleFavOnly();
    Q_INVOKABLE void clearCart();
    // One step of 0.1 for goods sold by weight, 1 otherwise; `direction` is +1 or −1.
    Q_INVOKABLE void step(int line, int direction);
    [[nodiscard]] static double stepOf(const QString &unit);
    // A payment of the receipt is cash of more than nothing.
    [[nodiscard]] static bool paidInCash(const nlohmann::ordered_json &receipt);

    Q_INVOKABLE void pay(const QString &method);
    // Results of the cash and mixed payment dialogs opened by `pay`.
    Q_INVOKABLE void payCash(double given, double change);
    Q_INVOKABLE void payMixed(const QVariantList &payments);
    // The cashier confirmed the sale on the customer's debt that `debtConfirmRequested` asked about.
    Q_INVOKABLE void confirmDebt();
    Q_INVOKABLE void printLast();
    // The pay tiles in their order, 1 to 6: cash, card, Click, debt, mixed, last receipt.
    Q_INVOKABLE void payTile(int tile);

Q_SIGNALS:
    void cartChanged();
    void syncStateChanged();
    // The search field must be emptied.
    void searchCleared();
    void cashDialogRequested(double total);
    void mixedDialogRequested(double total, bool hasCustomer);
    void customerPickerRequested();
    // A sale that puts `amount` on the customer's debt waits for the cashier's yes: the
    // customer's name and the debt before and after it.
    void debtConfirmRequested(const QString &customer, double amount, double debtBefore, double debtAfter);
    // Show the receipt preview; with `autoPrint` it prints at once when it can.
    void receiptReady(const QVariantMap &receipt, bool autoPrint);
    // A completed sale, for tests and diagnostics.
    void saleCompleted(const QString &number);

private:
    // Sales with a debt part ask first; the others complete at once.
    void askDebt(const QVariantList &payments);
    void finish(QVariantList payments, std::optional<double> change, std::optional<double> given);
    void toast(const QString &message, const QString &kind);
    [[nodiscard]] S strings() const;
    void clearSearch();

    QPointer<CartProvider> cart_;
    QPointer<PrinterService> printer_;
    QMetaObject::Connection syncConnection_;
    QMetaObject::Connection syncStateConnection_;
    QMetaObject::Connection langConnection_;
    QString scanBuffer_;
    qint64 lastDigitMs_ = 0;
    double pendingTotal_ = 0.0;
    // The payments of a debt sale until the cashier confirms it.
    QVariantList pendingDebtSale_;
};
