#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

// A 1 ms heartbeat on the UI thread: the longest gap between two beats is the longest the
// thread was blocked (drawing included) since the last `reset`.
class UiStallMeter {
public:
    UiStallMeter()
    {
        heartbeat_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&heartbeat_, &QTimer::timeout, [this] { beat(); });
        clock_.start();
        heartbeat_.start(1);
    }

    void reset()
    {
        longest_ = 0;
        last_ = clock_.nsecsElapsed();
    }

    // Milliseconds; counts the time since the last beat too.
    [[nodiscard]] double longest() const
    {
        return std::max(longest_, double(clock_.nsecsElapsed() - last_) / 1e6);
    }

private:
    void beat()
    {
        const qint64 now = clock_.nsecsElapsed();
        longest_ = std::max(longest_, double(now - last_) / 1e6);
        last_ = now;
    }

    QElapsedTimer clock_;
    QTimer heartbeat_;
    qint64 last_ = 0;
    double longest_ = 0;
};
