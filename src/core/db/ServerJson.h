#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// Lenient readers of the server's row objects: missing texts become the default, missing or
// malformed numbers become 0, a missing active flag means active. Required members that are
// missing or of the wrong type throw DbError (Invalid) with `where` and the member's name.
class ServerJson {
public:
    using Json = nlohmann::ordered_json;

    // Which object of a page is being read, for the failure text ("products[3]").
    struct Place {
        const char *list;
        std::size_t index;
        [[nodiscard]] QString text() const;
    };

    // The member, or null when the object has none.
    [[nodiscard]] static const Json *member(const Json &object, const char *key);

    [[nodiscard]] static qint64 requiredInt(const Json &object, const char *key, Place where);
    [[nodiscard]] static const std::string &requiredText(const Json &object, const char *key, Place where);
    // An integer or null; any other kind throws, because these members identify a row.
    [[nodiscard]] static std::optional<qint64> optionalInt(const Json &object, const char *key, Place where);
    // A text or null (nullptr); any other kind throws.
    [[nodiscard]] static const std::string *optionalText(const Json &object, const char *key, Place where);

    // A text as sent, or the text of a number (made in `scratch`); null for anything else, which
    // the caller reads as its default or as null.
    [[nodiscard]] static const std::string *textOf(const Json &object, const char *key, std::string &scratch);
    // An integer kept as sent, null for anything that is not a whole number.
    [[nodiscard]] static std::optional<qint64> nullableInt(const Json &object, const char *key);
    // Lenient number: null or missing gives `absent`; a number its value; anything else is read
    // as a decimal text, giving 0 when that fails.
    [[nodiscard]] static double number(const Json &object, const char *key, double absent = 0.0);
    [[nodiscard]] static double number(const Json *value);
    // True when null or missing.
    [[nodiscard]] static bool flag(const Json &object, const char *key);

    // The whole list of a page; anything but an array of objects throws.
    static void requireList(const Json &list, const char *what);
};
