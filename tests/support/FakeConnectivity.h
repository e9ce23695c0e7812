#pragma once

#include "core/platform/Connectivity.h"

// Connectivity that changes only when a test says so.
class FakeConnectivity : public Connectivity {
public:
    [[nodiscard]] bool isOnline() const override { return online_; }

    void set(bool online)
    {
        online_ = online;
        Q_EMIT changed(online);
    }

private:
    bool online_ = true;
};
