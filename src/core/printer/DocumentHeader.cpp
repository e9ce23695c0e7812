#include "core/printer/DocumentHeader.h"

#include "core/auth/AuthProvider.h"
#include "core/settings/SettingsController.h"

QString DocumentHeader::text(const SettingsController &settings, const AuthProvider &auth)
{
    const QString header = settings.receiptHeader();
    if (!header.isEmpty())
        return header;
    return companyOrBrand(auth);
}

QString DocumentHeader::companyOrBrand(const AuthProvider &auth)
{
    // A signed-in company without a name prints an empty line, not the brand.
    if (!auth.user())
        return QStringLiteral("Zarivo");
    return auth.user()->company.name;
}

QString DocumentHeader::companyPhone(const AuthProvider &auth)
{
    return auth.user() ? auth.user()->company.phone : QString();
}
