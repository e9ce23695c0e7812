#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class PreferencesStore;

// A printer of the system's print service, by its queue name: CUPS on Linux and macOS. Jobs go
// to the queue raw, so the printer gets the ESC/POS bytes as they are. The calls block (they
// talk to the print server), so they run on the printer's worker thread, never on the UI's.
class WinPrinter {
public:
    explicit WinPrinter(const PreferencesStore &prefs);

    // "" when none is saved.
    [[nodiscard]] const QString &name() const { return name_; }
    void setName(const QString &name) { name_ = name; }

    // The queues of the print server, sorted; empty when it cannot be reached.
    [[nodiscard]] static QStringList queues();
    // Throws PlatformError when the print server has no such queue.
    static void check(const QString &name);
    // One raw job; throws PlatformError with the print server's text when it is not accepted.
    static void send(const QString &name, const QByteArray &bytes, const QString &title);

private:
    QString name_;
};
