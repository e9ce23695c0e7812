#pragma once

#include <QString>

class AuthProvider;
class SettingsController;

// The first line of receipts and shift reports: the shop's own header text when set,
// else the company of whoever is signed in.
class DocumentHeader {
public:
    [[nodiscard]] static QString text(const SettingsController &settings, const AuthProvider &auth);
    // The test page ignores the header setting.
    [[nodiscard]] static QString companyOrBrand(const AuthProvider &auth);
    [[nodiscard]] static QString companyPhone(const AuthProvider &auth);
};
