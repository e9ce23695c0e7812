#include "core/l10n/StringTranslator.h"

#include <QHash>

namespace {

// Qt's own button texts (the platform theme's standard buttons, which Quick dialogs and message boxes
// show) as our keys: Qt ships no Uzbek, and our wording stays the same in every dialog.
QString keyOfQtText(const char *context, const char *sourceText)
{
    static const QHash<QString, QString> keys = {
        {QStringLiteral("OK"), QStringLiteral("ok")},
        {QStringLiteral("Save"), QStringLiteral("save")},
        {QStringLiteral("Save All"), QStringLiteral("btnSaveAll")},
        {QStringLiteral("Open"), QStringLiteral("btnOpen")},
        {QStringLiteral("Yes"), QStringLiteral("btnYes")},
        {QStringLiteral("Yes to All"), QStringLiteral("btnYesToAll")},
        {QStringLiteral("No"), QStringLiteral("no")},
        {QStringLiteral("No to All"), QStringLiteral("btnNoToAll")},
        {QStringLiteral("Abort"), QStringLiteral("btnAbort")},
        {QStringLiteral("Retry"), QStringLiteral("btnRetry")},
        {QStringLiteral("Ignore"), QStringLiteral("btnIgnore")},
        {QStringLiteral("Close"), QStringLiteral("close")},
        {QStringLiteral("Cancel"), QStringLiteral("cancel")},
        {QStringLiteral("Discard"), QStringLiteral("btnDiscard")},
        {QStringLiteral("Help"), QStringLiteral("btnHelp")},
        {QStringLiteral("Apply"), QStringLiteral("btnApply")},
        {QStringLiteral("Reset"), QStringLiteral("btnReset")},
        {QStringLiteral("Restore Defaults"), QStringLiteral("btnRestoreDefaults")},
        {QStringLiteral("Close without Saving"), QStringLiteral("btnCloseWithoutSaving")},
    };
    const QLatin1String ctx(context);
    if (ctx != QLatin1String("QPlatformTheme") && ctx != QLatin1String("QGnomeTheme"))
        return {};
    // "&Yes", "N&o to All": the mnemonic marks are not part of the words.
    QString text = QString::fromUtf8(sourceText);
    text.remove(u'&');
    return keys.value(text);
}

} // namespace

StringTranslator::StringTranslator(QObject *parent)
    : QTranslator(parent)
{
}

void StringTranslator::setLang(const QString &lang)
{
    s_ = S(lang);
}

QString StringTranslator::translate(const char *context, const char *sourceText, const char *disambiguation,
                                    int n) const
{
    Q_UNUSED(disambiguation)
    Q_UNUSED(n)
    if (sourceText == nullptr)
        return {};
    // qsTrId asks without a context; of the texts with a context only Qt's button texts are ours.
    if (context != nullptr && *context != '\0') {
        const QString key = keyOfQtText(context, sourceText);
        return key.isEmpty() ? QString() : s_.t(key);
    }
    const QString key = QString::fromUtf8(sourceText);
    if (!S::has(key))
        return {};
    return s_.t(key);
}
