#pragma once

#include "B2bBase.h"

#include <QCoro/QCoroTask>
#include <QVariantList>

// The frame of the B2B page: the tabs of the user's kind of company, the chosen one, and the deep
// link ("sub") to a tab or to an order.
class B2bController : public B2bBase {
    Q_OBJECT
    QML_ELEMENT

    // Each {value, label}.
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY servicesChanged)
    // The chosen tab when it is one of `tabs`, else the first.
    Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY tabChanged)

public:
    explicit B2bController(QObject *parent = nullptr);

    [[nodiscard]] QVariantList tabs() const;
    [[nodiscard]] QStringList tabIds() const;
    [[nodiscard]] QString tab() const;
    void setTab(const QString &tab);
    // A route parameter: an order id (answered, to be opened) or a tab id (chosen). 0 for a tab.
    Q_INVOKABLE qint64 handleSub(const QString &sub);
    // GET the order and hand it over in `orderOpened`; a failure toasts.
    Q_INVOKABLE void openOrderById(qint64 id);
    QCoro::Task<bool> openOrderByIdAsync(qint64 id);

Q_SIGNALS:
    void tabChanged();
    void orderOpened(const QVariantMap &order);

private:
    QString tab_;
    QString lastSub_;
};
