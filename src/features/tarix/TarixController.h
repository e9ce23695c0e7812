#pragma once

#include "core/l10n/S.h"
#include "core/api/ApiClient.h"
#include "core/auth/AuthProvider.h"
#include "core/settings/SettingsController.h"
#include "core/sync/SyncService.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The history screen: the chosen tab and each tab's filters, the route's "sub" value, finding and
// opening receipts, new expenses, reopening shifts, and the texts of the rows.
class TarixController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(ApiClient *api READ api WRITE setApi NOTIFY servicesChanged)
    Q_PROPERTY(AuthProvider *auth READ auth WRITE setAuth NOTIFY servicesChanged)
    Q_PROPERTY(SyncService *sync READ sync WRITE setSync NOTIFY servicesChanged)
    Q_PROPERTY(SettingsController *settings READ settings WRITE setSettings NOTIFY servicesChanged)
    Q_PROPERTY(bool hasStore READ hasStore NOTIFY changed)
    Q_PROPERTY(bool canReopen READ canReopen NOTIFY changed)
    Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY changed)
    Q_PROPERTY(int tabIndex READ tabIndex NOTIFY changed)
    // {value, label} in the order of the tabs.
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY changed)
    Q_PROPERTY(QString receiptDate READ receiptDate NOTIFY changed)
    Q_PROPERTY(QString receiptNumber READ receiptNumber NOTIFY changed)
    Q_PROPERTY(QVariantMap receiptsQuery READ receiptsQuery NOTIFY changed)
    Q_PROPERTY(QString receiptsKey READ receiptsKey NOTIFY changed)
    Q_PROPERTY(QString expenseDate READ expenseDate NOTIFY changed)
    Q_PROPERTY(QVariantMap expensesQuery READ expensesQuery NOTIFY changed)
    Q_PROPERTY(QVariantMap storeQuery READ storeQuery NOTIFY changed)
    // The daily report of today for the shifts tab's header.
    Q_PROPERTY(QVariantMap todayQuery READ todayQuery NOTIFY changed)
    // Raised to reload the shifts list and its header.
    Q_PROPERTY(int shiftsCounter READ shiftsCounter NOTIFY changed)

public:
    static const QStringList &tabKeys();

    using QObject::QObject;

    [[nodiscard]] ApiClient *api() const { return api_; }
    void setApi(ApiClient *api);
    [[nodiscard]] AuthProvider *auth() const { return auth_; }
    void setAuth(AuthProvider *auth);
    [[nodiscard]] SyncService *sync() const { return sync_; }
    void setSync(SyncService *sync);
    [[nodiscard]] SettingsController *settings() const { return settings_; }
    void setSettings(SettingsController *settings);

    [[nodiscard]] bool hasStore() const;
    [[nodiscard]] bool canReopen() const;
    [[nodiscard]] QString tab() const { return tab_; }
    // A value that names no tab shows the receipts.
    void setTab(const QString &tab);
    [[nodiscard]] int tabIndex() const { return int(tabKeys().indexOf(tab_)); }
    [[nodiscard]] QVariantList tabs() const;
    [[nodiscard]] QString receiptDate() const { return receiptDate_; }
    [[nodiscard]] QString receiptNumber() const { return receiptNumber_; }
    [[nodiscard]] QVariantMap receiptsQuery() const;
    [[nodiscard]] QString receiptsKey() const { return receiptDate_ + u'|' + receiptNumber_; }
    [[nodiscard]] QString expenseDate() const { return expenseDate_; }
    [[nodiscard]] QVariantMap expensesQuery() const;
    [[nodiscard]] QVariantMap storeQuery() const;
    [[nodiscard]] QVariantMap todayQuery() const;
    [[nodiscard]] int shiftsCounter() const { return shiftsCounter_; }

    // The route's "sub": handled once per new value. A number opens that receipt, anything else
    // chooses a tab.
    Q_INVOKABLE void handleSub(const QString &sub);
    Q_INVOKABLE void setReceiptDate(const QString &date);
    Q_INVOKABLE void setExpenseDate(const QString &date);
    // The trimmed text; empty clears the number filter.
    Q_INVOKABLE void submitNumber(const QString &text);
    Q_INVOKABLE void raiseShifts();

    // GET the receipts of that number; the first opens in the return dialog (`returnRequested`).
    Q_INVOKABLE void findAndReturn(const QString &code);
    QCoro::Task<bool> findAndReturnAsync(QString code);
    // GET one receipt; `receiptOpened` shows its sheet.
    Q_INVOKABLE void openReceiptById(qint64 id);
    QCoro::Task<bool> openReceiptByIdAsync(qint64 id);
    Q_INVOKABLE void reopenShift(qint64 id, const QString &date);
    QCoro::Task<bool> reopenShiftAsync(qint64 id, QString date);
    // Online: POST "/expenses/"; offline: an "expense.create" operation. `expenseDone` either way.
    Q_INVOKABLE void newExpense(const QString &title, const QString &amount);
    QCoro::Task<bool> newExpenseAsync(QString title, QString amount);

    // Row texts.
    Q_INVOKABLE [[nodiscard]] QString receiptLine(const QVariantMap &receipt) const;
    Q_INVOKABLE [[nodiscard]] static double profitOf(const QVariantMap &receipt);
    // {text, kind} per payment: "QARZ" warn, "BALANS" info, others neutral.
    Q_INVOKABLE [[nodiscard]] QVariantList payChips(const QVariantList &payments) const;
    Q_INVOKABLE [[nodiscard]] QString returnLine(const QVariantMap &ret) const;
    Q_INVOKABLE [[nodiscard]] static QString diffText(const QVariant &diff);
    // "good" at 0, "warn" below 10 000 either way, "bad" from there.
    Q_INVOKABLE [[nodiscard]] static QString diffKind(const QVariant &diff);
    Q_INVOKABLE [[nodiscard]] QString shiftLine(const QVariantMap &shift) const;
    Q_INVOKABLE [[nodiscard]] static double cashSales(const QVariantMap &report);
    // The receipt map that the receipt preview prints.
    Q_INVOKABLE [[nodiscard]] static QVariantMap printMap(const QVariantMap &receipt);

Q_SIGNALS:
    void servicesChanged();
    void changed();
    void toast(const QString &message, const QString &kind);
    void receiptOpened(const QVariantMap &receipt);
    void returnRequested(const QVariantMap &receipt);
    void expenseDone();
    void shiftReopened();

private:
    [[nodiscard]] S strings() const;
    [[nodiscard]] qint64 storeId() const;

    QPointer<ApiClient> api_;
    QPointer<AuthProvider> auth_;
    QPointer<SyncService> sync_;
    QPointer<SettingsController> settings_;
    QString tab_ = QStringLiteral("receipts");
    QString lastSub_;
    QString receiptDate_ = QDate::currentDate().toString(Qt::ISODate);
    QString receiptNumber_;
    QString expenseDate_ = QDate::currentDate().toString(Qt::ISODate);
    int shiftsCounter_ = 0;
    QString expenseKey_;
    // The title and amount the key was made for.
    QString expenseKeyFor_;
};
