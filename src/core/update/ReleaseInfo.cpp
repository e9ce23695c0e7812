/*
 * Reads a release description from JSON and compares its versions with the current one to tell
 * whether an update exists and whether it is required.
 */
#include "core/update/ReleaseInfo.h"

#include "core/update/UpdateService.h"
#include "core/utils/JsonFields.h"

ReleaseInfo ReleaseInfo::fromJson(const nlohmann::ordered_json &j, const QString &current)
{
    ReleaseInfo r;
    const QString latest = JsonFields::text(j, "latest");
    const QString min = JsonFields::text(j, "min_supported");
    if (!latest.isEmpty())
        r.latest = latest;
    if (!min.isEmpty())
        r.minSupported = min;
    r.url = JsonFields::text(j, "url");
    r.storeUrl = JsonFields::text(j, "store_url");
    r.notes = JsonFields::text(j, "notes");
    // The minimum is tested before it is dereferenced, so without one no update is required.
    r.required = r.minSupported && UpdateService::compareVersions(current, *r.minSupported) < 0;
    r.available = r.latest && UpdateService::compareVersions(current, *r.latest) < 0;
    return r;
}
