#include "MixedPaymentController.h"
#include "TillNumbers.h"

#include "core/l10n/S.h"
#include "core/settings/SettingsController.h"
#include "core/utils/Fmt.h"

#include <QVariantMap>
#include <cmath>

namespace {
// Binary sums of amounts in cents land a hair off; far less than any cent.
constexpr double hair = 1e-9;
} // namespace

const QStringList &MixedPaymentController::methodCodes()
{
    static const QStringList codes{QStringLiteral("NAQD"),  QStringLiteral("KARTA"), QStringLiteral("TERMINAL"),
                                   QStringLiteral("OTKAZISH"), QStringLiteral("CLICK"), QStringLiteral("QARZ"),
                                   QStringLiteral("BALANS")};
    return codes;
}

void MixedPaymentController::setSettings(SettingsController *settings)
{
    if (settings_ == settings)
        return;
    settings_ = settings;
    Q_EMIT settingsChanged();
}

void MixedPaymentController::openFor(double total, bool hasCustomer)
{
    total_ = total;
    hasCustomer_ = hasCustomer;
    amounts_ = QStringList(methodCodes().size(), QStringLiteral("0"));
    amounts_[0] = TillNumbers::amountText(total);
    Q_EMIT changed();
}

void MixedPaymentController::setAmount(int index, const QString &text)
{
    if (index < 0 || index >= amounts_.size() || amounts_.at(index) == text)
        return;
    amounts_[index] = text;
    Q_EMIT changed();
}

QVariantList MixedPaymentController::payments() const
{
    QVariantList out;
    for (qsizetype i = 0; i < amounts_.size(); ++i) {
        const double amount = Fmt::toDouble(amounts_.at(i));
        if (amount > 0)
            out << QVariantMap{{QStringLiteral("method"), methodCodes().at(i)},
                               {QStringLiteral("amount"), Fmt::fixed(amount)}};
    }
    return out;
}

double MixedPaymentController::remainder() const
{
    double sum = 0.0;
    for (const QString &text : amounts_) {
        const double amount = Fmt::toDouble(text);
        if (amount > 0)
            sum += amount;
    }
    return total_ - sum;
}

bool MixedPaymentController::settled() const
{
    return std::abs(remainder()) < 0.01 - hair;
}

bool MixedPaymentController::pay()
{
    if (std::abs(remainder()) > 0.01 + hair) {
        Q_EMIT toast(text("remainderZero"), QStringLiteral("warn"));
        return false;
    }
    const QVariantList list = payments();
    bool needsCustomer = false;
    for (const QVariant &p : list) {
        const QString method = p.toMap().value(QStringLiteral("method")).toString();
        needsCustomer = needsCustomer || method == QLatin1String("QARZ") || method == QLatin1String("BALANS");
    }
    if (needsCustomer && !hasCustomer_) {
        Q_EMIT toast(text("needCustomerMixed"), QStringLiteral("warn"));
        return false;
    }
    Q_EMIT paid(list);
    return true;
}

QString MixedPaymentController::text(const char *key) const
{
    return S(settings_ ? settings_->lang() : QStringLiteral("uz")).t(QString::fromLatin1(key));
}
