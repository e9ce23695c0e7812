#pragma once

#include "B2bBase.h"

#include <QCoro/QCoroTask>
#include <QVariantList>

// The partnerships of either side with their terms and what the shop owes.
class PartnersController : public B2bBase {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    // Each {name, subtitle, pillText, pillTone, payable, record}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY stateChanged)

public:
    using B2bBase::B2bBase;

    Q_INVOKABLE void load();
    QCoro::Task<> loadAsync();
    // The debt pill's tone: settled, past a credit limit above 0, or owed within it.
    [[nodiscard]] static QString tone(double balance, double creditLimit);

    [[nodiscard]] bool loading() const { return loading_; }
    [[nodiscard]] QString error() const { return error_; }
    [[nodiscard]] QVariantList rows() const { return rows_; }

Q_SIGNALS:
    void stateChanged();
    void loaded();

private:
    bool loading_ = true;
    QString error_;
    QVariantList rows_;
    quint64 generation_ = 0;
};
