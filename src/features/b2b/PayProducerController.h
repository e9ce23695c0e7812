/*
 * Declares a form whose amount and note can be written from QML, while the title and debt text are
 * derived from the partner record and refresh on opened().
 */
#pragma once

#include "B2bBase.h"

#include <QCoro/QCoroTask>

// The shop's payment to a producer; the amount is not limited to the debt.
class PayProducerController : public B2bBase {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString title READ title NOTIFY opened)
    Q_PROPERTY(QString debtText READ debtText NOTIFY opened)
    Q_PROPERTY(QString amount MEMBER amount_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString note MEMBER note_ NOTIFY fieldsChanged)

public:
    using B2bBase::B2bBase;

    Q_INVOKABLE void open(const QVariantMap &partner);
    Q_INVOKABLE void pay();
    QCoro::Task<bool> payAsync();

    [[nodiscard]] QString title() const;
    [[nodiscard]] QString debtText() const;

Q_SIGNALS:
    void opened();
    void fieldsChanged();
    void paid(double balance);

private:
    QVariantMap partner_;
    QString amount_, note_;
    QString saveKey_;
    // True from just before the request until its answer; a second payAsync() in between sends
    // nothing.
    bool busy_ = false;
};
