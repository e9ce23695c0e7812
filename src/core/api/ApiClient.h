#pragma once

#include "core/api/ApiCache.h"
#include "core/api/ApiException.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

class PreferencesStore;
class QNetworkAccessManager;

// Query parameters in the order they are sent; the order is part of the cache key.
using ApiQuery = QList<std::pair<QString, QVariant>>;

// The program's only door to the REST server. Adds the common headers and the token, turns
// every answer into decoded JSON or an ApiException, and keeps the last successful answer of
// each read, which it serves (raising `offline`) when the server cannot be reached.
class ApiClient : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application root creates the one ApiClient")

    // True when the last read was answered from the cache because the server was unreachable.
    Q_PROPERTY(bool offline READ offline NOTIFY offlineChanged)
    // When the cached answer last served was stored; invalid until one was served.
    Q_PROPERTY(QDateTime cachedAt READ cachedAt NOTIFY offlineChanged)

public:
    using Json = nlohmann::ordered_json;

    static constexpr std::chrono::milliseconds defaultConnectTimeout{15000};
    // `all` stops after this many pages.
    static constexpr int maxPages = 20;

    // `apiBase` is the server address setting; every path lies below it plus "/api/v1".
    // The read cache is kept in `cachePath` (in memory only without one).
    ApiClient(const QString &apiBase, PreferencesStore &prefs, QObject *parent = nullptr, const QString &cachePath = {});
    ~ApiClient() override;

    [[nodiscard]] const QString &baseUrl() const { return baseUrl_; }
    // A new server address setting; requests started from now on go there.
    void setApiBase(const QString &apiBase);

    [[nodiscard]] const std::optional<QString> &token() const { return token_; }
    void setToken(std::optional<QString> token);

    // The "Accept-Language" value; "uz" until the root sets it from the settings.
    [[nodiscard]] const QString &language() const { return language_; }
    void setLanguage(QString language);

    // Started, not awaited, whenever an answer has status 401.
    [[nodiscard]] const std::function<void()> &onUnauthorized() const { return onUnauthorized_; }
    void setOnUnauthorized(std::function<void()> action);

    [[nodiscard]] bool offline() const { return offline_; }
    [[nodiscard]] QDateTime cachedAt() const { return cachedAt_; }

    // Whether a GET keeps its answer for offline use and falls back on it.
    enum class Caching { Use, Bypass };
    // The decoded body of a GET; from the cache when the server cannot be reached. A read with
    // `Bypass` neither keeps its answer nor falls back: for answers that are useless when old,
    // which would otherwise push the back-office answers out of the cache.
    QCoro::Task<Json> get(QString path, ApiQuery query = {}, Caching caching = Caching::Use);
    // Every item of a collection that answers with a list or with pages of "results" and
    // "next"; at most `maxPages` pages.
    QCoro::Task<Json> all(QString path, ApiQuery query = {});
    // The decoded body, or null for 204. The body goes as JSON.
    QCoro::Task<Json> post(QString path, std::optional<Json> body = std::nullopt, ApiQuery query = {});
    // A creation the user may send again after its answer was lost: the server keeps the first
    // answer for `key` and gives it to every repeat. A screen makes one key per record it creates
    // (`newIdempotencyKey`) and keeps it until the record is answered.
    QCoro::Task<Json> postOnce(QString path, Json body, QString key);
    [[nodiscard]] static QString newIdempotencyKey();
    QCoro::Task<Json> patch(QString path, Json body);
    // The raw bytes of a 200 answer and the file name it gives (never a path).
    QCoro::Task<std::pair<QByteArray, QString>> download(QString path, ApiQuery query = {});

    // The path alone, or the path, "?" and the URI-encoded query in its order.
    [[nodiscard]] static QString cacheKey(const QString &path, const ApiQuery &query);
    // The readable message of an error body, or `fallback`.
    [[nodiscard]] static QString describe(const Json &body, const QString &fallback);
    // The file name of a "content-disposition" value, reduced to a bare name; "fayl" if none.
    [[nodiscard]] static QString fileNameFrom(const QByteArray &contentDisposition);

    [[nodiscard]] ApiCache &cache() { return cache_; }
    // Tests shorten the connect time-out.
    void setConnectTimeout(std::chrono::milliseconds timeout) { connectTimeout_ = timeout; }

Q_SIGNALS:
    void offlineChanged();
    // Texts built in the request language must be built again.
    void languageChanged();

private:
    struct Answer {
        int status = 0;
        QByteArray body;
        QByteArray contentDisposition;
    };

    // Exchanges one request; a transport failure throws the network ApiException.
    QCoro::Task<Answer> send(QByteArray method, QString path, ApiQuery query, std::optional<QByteArray> body,
                             QByteArray idempotencyKey = {});
    void afterAnswer(int status, const std::optional<QString> &sentToken);
    void setOffline(bool offline, QDateTime cachedAt);
    [[nodiscard]] static Json decode(const QByteArray &body);
    [[nodiscard]] static ApiException httpError(const Answer &answer);

    QString baseUrl_;
    ApiCache cache_;
    QNetworkAccessManager *nam_; // a child, so that its replies go after the members
    std::optional<QString> token_;
    QString language_ = QStringLiteral("uz");
    std::function<void()> onUnauthorized_;
    bool offline_ = false;
    QDateTime cachedAt_;
    std::chrono::milliseconds connectTimeout_ = defaultConnectTimeout;
};
