#pragma once

#include "OmborBase.h"

#include <QVariantList>

// The suppliers tab: every supplier with what the shop owes it, and the sum of those debts.
class SuppliersTabController : public OmborBase {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    // Each {id, name, subtitle, pillText, pillTone, record}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY stateChanged)
    // Balances above zero summed; advances do not reduce it.
    Q_PROPERTY(double debt READ debt NOTIFY stateChanged)
    Q_PROPERTY(QString debtText READ debtText NOTIFY stateChanged)

public:
    using OmborBase::OmborBase;

    Q_INVOKABLE void load();
    QCoro::Task<> loadAsync();

    [[nodiscard]] bool loading() const { return loading_; }
    [[nodiscard]] QString error() const { return error_; }
    [[nodiscard]] QVariantList rows() const { return rows_; }
    [[nodiscard]] double debt() const { return debt_; }
    [[nodiscard]] QString debtText() const;

Q_SIGNALS:
    void stateChanged();
    void loaded();

private:
    bool loading_ = true;
    QString error_;
    QVariantList rows_;
    double debt_ = 0;
    quint64 generation_ = 0;
};
