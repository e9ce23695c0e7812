/*
 * Turns a receipt map into the lines to print, top to bottom: header, receipt details, items,
 * discount and total, payments, cash and change, footer, cut. The order of the appends is the
 * order on paper. Sums come from the map as they stand, except an item's amount, which is worked
 * out here. Texts are mostly read through textOf(), and some missing values fall back to another
 * key or to the signed-in user.
 */
#include "core/cart/ReceiptLayout.h"

#include "core/auth/AuthProvider.h"
#include "core/l10n/S.h"
#include "core/printer/DocumentHeader.h"
#include "core/settings/SettingsController.h"
#include "core/utils/Fmt.h"

namespace {

// Absent and null both count as absent: a server map may carry either.
bool present(const QVariantMap &map, const QString &key)
{
    const auto it = map.constFind(key);
    return it != map.constEnd() && it->isValid() && !it->isNull();
}

// Gives an empty text for an absent or null value, so callers can leave out a line with a plain
// isEmpty() test.
QString textOf(const QVariantMap &map, const QString &key)
{
    return present(map, key) ? map.value(key).toString() : QString();
}

} // namespace

RLines ReceiptLayout::lines(const QVariantMap &receipt, const S &s, const SettingsController &settings,
                           const AuthProvider &auth)
{
    RLines out;
    out << RLine::textLine(DocumentHeader::text(settings, auth), QStringLiteral("C"), true);
    out << RLine::textLine(auth.storeName(), QStringLiteral("C"));
    if (const QString phone = DocumentHeader::companyPhone(auth); !phone.isEmpty())
        out << RLine::textLine(phone, QStringLiteral("C"));
    out << RLine::separatorLine();
    out << RLine::pair(s.t(QStringLiteral("receipt")), textOf(receipt, QStringLiteral("number")));
    out << RLine::textLine(Fmt::dateTime(receipt.value(QStringLiteral("at"))));
    if (const QString customer = textOf(receipt, QStringLiteral("customer")); !customer.isEmpty())
        out << RLine::textLine(s.t(QStringLiteral("customer")) + QStringLiteral(": ") + customer);
    // The signed-in user's name stands in only when the map has no cashier or a null one; an empty
    // text in the map is printed as it is.
    const QString cashier = present(receipt, QStringLiteral("cashier")) ? textOf(receipt, QStringLiteral("cashier"))
                                                                        : auth.displayName();
    out << RLine::textLine(s.t(QStringLiteral("cashier")) + QStringLiteral(": ") + cashier);
    out << RLine::separatorLine();

    const QVariantList lines = receipt.value(QStringLiteral("lines")).toList();
    for (const QVariant &item : lines) {
        const QVariantMap line = item.toMap();
        // Items come with either of two sets of keys: "name" and "price" are taken first,
        // "name_snapshot" and "unit_price" when those are absent or null.
        const QString name = present(line, QStringLiteral("name")) ? textOf(line, QStringLiteral("name"))
                                                                   : textOf(line, QStringLiteral("name_snapshot"));
        const double price = Fmt::toDouble(present(line, QStringLiteral("price")) ? line.value(QStringLiteral("price"))
                                                                                 : line.value(QStringLiteral("unit_price")));
        const double qty = Fmt::toDouble(line.value(QStringLiteral("qty")));
        const double lineDiscount = Fmt::toDouble(line.value(QStringLiteral("discount")));
        out << RLine::textLine(name);
        // The amount already has the item's discount taken off, and the line below merely shows
        // it: 2 at 5 with a discount of 1 gives 9 here, then -1 underneath.
        out << RLine::pair(QStringLiteral("  ") + Fmt::n(qty, 3) + QStringLiteral(" x ") + Fmt::n(price),
                           Fmt::n(qty * price - lineDiscount));
        if (lineDiscount > 0)
            out << RLine::pair(QStringLiteral("  ") + s.t(QStringLiteral("discount")),
                               QStringLiteral("-") + Fmt::n(lineDiscount));
    }
    out << RLine::separatorLine();

    const double discount = Fmt::toDouble(receipt.value(QStringLiteral("discount")));
    // This is the discount of the whole receipt, apart from those of the items; a zero one prints
    // nothing.
    if (discount > 0) {
        QString left = s.t(QStringLiteral("discount"));
        if (const QString note = textOf(receipt, QStringLiteral("discount_note")); !note.isEmpty())
            left += QStringLiteral(" (") + note + u')';
        out << RLine::pair(left, QStringLiteral("-") + Fmt::n(discount));
    }
    // Taken from the map, not added up from the items, so whoever fills the map has to keep the
    // two in agreement.
    out << RLine::pair(s.t(QStringLiteral("total")), Fmt::money(receipt.value(QStringLiteral("total")), settings.currency()),
                       true, true);
    const QVariantList payments = receipt.value(QStringLiteral("payments")).toList();
    // One line per payment, so a sale split over two methods prints two; without a payment list
    // there are none.
    for (const QVariant &item : payments) {
        const QVariantMap payment = item.toMap();
        out << RLine::pair(s.method(textOf(payment, QStringLiteral("method"))),
                           Fmt::n(payment.value(QStringLiteral("amount"))));
    }
    // Cash given and change go together: unless the first is above zero, neither is printed, even
    // if the map holds a change.
    if (Fmt::toDouble(receipt.value(QStringLiteral("given"))) > 0) {
        out << RLine::pair(s.t(QStringLiteral("cashGiven")), Fmt::n(receipt.value(QStringLiteral("given"))));
        out << RLine::pair(s.t(QStringLiteral("change")), Fmt::n(receipt.value(QStringLiteral("change"))), true);
    }
    out << RLine::separatorLine();
    const QString footer = settings.receiptFooter();
    // An empty footer setting gives way to the translated thanks.
    out << RLine::textLine(footer.isEmpty() ? s.t(QStringLiteral("thanks")) : footer, QStringLiteral("C"));
    out << RLine::cutLine();
    return out;
}
