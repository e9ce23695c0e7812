#include "PriceDialogController.h"

#include "TillNumbers.h"

QString PriceDialogController::prefillFor(double price)
{
    return TillNumbers::wholeText(TillNumbers::roundHalfAway(price));
}
