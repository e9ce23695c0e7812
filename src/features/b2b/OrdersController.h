#pragma once

#include "B2bBase.h"

#include <QVariantList>

// The orders tab of both sides: the status chips and how one order reads in the list.
class OrdersController : public B2bBase {
    Q_OBJECT
    QML_ELEMENT

    // "" for every status.
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY statusChanged)
    // Each {value, label}: `all`, then the statuses in their order of progress.
    Q_PROPERTY(QVariantList chips READ chips NOTIFY servicesChanged)
    // The query of the paged list: "status" left out for all.
    Q_PROPERTY(QVariantMap query READ query NOTIFY statusChanged)

public:
    using B2bBase::B2bBase;

    static const QStringList statuses;

    [[nodiscard]] QString status() const { return status_; }
    void setStatus(const QString &status);
    [[nodiscard]] QVariantList chips() const;
    [[nodiscard]] QVariantMap query() const;
    // {number, when, totalText, subtitle, statusText, tone}.
    Q_INVOKABLE [[nodiscard]] QVariantMap row(const QVariantMap &order) const;
    // The pill tone of a status in lists.
    [[nodiscard]] static QString tone(const QString &status);

Q_SIGNALS:
    void statusChanged();

private:
    QString status_;
};
