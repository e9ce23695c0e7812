#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <initializer_list>
#include <utility>

// Text lookup bound to one language code. Screens hold keys, never texts; `t` turns a key into
// the text of the bound language. A code without a table of its own shows the Uzbek texts, and
// an unknown key shows itself, so a key built from a new server code is still readable.
class S {
    Q_GADGET
    QML_VALUE_TYPE(strings)
    Q_PROPERTY(QString lang READ lang CONSTANT)

public:
    // A placeholder name (without braces) and its value; values are applied in list order.
    using Value = std::pair<QString, QVariant>;
    using Values = QList<Value>;

    S() = default;
    explicit S(QString lang);

    [[nodiscard]] QString lang() const { return lang_; }

    Q_INVOKABLE [[nodiscard]] QString t(const QString &key) const;
    [[nodiscard]] QString t(const QString &key, std::initializer_list<Value> values) const;
    [[nodiscard]] QString t(const QString &key, const Values &values) const;
    // For QML, where the values come as a JavaScript object (applied in name order).
    Q_INVOKABLE [[nodiscard]] QString t(const QString &key, const QVariantMap &values) const;

    Q_INVOKABLE [[nodiscard]] QString role(const QString &code) const;
    Q_INVOKABLE [[nodiscard]] QString status(const QString &code) const;
    Q_INVOKABLE [[nodiscard]] QString unit(const QString &code) const;
    // Payment method codes ("NAQD", "KARTA", ...) are keyed by their lower-case form.
    Q_INVOKABLE [[nodiscard]] QString method(const QString &code) const;
    // Month 1–12; an empty text outside that range.
    Q_INVOKABLE [[nodiscard]] QString month(int m, bool shortName = false) const;
    // Monday first.
    Q_INVOKABLE [[nodiscard]] QStringList weekdays() const;

    [[nodiscard]] static bool has(const QString &key);
    [[nodiscard]] static const QStringList &allKeys();

    bool operator==(const S &other) const = default;

private:
    QString lang_ = QStringLiteral("uz");
};
