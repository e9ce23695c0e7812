/*
 * Reads a user from a JSON object and chooses the name to show for them.
 */
#include "core/auth/AppUser.h"

#include "core/utils/JsonFields.h"

using json = nlohmann::ordered_json;

AppUser AppUser::fromJson(const json &j)
{
    AppUser u;
    u.id = JsonFields::integer(j, "id");
    u.username = JsonFields::text(j, "username");
    u.firstName = JsonFields::text(j, "first_name");
    u.lastName = JsonFields::text(j, "last_name");
    const QString role = JsonFields::text(j, "role");
    if (!role.isEmpty())
        u.role = role;
    const auto company = j.find("company");
    // A missing or null company is read from an empty object instead.
    u.company = CompanyBrief::fromJson(company != j.end() && company->is_object() ? *company : json::object());
    const auto stores = j.find("stores");
    if (stores != j.end() && stores->is_array())
        for (const auto &s : *stores)
            u.stores << StoreBrief::fromJson(s);
    u.raw = j;
    return u;
}

QString AppUser::displayName() const
{
    // Trimming drops the blank left by an empty last name; a last name alone gives the username.
    if (!firstName.isEmpty())
        return (firstName + u' ' + lastName).trimmed();
    return username;
}
