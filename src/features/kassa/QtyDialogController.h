#pragma once

#include "LineNumberDialogController.h"

// The quantity dialog of a cart line: starts with the quantity in plain digits ("1234.5") and
// gives back any quantity; 0 or less removes the line.
class QtyDialogController : public LineNumberDialogController {
    Q_OBJECT
    QML_ELEMENT

public:
    using LineNumberDialogController::LineNumberDialogController;

    [[nodiscard]] static QString prefillFor(double qty);

protected:
    [[nodiscard]] QString prefill(double qty) const override { return prefillFor(qty); }
    [[nodiscard]] bool givesBack(double) const override { return true; }
};
