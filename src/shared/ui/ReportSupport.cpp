/*
 * Reads JSON answers of uncertain shape, converts money, gathers parallel requests and runs a
 * report export from request to saved file. The readers turn a missing member into an empty list,
 * 0 or "" instead of throwing, so callers can use them without checks of their own.
 */
#include "shared/ui/ReportSupport.h"

#include "core/utils/Fmt.h"
#include "core/utils/JsonFields.h"
#include "shared/ui/ErrorText.h"
#include "shared/ui/JsonVariant.h"
#include "shared/ui/SaveAndOpen.h"
#include "shared/ui/Toaster.h"

#include <cmath>

namespace ReportSupport {

Json listOf(const Json &answer)
{
    if (answer.is_array())
        return answer;
    if (answer.is_object() && answer.contains("results") && answer["results"].is_array())
        return answer["results"];
    return Json::array();
}

double num(const Json &j, const char *key)
{
    // The key must be known to exist before j[key]: operator[] on a const nlohmann object does not
    // allow a missing one.
    if (!j.is_object() || !j.contains(key))
        return 0;
    return Fmt::toDouble(jsonToVariant(j[key]));
}

QString text(const Json &j, const char *key)
{
    return j.is_object() ? JsonFields::text(j, key) : QString();
}

qint64 tiyin(double amount)
{
    // Rounds instead of cutting: 19.99 * 100.0 comes out just below 1999 as a double, and a plain
    // cast would give 1998.
    return std::llround(amount * 100.0);
}

double fromTiyin(qint64 tiyin)
{
    return double(tiyin) / 100.0;
}

bool has(const Json &j, const char *key)
{
    return j.is_object() && j.contains(key) && !j[key].is_null();
}

QCoro::Task<std::vector<Json>> awaitAll(std::vector<QCoro::Task<Json>> tasks)
{
    std::vector<Json> answers;
    std::exception_ptr failure;
    // QCoro tasks start running when they are created, so awaiting them in turn only collects the
    // answers.
    for (auto &task : tasks) {
        try {
            answers.push_back(co_await std::move(task));
        } catch (...) {
            // The first failure in list order is kept, which need not be the first in time.
            if (!failure)
                failure = std::current_exception();
            answers.emplace_back();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return answers;
}

QCoro::Task<QString> download(QPointer<QObject> owner, QPointer<ApiClient> api, QString path, ApiQuery query,
                              QString format, S s)
{
    Toaster *toaster = owner ? Toaster::of(owner) : nullptr;
    if (toaster)
        toaster->show(s.t(QStringLiteral("downloading")), QStringLiteral("info"));
    if (!api)
        co_return QString();
    query.append({QStringLiteral("export"), format});
    query.append({QStringLiteral("lang"), s.lang()});
    std::pair<QByteArray, QString> file;
    try {
        file = co_await api->download(path, query);
    } catch (...) {
        const QString message = describeError(std::current_exception(), s);
        // Looked up again, because the plain pointer from before the await does not tell whether
        // its toaster still exists.
        if (owner && (toaster = Toaster::of(owner)))
            toaster->show(message, QStringLiteral("err"));
        co_return QString();
    }
    if (!owner)
        co_return QString();
    // A file that comes without a name is called after its format: "pdf" gives report.pdf.
    const QString name = file.second.isEmpty() ? QStringLiteral("report.") + format : file.second;
    if (!saveAndOpen(file.first, name, nullptr, Toaster::of(owner), s))
        co_return QString();
    // saveToTemp cleans the name in the same way, so this is the name the file has on disk.
    co_return safeFileName(name);
}

} // namespace ReportSupport
