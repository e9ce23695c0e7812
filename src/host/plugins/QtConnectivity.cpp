#include "host/plugins/QtConnectivity.h"

QtConnectivity::QtConnectivity(QObject *parent) : Connectivity(parent)
{
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    QNetworkInformation *info = QNetworkInformation::instance();
    if (!info)
        return;
    online_ = reachable(info->reachability());
    connect(info, &QNetworkInformation::reachabilityChanged, this, [this](QNetworkInformation::Reachability r) {
        const bool online = reachable(r);
        if (online == online_)
            return;
        online_ = online;
        Q_EMIT changed(online);
    });
}

bool QtConnectivity::reachable(QNetworkInformation::Reachability reachability)
{
    return reachability != QNetworkInformation::Reachability::Disconnected;
}
