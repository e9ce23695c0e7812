#include "DiscountDialogController.h"

#include "TillNumbers.h"
#include "core/utils/Fmt.h"

#include <algorithm>

void DiscountDialogController::openFor(double base, double current, bool withNote, const QString &note)
{
    base_ = std::max(0.0, base);
    percent_ = false;
    valueText_ = prefillFor(current);
    withNote_ = withNote;
    note_ = note.left(noteMaxLength);
    Q_EMIT changed();
}

void DiscountDialogController::save()
{
    Q_EMIT applied(discount(), note_.trimmed());
}

void DiscountDialogController::remove()
{
    Q_EMIT applied(0.0, QString());
}

double DiscountDialogController::compute(double base, double value, bool percent)
{
    if (percent)
        value = TillNumbers::roundHalfAway(base * std::clamp(value, 0.0, 100.0) / 100.0);
    return std::clamp(value, 0.0, std::max(0.0, base));
}

QString DiscountDialogController::prefillFor(double current)
{
    return current > 0 ? TillNumbers::wholeText(TillNumbers::roundHalfAway(current)) : QString();
}

void DiscountDialogController::setPercent(bool percent)
{
    if (percent_ == percent)
        return;
    percent_ = percent;
    Q_EMIT changed();
}

void DiscountDialogController::setValueText(const QString &text)
{
    if (valueText_ == text)
        return;
    valueText_ = text;
    Q_EMIT changed();
}

void DiscountDialogController::setNote(const QString &note)
{
    const QString cut = note.left(noteMaxLength);
    if (note_ == cut)
        return;
    note_ = cut;
    Q_EMIT changed();
}

double DiscountDialogController::discount() const
{
    return compute(base_, Fmt::toDouble(valueText_), percent_);
}
