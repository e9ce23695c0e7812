#include "QtyDialogController.h"

#include "TillNumbers.h"
#include "core/l10n/S.h"
#include "core/settings/SettingsController.h"
#include "core/utils/Fmt.h"

void QtyDialogController::openFor(double qty)
{
    text_ = prefillFor(qty);
    Q_EMIT changed();
}

bool QtyDialogController::save()
{
    const auto qty = TillNumbers::read(text_);
    if (!qty) {
        Q_EMIT toast(S(settings_ ? settings_->lang() : QStringLiteral("uz")).t(QStringLiteral("required")),
                     QStringLiteral("warn"));
        return false;
    }
    Q_EMIT saved(*qty);
    return true;
}

QString QtyDialogController::prefillFor(double qty)
{
    // The shown form without its group dots and with a point before the fraction.
    QString text = Fmt::qty(qty);
    text.remove(QLatin1Char('.'));
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    return text;
}

void QtyDialogController::setSettings(SettingsController *settings)
{
    if (settings_ == settings)
        return;
    settings_ = settings;
    Q_EMIT settingsChanged();
}

void QtyDialogController::setText(const QString &text)
{
    if (text_ == text)
        return;
    text_ = text;
    Q_EMIT changed();
}
