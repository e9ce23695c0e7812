#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The small rules of the kit's visual blocks, kept out of QML so that tests reach them.
class UiRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit UiRules(QObject *parent = nullptr);

    // The colour role of a pill kind: "ok", "warn", "err", "info", "accent" or "muted".
    Q_INVOKABLE [[nodiscard]] static QString pillTone(const QString &kind);
    // The first letter of the trimmed name in upper case, or "?" when there is none.
    Q_INVOKABLE [[nodiscard]] static QString avatarLetter(const QString &name);
    // A row cut or filled with empty texts to exactly `columns` cells.
    [[nodiscard]] static QStringList fitRow(const QStringList &row, int columns);
    // The cells of a table, row by row, header first: each a map of "text", "row", "column",
    // "header", "numeric" (every column but the first), "bold" (the total row) and "last".
    Q_INVOKABLE [[nodiscard]] static QVariantList tableCells(const QStringList &titles, const QVariantList &rows,
                                                             bool lastIsTotal);
    // The bytes of a "data:" URL (the part after the first "," in Base64), or none when the
    // text is not one or does not decode.
    [[nodiscard]] static std::optional<QByteArray> dataUrlBytes(const QString &text);
};
