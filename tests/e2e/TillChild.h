#pragma once

#include <QStringList>

// The till as a child process: the client's services (no screen) over a database file and
// preferences that outlive the process, driven by one JSON command per line on stdin and
// answering each with one JSON line on stdout, plus event lines of its own.
// Arguments: database file, preferences file, server address, user name, password.
int runTillChild(const QStringList &arguments);
