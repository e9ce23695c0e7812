#pragma once

#include "core/l10n/S.h"
#include "core/auth/AuthProvider.h"
#include "core/settings/SettingsController.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The stock movements list of the selected store: its type filter, the query of its paged list
// and the texts of each movement. The warehouse and the history screens each hold their own,
// so their filters stay apart.
class MovementsController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(AuthProvider *auth READ auth WRITE setAuth NOTIFY servicesChanged)
    Q_PROPERTY(SettingsController *settings READ settings WRITE setSettings NOTIFY servicesChanged)
    // "" for all types.
    Q_PROPERTY(QString type READ type NOTIFY changed)
    Q_PROPERTY(bool hasStore READ hasStore NOTIFY changed)
    // "store" and, unless all types are shown, "type".
    Q_PROPERTY(QVariantMap query READ query NOTIFY changed)
    // The filter chips: {value, label}, all types first.
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)

public:
    static const QStringList &knownTypes();

    explicit MovementsController(QObject *parent = nullptr);

    [[nodiscard]] AuthProvider *auth() const { return auth_; }
    void setAuth(AuthProvider *auth);
    [[nodiscard]] SettingsController *settings() const { return settings_; }
    void setSettings(SettingsController *settings);

    [[nodiscard]] QString type() const { return type_; }
    [[nodiscard]] bool hasStore() const;
    [[nodiscard]] QVariantMap query() const;
    [[nodiscard]] QVariantList chips() const;

    // Choosing the current chip again keeps it.
    Q_INVOKABLE void chooseType(const QString &type);

    // "+" and the quantity for a gain, the quantity with its own sign otherwise.
    Q_INVOKABLE [[nodiscard]] static QString deltaText(const QVariant &qtyDelta);
    // "ok" for 0 or more, "err" below.
    Q_INVOKABLE [[nodiscard]] static QString deltaTone(const QVariant &qtyDelta);
    // The pill kind of a type; neutral for a type outside the table.
    Q_INVOKABLE [[nodiscard]] static QString pillKind(const QString &type);
    Q_INVOKABLE [[nodiscard]] QString typeLabel(const QString &type) const;
    // Time, unit cost, then the note and the user when present.
    Q_INVOKABLE [[nodiscard]] QString subtitle(const QVariantMap &movement) const;

Q_SIGNALS:
    void servicesChanged();
    void changed();

private:
    [[nodiscard]] S strings() const;

    QPointer<AuthProvider> auth_;
    QPointer<SettingsController> settings_;
    QString type_;
};
