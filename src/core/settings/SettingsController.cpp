/*
 * Reads and writes the user's settings through the preferences store, supplying a default for each
 * absent key. Language, theme and server address are copied into members at construction, and
 * their setters update the member and the store together; other getters go to the store each time.
 * All writes pass through set(), which narrows the value's type, stores it and then emits
 * changed().
 */
#include "core/settings/SettingsController.h"

#include "core/l10n/S.h"

#include "core/platform/PreferencesStore.h"
#include "core/storage/AppStorage.h"
#include "core/storage/PrefKeys.h"

#include <QPointer>
#include <QRegularExpression>

namespace {
// Only an absent value takes the fallback; a stored empty text is kept.
QString textOr(const QVariant &v, const QString &fallback)
{
    return v.isValid() ? v.toString() : fallback;
}
} // namespace

SettingsController::SettingsController(AppStorage &storage, QObject *parent)
    : QObject(parent), prefs_(storage.prefs())
{
    lang_ = textOr(prefs_.value(PrefKeys::lang), QStringLiteral("uz"));
    const QVariant theme = prefs_.value(PrefKeys::theme);
    bool ok = false;
    // toInt clears ok for a text that is no number. The range 0 to 2 matches the ThemeMode values,
    // so a stored 3 gives Dark.
    const int index = theme.toInt(&ok);
    // An index the program never writes falls back to the default.
    themeMode_ = (theme.isValid() && ok && index >= 0 && index <= 2) ? ThemeMode(index) : ThemeMode::Dark;
    apiBase_ = textOr(prefs_.value(PrefKeys::apiBase), defaultApiBase);
    // The store is not owned here and may call the handler after this object is gone; the QPointer
    // is then null and the call does nothing.
    prefs_.setWriteFailureHandler([self = QPointer(this)](const QString &message) {
        if (self)
            Q_EMIT self->writeFailed(message);
    });
}

void SettingsController::persist()
{
    prefs_.flush();
}

QVariant SettingsController::stored(const QString &key, const QVariant &fallback) const
{
    const QVariant v = prefs_.value(key);
    // Validity is what counts, not truth: a stored false, 0 or empty text wins over the default.
    return v.isValid() ? v : fallback;
}

// In these getters the second argument is the default for an absent key; reading never writes it
// back.
int SettingsController::receiptWidth() const { return stored(PrefKeys::receiptWidth, 58).toInt(); }
QString SettingsController::receiptHeader() const { return stored(PrefKeys::receiptHeader, QString()).toString(); }
QString SettingsController::receiptFooter() const { return stored(PrefKeys::receiptFooter, QString()).toString(); }
bool SettingsController::autoPrint() const { return stored(PrefKeys::autoPrint, true).toBool(); }
QString SettingsController::currency() const
{
    // Until the user writes a symbol of their own, the word of the user's language.
    const QVariant own = prefs_.value(PrefKeys::currency);
    // The language is looked up on each call, so the word follows setLang() as soon as listeners
    // read again. A stored empty symbol still counts as the user's own.
    return own.isValid() ? own.toString() : S(lang()).t(QStringLiteral("currencyWord"));
}
bool SettingsController::showProfit() const { return stored(PrefKeys::showProfit, true).toBool(); }
bool SettingsController::askCash() const { return stored(PrefKeys::askCash, true).toBool(); }
bool SettingsController::displayRemote() const { return stored(PrefKeys::displayRemote, false).toBool(); }
QString SettingsController::scaleMode() const { return stored(PrefKeys::scaleMode, QStringLiteral("weight")).toString(); }
QString SettingsController::scalePrefix() const { return stored(PrefKeys::scalePrefix, QStringLiteral("2")).toString(); }

bool SettingsController::drawerOnCash() const { return stored(PrefKeys::drawerOnCash, false).toBool(); }

QList<int> SettingsController::favorites() const
{
    QList<int> ids;
    const QStringList texts = prefs_.value(PrefKeys::favorites).toStringList();
    for (const QString &text : texts) {
        // Entries that are not whole numbers are skipped: "12", " 7 " and "x" give 12 and 7.
        bool ok = false;
        const int id = text.trimmed().toInt(&ok);
        if (ok)
            ids << id;
    }
    return ids;
}

void SettingsController::set(const QString &key, const QVariant &value)
{
    QVariant normalized;
    // Reduces what callers pass, including values from QML, to a few stored types: a short 58
    // becomes an int, a double 1.5 the text "1.5".
    switch (value.typeId()) {
    case QMetaType::Bool:
        normalized = value.toBool();
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        normalized = value.toInt();
        break;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        normalized = value.toLongLong();
        break;
    case QMetaType::QStringList:
        normalized = value.toStringList();
        break;
    default:
        normalized = value.toString();
        break;
    }
    // If this throws, changed() is not emitted.
    prefs_.setValue(key, normalized);
    Q_EMIT changed();
}

void SettingsController::setLang(const QString &code)
{
    // Set before the write, because listeners of changed() read the held value, not the store.
    lang_ = code;
    set(PrefKeys::lang, code);
}

void SettingsController::setTheme(ThemeMode mode)
{
    themeMode_ = mode;
    set(PrefKeys::theme, int(mode));
}

QString SettingsController::normalizeApiBase(const QString &url)
{
    static const QRegularExpression trailingSlashes(QStringLiteral("/+$"));
    // Trimming comes first, or trailing spaces would keep the slashes from being at the end: "
    // host:8000// " becomes "host:8000". A lone "/" becomes empty.
    QString result = url.trimmed();
    result.remove(trailingSlashes);
    return result;
}

void SettingsController::setApiBase(const QString &url)
{
    apiBase_ = normalizeApiBase(url);
    set(PrefKeys::apiBase, apiBase_);
}

bool SettingsController::toggleFavorite(int productId)
{
    // Starts from the stored list, and a new product goes to its end. removeAll also clears
    // duplicates: toggling 3 in 3, 7, 3 leaves 7 and returns false.
    QList<int> ids = favorites();
    const bool added = !ids.contains(productId);
    if (added)
        ids << productId;
    else
        ids.removeAll(productId);
    // set() keeps a list only as a QStringList; a list of numbers would fall into its plain text
    // case.
    QStringList texts;
    for (int id : ids)
        texts << QString::number(id);
    try {
        set(PrefKeys::favorites, texts);
    } catch (...) {
        // Not awaited and not reported, by design of the setting.
    }
    return added;
}
