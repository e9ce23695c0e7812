#include "KassaController.h"

#include "shared/ui/ErrorText.h"
#include "shared/ui/JsonVariant.h"
#include "shared/ui/Toaster.h"
#include "core/cart/CartProvider.h"
#include "core/l10n/S.h"
#include "core/settings/SettingsController.h"
#include "core/sync/SyncService.h"
#include "core/utils/Fmt.h"
#include "core/utils/WireText.h"

#include <QCoroTask>
#include <QDateTime>

namespace {

// Payment entries keep their member order: "method", then "amount" as money text.
nlohmann::ordered_json paymentsJson(const QVariantList &list)
{
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const QVariant &item : list) {
        const QVariantMap entry = item.toMap();
        const QVariant amount = entry.value(QStringLiteral("amount"));
        out.push_back({{"method", entry.value(QStringLiteral("method")).toString().toStdString()},
                       {"amount", (amount.typeId() == QMetaType::QString ? amount.toString() : Fmt::fixed(amount))
                                      .toStdString()}});
    }
    return out;
}

QVariantMap payment(const QString &method, double amount)
{
    return {{QStringLiteral("method"), method}, {QStringLiteral("amount"), Fmt::fixed(amount)}};
}

} // namespace

KassaController::KassaController(QObject *parent) : QObject(parent) {}

KassaController::~KassaController()
{
    stop();
}

void KassaController::setCart(CartProvider *cart)
{
    if (cart_ == cart)
        return;
    stop();
    QObject::disconnect(syncStateConnection_);
    QObject::disconnect(langConnection_);
    cart_ = cart;
    if (cart_) {
        syncStateConnection_ = connect(&cart_->sync(), &SyncService::changed, this, &KassaController::syncStateChanged);
        langConnection_ = connect(&cart_->settings(), &SettingsController::changed, this, &KassaController::syncStateChanged);
    }
    Q_EMIT cartChanged();
    Q_EMIT syncStateChanged();
}

bool KassaController::online() const
{
    return cart_ && cart_->sync().online();
}

QString KassaController::syncState() const
{
    if (!cart_)
        return {};
    const S s = strings();
    QString text = s.t(online() ? QStringLiteral("online") : QStringLiteral("offline"));
    if (const qint64 waiting = cart_->sync().pendingCount(); waiting > 0)
        text += QStringLiteral(" · ") + s.t(QStringLiteral("outboxCount")) + QStringLiteral(": ") + QString::number(waiting);
    return text;
}

void KassaController::start()
{
    if (!cart_)
        return;
    cart_->requestLoad();
    QObject::disconnect(syncConnection_);
    // The grid, the stock figures and the customers follow every pull.
    syncConnection_ = connect(&cart_->sync(), &SyncService::changed, cart_, &CartProvider::requestLoad);
}

void KassaController::stop()
{
    QObject::disconnect(syncConnection_);
}

S KassaController::strings() const
{
    return S(cart_ ? cart_->settings().lang() : QStringLiteral("uz"));
}

void KassaController::toast(const QString &message, const QString &kind)
{
    if (Toaster *t = Toaster::of(this))
        t->show(message, kind);
}

void KassaController::clearSearch()
{
    if (cart_)
        cart_->setQuery(QString());
    Q_EMIT searchCleared();
}

bool KassaController::onKey(int key, const QString &text)
{
    return onKeyAt(key, text, QDateTime::currentMSecsSinceEpoch());
}

bool KassaController::onKeyAt(int key, const QString &text, qint64 nowMs)
{
    if (text.size() == 1 && text.at(0) >= u'0' && text.at(0) <= u'9') {
        if (nowMs - lastDigitMs_ > digitGapMs)
            scanBuffer_.clear();
        scanBuffer_ += text;
        lastDigitMs_ = nowMs;
        return false;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && scanBuffer_.size() >= minScanDigits
        && nowMs - lastDigitMs_ < enterGapMs) {
        const QString code = std::exchange(scanBuffer_, QString());
        scanCode(code);
        return true;
    }
    return false;
}

void KassaController::scanCode(const QString &code)
{
    if (!cart_)
        return;
    const S s = strings();
    const auto product = cart_->scan(code);
    if (!product) {
        toast(s.t(QStringLiteral("notFoundBarcode")) + QStringLiteral(": ") + code, QStringLiteral("warn"));
        return;
    }
    toast(product->name + u' ' + s.t(QStringLiteral("addedToCart")), QStringLiteral("ok"));
    clearSearch();
}

void KassaController::setQuery(const QString &text)
{
    if (cart_)
        cart_->setQuery(text);
}

void KassaController::submitSearch()
{
    if (!cart_ || cart_->query().trimmed().isEmpty())
        return;
    const std::vector<int> shown = cart_->visibleIndices();
    if (shown.empty())
        return;
    cart_->addAt(shown.front());
    clearSearch();
}

void KassaController::tapProduct(int productIndex, bool fromSearch)
{
    if (!cart_)
        return;
    cart_->addAt(productIndex);
    if (fromSearch && !cart_->favOnly())
        clearSearch();
}

void KassaController::toggleFavorite(int productIndex)
{
    if (!cart_ || productIndex < 0 || size_t(productIndex) >= cart_->products().size())
        return;
    const QString name = cart_->products().name(size_t(productIndex));
    const bool now = cart_->settings().toggleFavorite(int(cart_->products().id(size_t(productIndex))));
    toast(strings().t(now ? QStringLiteral("addFavorite") : QStringLiteral("removeFavorite")) + QStringLiteral(": ") + name,
          QStringLiteral("info"));
}

void KassaController::toggleFavOnly()
{
    if (!cart_)
        return;
    cart_->toggleFav();
    clearSearch();
}

void KassaController::clearCart()
{
    if (!cart_ || !cart_->hasLines())
        return;
    cart_->clear();
    toast(strings().t(QStringLiteral("cartCleared")), QStringLiteral("info"));
}

double KassaController::stepOf(const QString &unit)
{
    return unit == QLatin1String("KG") ? 0.1 : 1.0;
}

void KassaController::step(int line, int direction)
{
    if (!cart_ || line < 0 || line >= cart_->activeCart().lines.size())
        return;
    const CartLine &l = cart_->activeCart().lines[line];
    cart_->setQty(line, WireText::round3(l.qty + (direction < 0 ? -1 : 1) * stepOf(l.unit)));
}

void KassaController::pay(const QString &method)
{
    if (!cart_ || cart_->completing())
        return;
    const S s = strings();
    if (!cart_->hasLines()) {
        toast(s.t(QStringLiteral("cartEmpty")), QStringLiteral("warn"));
        return;
    }
    if (method == QLatin1String("QARZ") && !cart_->hasCustomer()) {
        toast(s.t(QStringLiteral("needCustomerDebt")), QStringLiteral("warn"));
        Q_EMIT customerPickerRequested();
        return;
    }
    pendingTotal_ = cart_->total();
    if (method == QLatin1String("MIXED")) {
        Q_EMIT mixedDialogRequested(pendingTotal_, cart_->hasCustomer());
        return;
    }
    if (method == QLatin1String("NAQD") && cart_->settings().askCash()) {
        Q_EMIT cashDialogRequested(pendingTotal_);
        return;
    }
    if (method == QLatin1String("QARZ")) {
        askDebt({payment(method, pendingTotal_)});
        return;
    }
    finish({payment(method, pendingTotal_)}, std::nullopt, std::nullopt);
}

void KassaController::askDebt(const QVariantList &payments)
{
    double onDebt = 0.0;
    for (const QVariant &entry : payments) {
        const QVariantMap p = entry.toMap();
        if (p.value(QStringLiteral("method")).toString() == QLatin1String("QARZ"))
            onDebt += Fmt::toDouble(p.value(QStringLiteral("amount")));
    }
    const auto customer = cart_->currentCustomer();
    if (onDebt <= 0 || !customer) {
        finish(payments, std::nullopt, std::nullopt);
        return;
    }
    pendingDebtSale_ = payments;
    // The debt as the last pull brought it; sales queued since are not in it yet.
    Q_EMIT debtConfirmRequested(customer->name, onDebt, customer->debt, WireText::money(customer->debt + onDebt));
}

void KassaController::confirmDebt()
{
    if (pendingDebtSale_.isEmpty())
        return;
    finish(std::exchange(pendingDebtSale_, {}), std::nullopt, std::nullopt);
}

void KassaController::payCash(double given, double change)
{
    finish({payment(QStringLiteral("NAQD"), pendingTotal_)}, change, given);
}

void KassaController::payMixed(const QVariantList &payments)
{
    if (!cart_)
        return;
    askDebt(payments);
}

void KassaController::finish(QVariantList payments, std::optional<double> change, std::optional<double> given)
{
    // A second press while the first sale is being written is ignored: one press, one sale.
    if (!cart_ || cart_->completing())
        return;
    auto run = [](QPointer<KassaController> self, QPointer<CartProvider> cart, nlohmann::ordered_json list,
                  std::optional<double> change, std::optional<double> given) -> QCoro::Task<> {
        nlohmann::ordered_json receipt;
        try {
            receipt = co_await cart->finishSale(std::move(list), change, given);
        } catch (const std::exception &e) {
            // The cart stays filled; the cashier must know that nothing was saved.
            if (self)
                self->toast(describeError(e, self->strings()), QStringLiteral("err"));
            co_return;
        }
        if (!self || !cart)
            co_return;
        const S s = self->strings();
        const QString number = QString::fromStdString(receipt.value("number", std::string()));
        QString text = s.t(QStringLiteral("receiptSaved"), {{QStringLiteral("n"), number}});
        if (!cart->sync().online())
            text += s.t(QStringLiteral("offlineSuffix"));
        self->toast(text, QStringLiteral("ok"));
        Q_EMIT self->saleCompleted(number);
        // The drawer opens before the receipt prints, so the change is at hand at once.
        if (cart->settings().drawerOnCash() && paidInCash(receipt)) {
            QPointer<PrinterService> printer = self->printer_;
            if (printer && printer->isConnected()) {
                try {
                    co_await printer->openDrawer();
                } catch (...) {
                    // The printer tab shows the failure; the receipt still goes its way.
                }
                if (!self || !cart)
                    co_return;
            }
        }
        if (cart->settings().autoPrint())
            Q_EMIT self->receiptReady(jsonToVariant(receipt).toMap(), true);
    };
    QCoro::connect(run(this, cart_, paymentsJson(payments), change, given), this, [] {});
}

bool KassaController::paidInCash(const nlohmann::ordered_json &receipt)
{
    const auto it = receipt.find("payments");
    if (it == receipt.end() || !it->is_array())
        return false;
    for (const nlohmann::ordered_json &p : *it) {
        if (!p.is_object() || p.value("method", std::string()) != "NAQD")
            continue;
        const auto amount = p.find("amount");
        if (amount == p.end())
            continue;
        const double value = amount->is_number() ? amount->get<double>()
                             : amount->is_string() ? Fmt::toDouble(QString::fromStdString(amount->get<std::string>()))
                                                   : 0.0;
        if (value > 0)
            return true;
    }
    return false;
}

void KassaController::payTile(int tile)
{
    static const char *const methods[] = {"NAQD", "KARTA", "CLICK", "QARZ", "MIXED"};
    if (tile >= 1 && tile <= 5)
        pay(QString::fromLatin1(methods[tile - 1]));
    else if (tile == 6)
        printLast();
}

void KassaController::printLast()
{
    if (!cart_)
        return;
    auto run = [](QPointer<KassaController> self, QPointer<CartProvider> cart) -> QCoro::Task<> {
        const std::optional<nlohmann::ordered_json> receipt = co_await cart->latestReceipt();
        if (!self)
            co_return;
        if (!receipt) {
            self->toast(self->strings().t(QStringLiteral("nothingFound")), QStringLiteral("warn"));
            co_return;
        }
        Q_EMIT self->receiptReady(jsonToVariant(*receipt).toMap(), false);
    };
    QCoro::connect(run(this, cart_), this, [] {});
}
