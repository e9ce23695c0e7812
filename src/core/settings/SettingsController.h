#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class AppStorage;
class PreferencesStore;

// The user's settings over the preferences store. `lang`, `themeMode` and `apiBase` are read
// once and then held; every other setting is read from the store on each request, with its
// default when absent. Every change is followed by one `changed` notification.
class SettingsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created once by the application root")

    Q_PROPERTY(QString lang READ lang NOTIFY changed)
    Q_PROPERTY(ThemeMode themeMode READ themeMode NOTIFY changed)
    Q_PROPERTY(QString apiBase READ apiBase NOTIFY changed)
    Q_PROPERTY(int receiptWidth READ receiptWidth NOTIFY changed)
    Q_PROPERTY(QString receiptHeader READ receiptHeader NOTIFY changed)
    Q_PROPERTY(QString receiptFooter READ receiptFooter NOTIFY changed)
    Q_PROPERTY(bool autoPrint READ autoPrint NOTIFY changed)
    Q_PROPERTY(QString currency READ currency NOTIFY changed)
    Q_PROPERTY(bool showProfit READ showProfit NOTIFY changed)
    Q_PROPERTY(bool askCash READ askCash NOTIFY changed)
    Q_PROPERTY(bool displayRemote READ displayRemote NOTIFY changed)
    Q_PROPERTY(QString scaleMode READ scaleMode NOTIFY changed)
    Q_PROPERTY(QString scalePrefix READ scalePrefix NOTIFY changed)
    Q_PROPERTY(QList<int> favorites READ favorites NOTIFY changed)
    Q_PROPERTY(bool drawerOnCash READ drawerOnCash NOTIFY changed)
    // The maker's default server address, the hint of the server dialog.
    Q_PROPERTY(QString defaultServer READ defaultServer CONSTANT)

public:
    enum class ThemeMode { System = 0, Light = 1, Dark = 2 };
    Q_ENUM(ThemeMode)

    // The server the program talks to unless the user chose another.
    static inline const QString defaultApiBase = QStringLiteral("http://127.0.0.1:8000");

    explicit SettingsController(AppStorage &storage, QObject *parent = nullptr);

    [[nodiscard]] QString lang() const { return lang_; }
    [[nodiscard]] ThemeMode themeMode() const { return themeMode_; }
    [[nodiscard]] QString apiBase() const { return apiBase_; }
    [[nodiscard]] QString defaultServer() const { return defaultApiBase; }

    [[nodiscard]] int receiptWidth() const;
    [[nodiscard]] QString receiptHeader() const;
    [[nodiscard]] QString receiptFooter() const;
    [[nodiscard]] bool autoPrint() const;
    [[nodiscard]] QString currency() const;
    [[nodiscard]] bool showProfit() const;
    [[nodiscard]] bool askCash() const;
    [[nodiscard]] bool displayRemote() const;
    [[nodiscard]] QString scaleMode() const;
    [[nodiscard]] QString scalePrefix() const;
    [[nodiscard]] QList<int> favorites() const;
    // Off unless the user turned it on.
    [[nodiscard]] bool drawerOnCash() const;

    // The one writer: a bool stays a bool, an integer an integer, a list of texts a list of
    // texts, anything else is stored as its text. Throws PlatformError when the store refuses
    // the value; listeners are told only after a write that succeeded.
    void set(const QString &key, const QVariant &value);

    // Each changes the held value first, then writes through `set` (and so may throw).
    void setLang(const QString &code);
    void setTheme(ThemeMode mode);
    void setApiBase(const QString &url);

    // Adds or removes the product; true when it is a favourite now. The write is not
    // awaited and its failure is not reported.
    bool toggleFavorite(int productId);

    [[nodiscard]] static QString normalizeApiBase(const QString &url);

    // Waits until the preferences changed so far are on disk; throws PlatformError when they could not be.
    void persist();

Q_SIGNALS:
    void changed();
    // The preferences file could not be written; what is held stays and the next change tries again.
    void writeFailed(const QString &message);

private:
    [[nodiscard]] QVariant stored(const QString &key, const QVariant &fallback) const;

    PreferencesStore &prefs_;
    QString lang_;
    ThemeMode themeMode_ = ThemeMode::Dark;
    QString apiBase_;
};
