#pragma once

#include <QtGlobal>

// How many outbox operations wait to be pushed and how many the server rejected.
struct OutboxCounts {
    qint64 pending = 0;
    qint64 failed = 0;
};
