#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// The program's constant texts: every key in Uzbek, Russian and English, in two layers. Where a
// key is in both layers, the override layer's text is the one shown.
class StringTable {
public:
    // Language code → key → text.
    using Layer = QHash<QString, QHash<QString, QString>>;

    // The language every lookup falls back to.
    static inline const QString fallbackLang = QStringLiteral("uz");

    [[nodiscard]] static const Layer &base();
    [[nodiscard]] static const Layer &overrides();

    // The codes that have texts, in the order of the language list: "uz", "ru", "en".
    [[nodiscard]] static const QStringList &languages();

    // Every key of either layer, once, in table order.
    [[nodiscard]] static const QStringList &keys();
    [[nodiscard]] static bool contains(const QString &key);

    // The key's text in `lang`, trying the override and then the base layer, first in `lang`
    // and then in the fallback language; none when neither layer knows the key.
    [[nodiscard]] static std::optional<QString> find(const Layer &overrideLayer, const Layer &baseLayer,
                                                     const QString &lang, const QString &key);
    [[nodiscard]] static std::optional<QString> find(const QString &lang, const QString &key);
};
