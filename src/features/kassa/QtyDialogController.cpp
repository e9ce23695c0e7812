#include "QtyDialogController.h"

#include "core/utils/Fmt.h"

QString QtyDialogController::prefillFor(double qty)
{
    // The shown form without its group dots and with a point before the fraction.
    QString text = Fmt::qty(qty);
    text.remove(QLatin1Char('.'));
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    return text;
}
