#include "CashDialogController.h"

#include "TillNumbers.h"
#include "core/utils/Fmt.h"

#include <QVariantMap>
#include <algorithm>

void CashDialogController::openFor(double total)
{
    total_ = total;
    givenText_ = prefillFor(total);
    Q_EMIT changed();
}

bool CashDialogController::pay()
{
    if (!canPay())
        return false;
    Q_EMIT paid(given(), shownChange());
    return true;
}

QList<double> CashDialogController::quickAmounts(double total)
{
    QList<double> values{TillNumbers::upTo(total, 1000)};
    for (double note : notes)
        values << note;
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    values.removeIf([total](double v) { return v < total; });
    return values;
}

QString CashDialogController::prefillFor(double total)
{
    return TillNumbers::wholeText(TillNumbers::wholeUp(total));
}

double CashDialogController::changeFor(double given, double total)
{
    return TillNumbers::cents(given - total);
}

bool CashDialogController::covers(double given, double total)
{
    // A hair of slack, so that 12299.99 + 0.01 meets 12300.00 whatever the binary sums give.
    return given + 0.01 >= total - 1e-9;
}

void CashDialogController::setGivenText(const QString &text)
{
    if (text == givenText_)
        return;
    givenText_ = text;
    Q_EMIT changed();
}

double CashDialogController::given() const
{
    return Fmt::toDouble(givenText_);
}

QVariantList CashDialogController::chipList() const
{
    QVariantList out;
    for (double v : quickAmounts(total_))
        out << QVariantMap{{QStringLiteral("value"), v},
                           {QStringLiteral("label"), Fmt::n(v)},
                           {QStringLiteral("fieldText"), TillNumbers::wholeText(v)}};
    return out;
}

double CashDialogController::shownChange() const
{
    // Accepted within a cent of the total, the change never goes below 0 on the receipt.
    return std::max(0.0, rawChange());
}

double CashDialogController::missing() const
{
    return canPay() ? 0.0 : -rawChange();
}
