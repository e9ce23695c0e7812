#pragma once

#include "OmborBase.h"

#include <QHash>
#include <QVariantList>
#include <QVariantMap>

// The stocks tab and the low-stock tab: the stock rows of the selected store joined with their
// products, the figures over them, and the rows each tab shows.
class StocksTabController : public OmborBase {
    Q_OBJECT
    QML_ELEMENT

    // "stocks" or "lowstock".
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY filterChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY filterChanged)
    Q_PROPERTY(bool lowOnly READ lowOnly WRITE setLowOnly NOTIFY filterChanged)
    // Each {stockId, productId, name, image, line1, line2, qtyText, tone, known, low, stateText}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY filterChanged)
    // Stat tiles: each {label, value, note, color ("info", "ok", "warn", "err")}.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY stateChanged)

public:
    using OmborBase::OmborBase;

    struct Figures {
        int count = 0;
        double cost = 0;
        double value = 0;
        int low = 0;
        int negative = 0;
        int out = 0;
    };

    Q_INVOKABLE void load();
    QCoro::Task<> loadAsync();
    Q_INVOKABLE [[nodiscard]] QVariantMap product(qint64 productId) const;
    Q_INVOKABLE [[nodiscard]] QVariantMap stockRow(qint64 stockId) const;
    // The sheet's heading line of a stock row.
    Q_INVOKABLE [[nodiscard]] QString sheetLine(qint64 stockId) const;

    [[nodiscard]] QString mode() const { return mode_; }
    void setMode(const QString &mode);
    [[nodiscard]] bool loading() const { return loading_; }
    [[nodiscard]] QString error() const { return error_; }
    [[nodiscard]] QString search() const { return search_; }
    void setSearch(const QString &text);
    [[nodiscard]] bool lowOnly() const { return lowOnly_; }
    void setLowOnly(bool on);
    [[nodiscard]] QVariantList rows() const;
    [[nodiscard]] QVariantList tiles() const;
    [[nodiscard]] Figures figures() const;

Q_SIGNALS:
    void stateChanged();
    void filterChanged();
    void loaded();

private:
    struct Row {
        qint64 id = 0, product = 0;
        QString name;
        double qty = 0, low = 0, avg = 0;
        QVariantMap raw;
    };
    [[nodiscard]] bool activeProduct(qint64 id) const;
    [[nodiscard]] QVariantMap rowMap(const Row &r) const;

    QString mode_ = QStringLiteral("stocks");
    bool loading_ = true;
    QString error_;
    QString search_;
    bool lowOnly_ = false;
    QList<Row> stock_;
    QHash<qint64, QVariantMap> products_;
    quint64 generation_ = 0;
};
