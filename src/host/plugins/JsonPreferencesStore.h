#pragma once

#include "core/platform/PreferencesStore.h"

#include <QHash>
#include <QObject>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// Preferences in one JSON file that keeps each value's type. A change is held at once and the file is
// rewritten by a writer thread, through a temporary file that is synced and renamed over it, so the
// UI never waits for the disk and a crash at any moment leaves either an older or the newer state.
// Changes made while a write runs are gathered into the next one.
class JsonPreferencesStore : public PreferencesStore {
public:
    // Loads `filePath` if it exists. A file that cannot be read is kept aside (renamed with a
    // ".unreadable" suffix) and the store starts empty, so nothing overwrites it.
    explicit JsonPreferencesStore(QString filePath);
    // Writes what is still pending.
    ~JsonPreferencesStore() override;

    // The file in the program's configuration folder.
    static QString defaultPath();

    [[nodiscard]] QVariant value(const QString &key) const override;
    [[nodiscard]] bool contains(const QString &key) const override;
    [[nodiscard]] QStringList keys() const override;
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;
    void flush() override;
    void setWriteFailureHandler(std::function<void(const QString &)> handler) override;

    [[nodiscard]] QString filePath() const override { return path_; }

private:
    void load();
    // Hands the held state to the writer.
    void schedule();
    void writeLoop();
    void write(const std::string &text);

    QString path_;
    QHash<QString, QVariant> values_;
    // Lives on the creating thread: failures are reported there.
    QObject notifier_;
    std::function<void(const QString &)> onFailure_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<std::string> pending_;
    bool writing_ = false;
    bool stop_ = false;
    // The error of the last write, empty when it succeeded.
    QString lastError_;
    std::thread writer_;
};
