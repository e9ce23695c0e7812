#pragma once

#include <QString>

// A loopback address where nothing listens, so that a request fails at once as "no network". Port 1 is
// never handed out by the system: a port that was free a moment ago could be taken meanwhile by the server
// of another test running in parallel.
inline QString closedBase()
{
    return QStringLiteral("http://127.0.0.1:1");
}
