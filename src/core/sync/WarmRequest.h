#pragma once

#include "core/api/ApiClient.h"

#include <QDate>
#include <QList>
#include <QString>

// One read of the cache warm-up: the screens later send the same path and query, in the same
// order, and so hit the same cache key.
struct WarmRequest {
    QString path;
    ApiQuery query;

    // The warm-up list in the order it is sent; the employees list only for managers.
    [[nodiscard]] static QList<WarmRequest> list(QDate today, qint64 store, bool manager);
};
