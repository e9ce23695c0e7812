/*
 * Holds the company record as editable fields for a QML form and declares the calls that load and
 * store it. The text fields are written straight into members, while the four notice switches go
 * through keyed accessors. Results reach the view by two signals: one for the fields, one for
 * loading, error and derived state. Each action comes as a plain invokable for QML and a coroutine
 * for callers that must await it.
 */
#pragma once

#include "SettingsBase.h"

// The company tab: details and public profile, the time zone, and the Telegram notices to the
// owner. Only the owner edits; everyone else reads.
class CompanyTabController : public SettingsBase {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(QString typeLabel READ typeLabel NOTIFY stateChanged)
    Q_PROPERTY(QString name MEMBER name_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString phone MEMBER phone_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString address MEMBER address_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString description MEMBER description_ NOTIFY fieldsChanged)
    Q_PROPERTY(bool isPublic MEMBER isPublic_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString timezone MEMBER timezone_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString chatId MEMBER chatId_ NOTIFY fieldsChanged)
    Q_PROPERTY(bool notifyDaily READ notifyDaily WRITE setNotifyDaily NOTIFY fieldsChanged)
    Q_PROPERTY(bool notifyLowStock READ notifyLowStock WRITE setNotifyLowStock NOTIFY fieldsChanged)
    Q_PROPERTY(bool notifyMonthly READ notifyMonthly WRITE setNotifyMonthly NOTIFY fieldsChanged)
    Q_PROPERTY(bool notifyDebt READ notifyDebt WRITE setNotifyDebt NOTIFY fieldsChanged)
    Q_PROPERTY(QString debtDays MEMBER debtDays_ NOTIFY fieldsChanged)
    // The company has a Telegram chat.
    Q_PROPERTY(bool tgLinked READ tgLinked NOTIFY stateChanged)

public:
    using SettingsBase::SettingsBase;

    static constexpr int defaultDebtDays = 14;
    static constexpr int descriptionMax = 600;

    Q_INVOKABLE void load();
    QCoro::Task<> loadAsync();
    Q_INVOKABLE void save();
    // The bool gives an awaiting caller the outcome, which the void form above cannot pass on to
    // QML.
    QCoro::Task<bool> saveAsync();
    Q_INVOKABLE void saveTelegram();
    QCoro::Task<bool> saveTelegramAsync();
    Q_INVOKABLE void testTelegram();
    QCoro::Task<> testTelegramAsync();

    [[nodiscard]] bool loading() const { return loading_; }
    [[nodiscard]] QString error() const { return error_; }
    [[nodiscard]] QString typeLabel() const;
    // Notified by `stateChanged`, whereas `chatId` uses `fieldsChanged`, so typing an id does not
    // by itself make bindings read this again.
    [[nodiscard]] bool tgLinked() const;
    // The four switches have no members of their own; getter and setter must use the same key, or
    // a switch would read back something other than what was set.
    [[nodiscard]] bool notifyDaily() const { return flag("daily"); }
    [[nodiscard]] bool notifyLowStock() const { return flag("low_stock"); }
    [[nodiscard]] bool notifyMonthly() const { return flag("monthly"); }
    [[nodiscard]] bool notifyDebt() const { return flag("debt"); }
    void setNotifyDaily(bool on) { setFlag("daily", on); }
    void setNotifyLowStock(bool on) { setFlag("low_stock", on); }
    void setNotifyMonthly(bool on) { setFlag("monthly", on); }
    void setNotifyDebt(bool on) { setFlag("debt", on); }
    // The notice settings as they would be sent now.
    [[nodiscard]] Json notifyToSend() const;
    // A reference into this controller: it must not outlive it, and its contents change whenever
    // `company_` does.
    [[nodiscard]] const Json &company() const { return company_; }

Q_SIGNALS:
    void stateChanged();
    // Shared by all the editable properties, so one emission makes the whole form read its values
    // again.
    void fieldsChanged();
    void loaded();

private:
    [[nodiscard]] bool flag(const char *key) const;
    void setFlag(const char *key, bool on);
    // PATCH with the Telegram fields; throws on failure.
    QCoro::Task<> patchTelegram();

    // Starts true so that a view bound before the first load shows loading rather than an empty
    // form.
    bool loading_ = true;
    bool busy_ = false;
    QString error_;
    // Both start as empty objects, not null, so a lookup by key before the first load meets an
    // object.
    Json company_ = Json::object();
    Json notify_ = Json::object();
    // QML writes these through MEMBER properties, where Qt emits the notify signal itself; C++
    // code that assigns them must emit `fieldsChanged`. The debt days are kept as typed text, not
    // as a number.
    QString name_, phone_, address_, description_, timezone_, chatId_, debtDays_;
    bool isPublic_ = false;
    quint64 generation_ = 0;
};
