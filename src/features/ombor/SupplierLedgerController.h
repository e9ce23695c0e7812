#pragma once

#include "OmborBase.h"

#include <QVariantList>
#include <QVariantMap>

// A supplier's ledger sheet: the heading with the balance and the entries as the server gives them.
class SupplierLedgerController : public OmborBase {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString name READ name NOTIFY opened)
    Q_PROPERTY(QString balanceText READ balanceText NOTIFY opened)
    // The balance is a debt of the shop: shown in the error colour, with a pay button.
    Q_PROPERTY(bool owed READ owed NOTIFY opened)
    Q_PROPERTY(QVariantMap supplier READ supplier NOTIFY opened)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    // Each {typeLabel, tone, title, subtitle, amountText, payment}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY stateChanged)

public:
    using OmborBase::OmborBase;

    Q_INVOKABLE void open(const QVariantMap &supplier);
    QCoro::Task<> openAsync(QVariantMap supplier);
    Q_INVOKABLE void reload();

    [[nodiscard]] QString name() const { return supplier_.value(QStringLiteral("name")).toString(); }
    [[nodiscard]] QString balanceText() const;
    [[nodiscard]] bool owed() const;
    [[nodiscard]] QVariantMap supplier() const { return supplier_; }
    [[nodiscard]] bool loading() const { return loading_; }
    [[nodiscard]] QString error() const { return error_; }
    [[nodiscard]] QVariantList rows() const { return rows_; }

    // One entry as the sheet shows it.
    [[nodiscard]] static QVariantMap entryRow(const QVariantMap &entry, const S &s);

Q_SIGNALS:
    void opened();
    void stateChanged();
    void loaded();

private:
    QVariantMap supplier_;
    bool loading_ = false;
    QString error_;
    QVariantList rows_;
    quint64 generation_ = 0;
};
