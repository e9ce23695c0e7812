#include "PriceDialogController.h"

#include "TillNumbers.h"
#include "core/l10n/S.h"
#include "core/settings/SettingsController.h"

void PriceDialogController::openFor(double price)
{
    text_ = prefillFor(price);
    Q_EMIT changed();
}

bool PriceDialogController::save()
{
    const auto price = TillNumbers::read(text_);
    if (!price) {
        Q_EMIT toast(S(settings_ ? settings_->lang() : QStringLiteral("uz")).t(QStringLiteral("required")),
                     QStringLiteral("warn"));
        return false;
    }
    // A negative price closes the dialog and changes nothing.
    if (*price >= 0)
        Q_EMIT saved(*price);
    return true;
}

QString PriceDialogController::prefillFor(double price)
{
    return TillNumbers::wholeText(TillNumbers::roundHalfAway(price));
}

void PriceDialogController::setSettings(SettingsController *settings)
{
    if (settings_ == settings)
        return;
    settings_ = settings;
    Q_EMIT settingsChanged();
}

void PriceDialogController::setText(const QString &text)
{
    if (text_ == text)
        return;
    text_ = text;
    Q_EMIT changed();
}
