/*
 * Reads and writes the till preferences behind the tab and opens the customer display link.
 * Choices are checked first and then stored through `write`, with a notice of success only when
 * that returns true. The scale mode is stored as a word but shown as an index, and one list
 * translates both ways.
 */
#include "KassaTabController.h"

#include "core/storage/PrefKeys.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QUrl>

namespace {
// The position is the index the view uses (0 weight, 1 price, 2 off), so reordering would change
// what each choice stores.
const QStringList scaleModes{QStringLiteral("weight"), QStringLiteral("price"), QStringLiteral("off")};
}

QString KassaTabController::displayAddress() const
{
    const AuthProvider *a = auth();
    if (!a)
        return {};
    const std::optional<StoreBrief> store = a->store();
    // Empty both without a current store and when that store has no token.
    return store && store->displayToken ? displayUrl(*store->displayToken) : QString();
}

int KassaTabController::scaleIndex() const
{
    const qsizetype i = settings() ? scaleModes.indexOf(settings()->scaleMode()) : 0;
    // An unknown stored mode gives -1 from `indexOf`, which is raised to 0 and so shows as weight.
    return int(std::max<qsizetype>(0, i));
}

void KassaTabController::chooseScale(int index)
{
    if (index < 0 || index >= scaleModes.size())
        return;
    if (write(PrefKeys::scaleMode, scaleModes[index]))
        say(strings().t(QStringLiteral("saved")), QStringLiteral("ok"));
}

void KassaTabController::submitScalePrefix(const QString &text)
{
    const QString prefix = text.trimmed();
    // The till reads the prefix as the first digits of a scale's barcode; letters never match.
    static const QRegularExpression digits(QStringLiteral("^\\d{0,2}$"));
    // An empty text passes, which lets the prefix be cleared. "2" and "21" pass; "213" and "2a" do
    // not.
    if (!digits.match(prefix).hasMatch()) {
        say(strings().t(QStringLiteral("required")), QStringLiteral("warn"));
        // Nothing was stored, but the signal makes bindings read the kept prefix again.
        Q_EMIT changed();
        return;
    }
    if (write(PrefKeys::scalePrefix, prefix))
        say(strings().t(QStringLiteral("saved")), QStringLiteral("ok"));
}

void KassaTabController::openDisplay()
{
    const QString address = displayAddress();
    // An empty address stops here silently; the error notice is only for a link the system could
    // not open.
    if (!address.isEmpty() && !QDesktopServices::openUrl(QUrl(address)))
        say(strings().t(QStringLiteral("error")), QStringLiteral("err"));
}
