#include "core/auth/StoreBrief.h"

#include "core/utils/JsonFields.h"

using json = nlohmann::ordered_json;

StoreBrief StoreBrief::fromJson(const json &j)
{
    StoreBrief s;
    s.id = JsonFields::integer(j, "id");
    s.name = JsonFields::text(j, "name");
    const QString token = JsonFields::text(j, "display_token");
    if (!token.isEmpty())
        s.displayToken = token;
    return s;
}

json StoreBrief::toJson() const
{
    return {{"id", id},
            {"name", name.toStdString()},
            {"display_token", displayToken ? json(displayToken->toStdString()) : json(nullptr)}};
}
