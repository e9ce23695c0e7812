#include "LineNumberDialogController.h"

#include "TillNumbers.h"
#include "core/l10n/S.h"

void LineNumberDialogController::openFor(double value)
{
    text_ = prefill(value);
    Q_EMIT changed();
}

bool LineNumberDialogController::save()
{
    const auto value = TillNumbers::read(text_);
    if (!value) {
        Q_EMIT toast(S(settings_ ? settings_->lang() : QStringLiteral("uz")).t(QStringLiteral("required")),
                     QStringLiteral("warn"));
        return false;
    }
    if (givesBack(*value))
        Q_EMIT saved(*value);
    return true;
}

void LineNumberDialogController::setSettings(SettingsController *settings)
{
    if (settings_ == settings)
        return;
    settings_ = settings;
    Q_EMIT settingsChanged();
}

void LineNumberDialogController::setText(const QString &text)
{
    if (text_ == text)
        return;
    text_ = text;
    Q_EMIT changed();
}
