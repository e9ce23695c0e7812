#include "shared/ui/ErrorText.h"

#include "core/api/ApiException.h"

QString describeError(const std::exception &e, const S &s)
{
    if (const auto *api = dynamic_cast<const ApiException *>(&e)) {
        if (api->network())
            return s.t(QStringLiteral("offline"));
        if (api->status() == 401)
            return s.t(QStringLiteral("sessionExpired"));
        // An error answer without a readable message still needs words.
        return api->message().trimmed().isEmpty() ? s.t(QStringLiteral("error")) : api->message();
    }
    const QString text = QString::fromUtf8(e.what()).trimmed();
    return text.isEmpty() ? s.t(QStringLiteral("error")) : text;
}

QString describeError(const std::exception_ptr &e, const S &s)
{
    if (!e)
        return s.t(QStringLiteral("error"));
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &failure) {
        return describeError(failure, s);
    } catch (...) {
        return s.t(QStringLiteral("error"));
    }
}
