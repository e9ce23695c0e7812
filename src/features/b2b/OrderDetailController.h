#pragma once

#include "B2bBase.h"

#include <QCoro/QCoroTask>
#include <QVariantList>

// One order in its sheet: the stages, the details, the lines and the actions the user's side may
// take now. Statuses change only by the server's answer.
class OrderDetailController : public B2bBase {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QVariantMap order READ order NOTIFY opened)
    Q_PROPERTY(QString title READ title NOTIFY opened)
    Q_PROPERTY(bool cancelled READ cancelled NOTIFY opened)
    // Each {label, tone, dot}: the five stages from "DRAFT" to "RECEIVED".
    Q_PROPERTY(QVariantList stages READ stages NOTIFY opened)
    // Each {label, value}.
    Q_PROPERTY(QVariantList facts READ facts NOTIFY opened)
    // Each {name, line, totalText}.
    Q_PROPERTY(QVariantList lines READ lines NOTIFY opened)
    Q_PROPERTY(QString totalText READ totalText NOTIFY opened)
    // Each {action, label}; "cancel" last when allowed.
    Q_PROPERTY(QVariantList actions READ actions NOTIFY opened)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    using B2bBase::B2bBase;

    Q_INVOKABLE void open(const QVariantMap &order);
    // Posts the action; `changed` after success, a toast either way.
    Q_INVOKABLE void act(const QString &action);
    QCoro::Task<bool> actAsync(QString action);
    Q_INVOKABLE [[nodiscard]] QString cancelQuestion() const;

    [[nodiscard]] QVariantMap order() const { return order_; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] bool cancelled() const;
    [[nodiscard]] QVariantList stages() const;
    [[nodiscard]] QVariantList facts() const;
    [[nodiscard]] QVariantList lines() const;
    [[nodiscard]] QString totalText() const;
    [[nodiscard]] QVariantList actions() const;
    [[nodiscard]] bool busy() const { return busy_; }
    // The user acts for the shop that placed the order.
    [[nodiscard]] bool asShop() const;

Q_SIGNALS:
    void opened();
    void busyChanged();
    void changed(const QVariantMap &order);

private:
    QVariantMap order_;
    bool busy_ = false;
};
