#pragma once

#include "core/auth/AuthProvider.h"
#include "core/printer/PrinterService.h"
#include "core/printer/RLine.h"
#include "core/printer/ReportLayouts.h"
#include "core/settings/SettingsController.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// Prints a report, a note or the test page on the connected printer, or shows it on screen
// when there is none. A screen holds one and places a DocumentPreviewDialog (and, for notes, a
// NoteDialog) bound to it. When the screen is closed while the printer works, nothing more is
// shown.
class DocumentPrinter : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(PrinterService *printer READ printer WRITE setPrinter NOTIFY servicesChanged)
    Q_PROPERTY(SettingsController *settings READ settings WRITE setSettings NOTIFY servicesChanged)
    Q_PROPERTY(AuthProvider *auth READ auth WRITE setAuth NOTIFY servicesChanged)
    // From the start of a print until it is printed or its preview is closed.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool previewShown READ previewShown NOTIFY changed)
    Q_PROPERTY(QString previewTitle READ previewTitle NOTIFY changed)
    // The document as plain monospaced text.
    Q_PROPERTY(QString previewText READ previewText NOTIFY changed)
    // Menlo, else Courier, else the system's monospaced font.
    Q_PROPERTY(QString monoFamily READ monoFamily CONSTANT)
    Q_PROPERTY(int noteMaxLength READ noteMaxLength CONSTANT)

public:
    static constexpr int noteLimit = 300;

    explicit DocumentPrinter(QObject *parent = nullptr);
    ~DocumentPrinter() override;

    [[nodiscard]] PrinterService *printer() const { return printer_; }
    void setPrinter(PrinterService *printer);
    [[nodiscard]] SettingsController *settings() const { return settings_; }
    void setSettings(SettingsController *settings);
    [[nodiscard]] AuthProvider *auth() const { return auth_; }
    void setAuth(AuthProvider *auth);

    [[nodiscard]] bool busy() const { return busy_; }
    [[nodiscard]] bool previewShown() const { return previewShown_; }
    [[nodiscard]] QString previewTitle() const { return previewTitle_; }
    [[nodiscard]] QString previewText() const { return previewText_; }
    [[nodiscard]] static QString monoFamily();
    [[nodiscard]] int noteMaxLength() const { return noteLimit; }

    // Prints when a printer is connected and shows the preview otherwise, also after a failed
    // print (whose text is shown first). Completes once it is printed or the preview is open.
    QCoro::Task<> printOrShow(RLines lines, QString title);
    // True when the test page was printed; a failure while sending is thrown on.
    QCoro::Task<bool> testPage();

    // A blank note does nothing.
    Q_INVOKABLE void printNote(const QString &text);
    // `countedCash` is a number, a numeric text, or null/undefined/"" for none.
    Q_INVOKABLE void printZReport(const QVariantMap &report, const QVariantList &expenses, const QVariant &countedCash,
                                  const QString &reportDate, const QString &note, bool isZ);
    // Prints the test page when a printer is connected, then tells how it went.
    Q_INVOKABLE void printTestPage();
    Q_INVOKABLE void closePreview();

    [[nodiscard]] ReportLayouts::Facts facts() const;
    [[nodiscard]] static std::optional<double> countedCashOf(const QVariant &value);

Q_SIGNALS:
    void servicesChanged();
    void changed();
    // A print, a preview or a test page is done.
    void finished();

private:
    void toast(const QString &message, const QString &kind);
    [[nodiscard]] QString t(const char *key) const;
    void run(QCoro::Task<> task);
    void done();

    QPointer<PrinterService> printer_;
    QPointer<SettingsController> settings_;
    QPointer<AuthProvider> auth_;
    bool busy_ = false;
    bool previewShown_ = false;
    QString previewTitle_;
    QString previewText_;
};
