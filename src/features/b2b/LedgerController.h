#pragma once

#include "B2bBase.h"

// How one ledger entry reads, for either side.
class LedgerController : public B2bBase {
    Q_OBJECT
    QML_ELEMENT

public:
    using B2bBase::B2bBase;

    // {typeText, tone, name, subtitle, amountText, payment, orderId (0 without an order)}.
    Q_INVOKABLE [[nodiscard]] QVariantMap row(const QVariantMap &entry) const;
    [[nodiscard]] static QString tone(const QString &type);
};
