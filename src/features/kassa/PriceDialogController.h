#pragma once

#include "LineNumberDialogController.h"

// The price dialog of a cart line: starts with the price as a whole number and gives back any
// price of 0 or more; a negative price closes the dialog and changes nothing.
class PriceDialogController : public LineNumberDialogController {
    Q_OBJECT
    QML_ELEMENT

public:
    using LineNumberDialogController::LineNumberDialogController;

    [[nodiscard]] static QString prefillFor(double price);

protected:
    [[nodiscard]] QString prefill(double price) const override { return prefillFor(price); }
    [[nodiscard]] bool givesBack(double price) const override { return price >= 0; }
};
