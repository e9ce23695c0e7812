#pragma once

#include "core/printer/RLine.h"

#include <QVariantMap>

class AuthProvider;
class S;
class SettingsController;

// The printed form of a receipt map: a sale of this device, or one converted from the server's receipt.
class ReceiptLayout {
public:
    [[nodiscard]] static RLines lines(const QVariantMap &receipt, const S &strings, const SettingsController &settings,
                                      const AuthProvider &auth);
};
