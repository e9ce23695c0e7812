#pragma once

#include "core/platform/Connectivity.h"

#include <QNetworkInformation>

// Reachability from the platform's network information backend. Without a backend (no network
// manager on the system) it reports online and never changes: the runs then find out alone.
class QtConnectivity : public Connectivity {
    Q_OBJECT
public:
    explicit QtConnectivity(QObject *parent = nullptr);

    [[nodiscard]] bool isOnline() const override { return online_; }

    // Only "disconnected" means offline: a server on the shop's own network is reachable
    // through a local-only connection, and an unknown state must not stop the runs.
    [[nodiscard]] static bool reachable(QNetworkInformation::Reachability reachability);

private:
    bool online_ = true;
};
