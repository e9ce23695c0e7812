#include "core/auth/CompanyBrief.h"

#include "core/utils/JsonFields.h"

CompanyBrief CompanyBrief::fromJson(const nlohmann::ordered_json &j)
{
    CompanyBrief c;
    c.id = JsonFields::integer(j, "id", 0);
    c.name = JsonFields::text(j, "name");
    const QString type = JsonFields::text(j, "type");
    if (!type.isEmpty())
        c.type = type;
    c.phone = JsonFields::text(j, "phone");
    return c;
}
