#include "core/l10n/StringTranslator.h"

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
    // qsTrId asks without a context; qsTr texts of components (with a context) are not ours.
    if (sourceText == nullptr || (context != nullptr && *context != '\0'))
        return {};
    const QString key = QString::fromUtf8(sourceText);
    if (!S::has(key))
        return {};
    return s_.t(key);
}
