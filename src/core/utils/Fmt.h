#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// Turns loosely typed server and local values into the texts the program shows and prints:
// "." groups thousands, "," comes before decimals, fraction zeros are dropped. Every function
// takes none, a number, a date-time or any text and never fails; unreadable numbers count as 0
// and unreadable dates show "—". Stateless; QML reaches the same functions as the singleton Fmt.
class Fmt : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Fmt(QObject *parent = nullptr);

    // None → 0; integers and floating-point numbers as they are; anything else is read from its
    // text with "," taken as ".", blanks around it allowed; unreadable or not finite → 0.
    Q_INVOKABLE [[nodiscard]] static double toDouble(const QVariant &value);

    // Grouped number with at most `digits` fraction digits.
    Q_INVOKABLE [[nodiscard]] static QString n(const QVariant &value, int digits = 0);
    [[nodiscard]] static QString n(double value, int digits = 0);
    Q_INVOKABLE [[nodiscard]] static QString qty(const QVariant &value);
    Q_INVOKABLE [[nodiscard]] static QString money(const QVariant &value, const QString &suffix = QStringLiteral("so'm"));
    Q_INVOKABLE [[nodiscard]] static QString pct(const QVariant &value);
    // Compact form for chart axes and tiles: 2.5M, 1.3B, 2k, 999.
    Q_INVOKABLE [[nodiscard]] static QString shortNum(const QVariant &value);
    // Exactly two decimals after a point, no grouping: the form money takes on the wire.
    Q_INVOKABLE [[nodiscard]] static QString fixed(const QVariant &value);

    // A date-time as it is, or an ISO 8601 date or date-time text (optional fraction and zone),
    // in local time; none when there is nothing readable.
    [[nodiscard]] static std::optional<QDateTime> toDate(const QVariant &value);

    Q_INVOKABLE [[nodiscard]] static QString dateTime(const QVariant &value);
    Q_INVOKABLE [[nodiscard]] static QString date(const QVariant &value);
    Q_INVOKABLE [[nodiscard]] static QString time(const QVariant &value);

    // "yyyy-MM-dd" of the given moment as it is (no conversion), or of now; the form in which
    // dates go to the server. An invalid date-time gives an empty text.
    Q_INVOKABLE [[nodiscard]] static QString isoDate();
    [[nodiscard]] static QString isoDate(const QDateTime &moment);
    [[nodiscard]] static QString isoDate(const std::optional<QDateTime> &moment);
    // For QML: a date, a date-time or an ISO text; none or undefined means now.
    Q_INVOKABLE [[nodiscard]] static QString isoDate(const QVariant &value);

private:
    [[nodiscard]] static QString formatted(const QVariant &value, const QString &pattern);
};
