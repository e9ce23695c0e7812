#pragma once

#include "core/api/ApiClient.h"
#include "core/l10n/S.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <vector>

// What the report pages share: reading loosely typed figures, summing money in whole tiyin,
// the first page of a list and the download of a report file.
namespace ReportSupport {
using Json = nlohmann::ordered_json;

// A list answer as it is, or the "results" of a page; anything else is empty.
[[nodiscard]] Json listOf(const Json &answer);
// A member read as a number (numbers, or texts with a point or a comma); 0 when missing.
[[nodiscard]] double num(const Json &j, const char *key);
// A member as text; "" when missing or null.
[[nodiscard]] QString text(const Json &j, const char *key);
// Money in whole tiyin, so that sums over rows are exact.
[[nodiscard]] qint64 tiyin(double amount);
[[nodiscard]] double fromTiyin(qint64 tiyin);
// Whether the member is present and not null.
[[nodiscard]] bool has(const Json &j, const char *key);

// Awaits every request (they run at the same time) and gives their answers in order; the
// first failure is thrown once all have ended, so that none is left running.
QCoro::Task<std::vector<Json>> awaitAll(std::vector<QCoro::Task<Json>> tasks);

// Shows `downloading`, downloads the path with the query and "export" = the format and hands
// the file to saveAndOpen; a failure is a toast with the described error. The saved file's
// name, or "" when nothing was saved.
QCoro::Task<QString> download(QPointer<QObject> owner, QPointer<ApiClient> api, QString path, ApiQuery query,
                              QString format, S s);
} // namespace ReportSupport
