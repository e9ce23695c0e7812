#pragma once

#include "core/l10n/S.h"
#include "core/printer/RLine.h"

#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

class AuthProvider;
class SettingsController;

// The lines of the shift reports, the note and the printer test page. Pure: everything they
// print comes in through `Facts` and the arguments.
class ReportLayouts {
public:
    ReportLayouts() = delete;

    // What the documents print about the shop, the user and the moment, in the user's language.
    struct Facts {
        S s;
        // The receipt header setting, else the company (see DocumentHeader).
        QString header;
        // The company, or the brand when nobody is signed in; the test page ignores the setting.
        QString company;
        // The current store's name, or "".
        QString store;
        // The signed-in user's user name, or "".
        QString cashier;
        QDateTime now;

        [[nodiscard]] static Facts from(const SettingsController &settings, const AuthProvider &auth,
                                        const QDateTime &now = QDateTime::currentDateTime());
    };

    // The longest expense title a report prints.
    static constexpr int expenseTitleLength = 22;

    // The X (`isZ` false) or Z report from the daily report answer and the expense list. Only
    // the Z report shows the counted cash and the difference.
    [[nodiscard]] static RLines shiftReport(const Facts &facts, const QVariantMap &report, const QVariantList &expenses,
                                            std::optional<double> countedCash, const QString &reportDate,
                                            const QString &note, bool isZ);
    // The trimmed text, one printed line per line of it; no lines at all when it is blank.
    [[nodiscard]] static RLines note(const Facts &facts, const QString &text);
    [[nodiscard]] static RLines testPage(const Facts &facts);
};
