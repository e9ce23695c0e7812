/*
 * Carries requests to the server as coroutines and turns each answer into JSON, raw bytes or an
 * ApiException. The public request methods all end in send, which adds the headers, times the
 * connecting and throws when no complete answer arrives; its callers judge the status themselves.
 * Only get touches the read cache and the offline state, and all builds on get page by page. The
 * client can be destroyed while a request waits, so send and get hold a QPointer to it and look at
 * that before using members after a failure.
 */
#include "core/api/ApiClient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>
#include <QUuid>
#include <QUrl>
#include <coroutine>

namespace {

using Json = ApiClient::Json;

QString textOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

// The encoding of URI query components: unreserved characters stay, a blank becomes "+".
QString encodeComponent(const QString &text)
{
    // A literal plus is already "%2B" by now, so it cannot be confused with a blank: "a b+c"
    // becomes "a+b%2Bc".
    return QString::fromLatin1(QUrl::toPercentEncoding(text).replace("%20", "+"));
}

// Both the request address and the cache key use this text, so two reads share a cache entry only
// if their parameters encode alike in the same order.
QString encodeQuery(const ApiQuery &query)
{
    QStringList parts;
    parts.reserve(query.size());
    for (const auto &[key, value] : query)
        parts << encodeComponent(key) + QLatin1Char('=') + encodeComponent(textOf(value));
    return parts.join(QLatin1Char('&'));
}

QString textOf(const Json &value)
{
    // A string is taken without its JSON quotes; other values appear as JSON text, such as 5 or
    // null.
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Errors that Qt derives from an HTTP status: the exchange itself worked and the answer is
// complete. Anything else (refused, reset, cut short, timed out, TLS) is a transport failure.
bool isAnswer(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::NoError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
    // A redirect that is not followed is still the server's answer.
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::TooManyRedirectsError:
        return true;
    // An aborted reply ends here too, so a connect time-out and the abort in the destructor both
    // count as transport failures.
    default:
        return false;
    }
}

// Resumes the request inside the reply's finished signal rather than through a queued event,
// so that a reply aborted while the client is destroyed still ends its request.
struct ReplyFinished {
    QNetworkReply *reply;

    // A reply that has already finished will not emit the signal again, and waiting for it would
    // hang the request.
    [[nodiscard]] bool await_ready() const { return reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting) const
    {
        // Single shot, because a coroutine handle may be resumed only once for each suspension.
        QObject::connect(reply, &QNetworkReply::finished, reply, [waiting] { waiting.resume(); },
                         Qt::SingleShotConnection);
    }
    void await_resume() const {}
};

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

} // namespace

ApiClient::ApiClient(const QString &apiBase, PreferencesStore &prefs, QObject *parent, const QString &cachePath)
    : QObject(parent), baseUrl_(apiBase + QStringLiteral("/api/v1")), cache_(cachePath, &prefs),
      nam_(new QNetworkAccessManager(this))
{
    // The token must not follow a redirect to another host.
    nam_->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    nam_->setTransferTimeout(0);
}

void ApiClient::setApiBase(const QString &apiBase)
{
    baseUrl_ = apiBase + QStringLiteral("/api/v1");
}

ApiClient::~ApiClient()
{
    // Requests still running end as network failures now, while every member is alive.
    const auto replies = nam_->findChildren<QNetworkReply *>();
    // Each abort emits finished at once, so the waiting coroutines run on inside this loop, and a
    // get may still read the cache and raise the offline state.
    for (QNetworkReply *reply : replies)
        reply->abort();
}

void ApiClient::setToken(std::optional<QString> token)
{
    // Requests already sent keep the token they copied; afterAnswer compares that copy with this
    // value.
    token_ = std::move(token);
}

void ApiClient::setLanguage(QString language)
{
    if (language == language_)
        return;
    language_ = std::move(language);
    Q_EMIT languageChanged();
}

void ApiClient::setOnUnauthorized(std::function<void()> action)
{
    onUnauthorized_ = std::move(action);
}

void ApiClient::setOffline(bool offline, QDateTime cachedAt)
{
    // The time is compared as well, so a second cached answer with another age is still announced
    // while the client stays offline.
    if (offline == offline_ && cachedAt == cachedAt_)
        return;
    offline_ = offline;
    cachedAt_ = std::move(cachedAt);
    Q_EMIT offlineChanged();
}

QString ApiClient::cacheKey(const QString &path, const ApiQuery &query)
{
    if (query.isEmpty())
        return path;
    return path + QLatin1Char('?') + encodeQuery(query);
}

QString ApiClient::describe(const Json &body, const QString &fallback)
{
    if (!body.is_object())
        return fallback;
    // A "detail" string wins over all other fields. Without one, each field gives a line: {"name":
    // ["short", "taken"], "code": "bad"} becomes "name: short, taken" and "code: bad".
    if (const auto detail = body.find("detail"); detail != body.end() && detail->is_string())
        return textOf(*detail);
    QStringList lines;
    for (const auto &[name, value] : body.items()) {
        const QString prefix = QString::fromStdString(name) + QStringLiteral(": ");
        if (value.is_array()) {
            QStringList items;
            for (const Json &item : value)
                items << textOf(item);
            lines << prefix + items.join(QStringLiteral(", "));
        } else if (value.is_string()) {
            // Fields that are neither a list nor a string add no line; if no field adds one, the
            // fallback is returned.
            lines << prefix + textOf(value);
        }
    }
    return lines.isEmpty() ? fallback : lines.join(QLatin1Char('\n'));
}

QString ApiClient::fileNameFrom(const QByteArray &contentDisposition)
{
    // The quotes are optional and the name ends at a quote or semicolon, so both filename="a.pdf"
    // and filename=a.pdf; give a.pdf.
    static const QRegularExpression pattern(QStringLiteral(R"re(filename="?([^";]+)"?)re"));
    const QString fallback = QStringLiteral("fayl");
    const auto match = pattern.match(QString::fromUtf8(contentDisposition));
    if (!match.hasMatch())
        return fallback;
    // The caller saves under this name: it must not name another folder.
    QString name = match.captured(1);
    // lastIndexOf gives -1 when a separator is absent, so a bare name is cut at 0 and stays whole,
    // while "x/y\a.pdf" is cut after the later separator.
    name = name.mid(std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
    // Control characters go before the check below; otherwise a name of dots and a control
    // character would pass it.
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return fallback;
    return name;
}

ApiClient::Json ApiClient::decode(const QByteArray &body)
{
    if (body.trimmed().isEmpty())
        return nullptr;
    // Parsing without exceptions marks bad input as discarded, so callers get a value for whatever
    // the body holds.
    Json json = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (json.is_discarded())
        return QString::fromUtf8(body).toStdString(); // not JSON: the text itself
    return json;
}

ApiException ApiClient::httpError(const Answer &answer)
{
    const QString fallback = QStringLiteral("HTTP ") + QString::number(answer.status);
    // The network flag is false, so get never answers an HTTP error from the cache. A 502 with an
    // HTML page decodes to a string, not an object, and its message is "HTTP 502".
    return {describe(decode(answer.body), fallback), answer.status, false};
}

void ApiClient::afterAnswer(int status, const std::optional<QString> &sentToken)
{
    if (status != 401 || !onUnauthorized_)
        return;
    // A 401 speaks of the token the request carried: one that a PIN switch or a new sign-in has
    // already replaced must not sign out the user who holds the token now.
    if (sentToken != token_)
        return;
    const auto action = onUnauthorized_; // the action may replace itself
    try {
        action();
    } catch (...) {
        // Started, not awaited: its outcome is not this request's.
    }
}

QCoro::Task<ApiClient::Answer> ApiClient::send(QByteArray method, QString path, ApiQuery query,
                                               std::optional<QByteArray> body, QByteArray idempotencyKey)
{
    QString address = baseUrl_ + path;
    if (!query.isEmpty())
        address += QLatin1Char('?') + encodeQuery(query);

    QNetworkRequest request{QUrl(address, QUrl::StrictMode)};
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Accept-Language", language_.toUtf8());
    // A copy, because token_ may change during the wait and afterAnswer must know what this
    // request carried.
    const std::optional<QString> sentToken = token_;
    if (sentToken && !sentToken->isEmpty())
        request.setRawHeader("Authorization", "Token " + sentToken->toUtf8());
    if (!idempotencyKey.isEmpty())
        request.setRawHeader("Idempotency-Key", idempotencyKey);
    request.setTransferTimeout(0);
    if (body)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));

    QNetworkReply *reply = method == "GET" ? nam_->get(request)
                                           : nam_->sendCustomRequest(request, method, body.value_or(QByteArray()));

    // Only connecting is timed; a slow answer is waited for as long as it takes.
    auto *connectTimer = new QTimer(reply);
    connectTimer->setSingleShot(true);
    connectTimer->setTimerType(Qt::PreciseTimer);
    connectTimer->setInterval(connectTimeout_);
    // Qt may emit this several times for one request, and each time the full interval starts anew;
    // if no new connection is needed, the timer stays idle.
    connect(reply, &QNetworkReply::socketStartedConnecting, connectTimer, qOverload<>(&QTimer::start));
    connect(reply, &QNetworkReply::requestSent, connectTimer, &QTimer::stop);
    connect(connectTimer, &QTimer::timeout, reply, &QNetworkReply::abort);

    const QPointer<ApiClient> self(this);
    co_await ReplyFinished{reply};
    // This code can run inside the reply's own finished signal, so the reply must not be deleted
    // directly; it also stays readable for the lines below.
    reply->deleteLater();
    if (!self)
        throw ApiException::networkFailure();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The status alone is not enough: an answer cut short after its headers may carry 200 and
    // still have a transport error.
    if (!status.isValid() || !isAnswer(reply->error()))
        throw ApiException::networkFailure();
    Answer answer{status.toInt(), reply->readAll(), reply->rawHeader("content-disposition")};
    // Runs before the caller sees the answer, so the 401 action has started by the time the
    // exception is thrown.
    afterAnswer(answer.status, sentToken);
    co_return answer;
}

QCoro::Task<ApiClient::Json> ApiClient::get(QString path, ApiQuery query, Caching caching)
{
    const QString key = cacheKey(path, query);
    // Every read begins as online, and cachedAt_ keeps its last value; only a fallback below
    // raises the flag again.
    setOffline(false, cachedAt_);

    const QPointer<ApiClient> self(this);
    Answer answer;
    std::optional<ApiException> failure;
    try {
        answer = co_await send(QByteArrayLiteral("GET"), path, query, std::nullopt);
    } catch (const ApiException &e) {
        failure = e;
    }
    if (failure) {
        // Only an unreachable server leads to the cache; a destroyed client has none left to ask.
        if (!failure->network() || !self || caching == Caching::Bypass)
            throw *failure;
        auto entry = cache_.find(key);
        if (!entry)
            throw *failure;
        setOffline(true, entry->storedAt);
        co_return std::move(entry->body);
    }

    Json data = decode(answer.body);
    // Checked before storing, so an error answer never replaces the last good one.
    if (!isSuccess(answer.status))
        throw httpError(answer);
    if (caching == Caching::Use)
        cache_.store(key, data);
    co_return data;
}

QCoro::Task<ApiClient::Json> ApiClient::all(QString path, ApiQuery query)
{
    Json items = Json::array();
    for (int page = 1; page <= maxPages; ++page) {
        ApiQuery pageQuery = query;
        const QVariant number(page);
        const auto it = std::find_if(pageQuery.begin(), pageQuery.end(),
                                     [](const auto &p) { return p.first == QStringLiteral("page"); });
        // The page number replaces one given by the caller, so the collection is always read from
        // page 1.
        if (it != pageQuery.end())
            it->second = number;
        else
            pageQuery.append({QStringLiteral("page"), number});

        // Each page has its own cache entry. Offline, one page missing from the cache fails the
        // whole read.
        Json data = co_await get(path, std::move(pageQuery));
        if (data.is_array())
            co_return data; // not paged
        if (!data.is_object() || !data.contains("results") || !data["results"].is_array())
            throw ApiException(QStringLiteral("Unexpected answer from ") + path, 0, false);
        for (Json &item : data["results"])
            items.push_back(std::move(item));
        // "next" only tells whether to go on; its address is not followed, as the loop counts the
        // pages itself. At maxPages the items gathered so far are returned without an error.
        if (!data.contains("next") || data["next"].is_null())
            break;
    }
    co_return items;
}

QCoro::Task<ApiClient::Json> ApiClient::post(QString path, std::optional<Json> body, ApiQuery query)
{
    std::optional<QByteArray> payload;
    // Without a body the payload stays unset and no content type is sent, whereas a JSON null is
    // sent as the text "null".
    if (body)
        payload = QByteArray::fromStdString(body->dump(-1, ' ', false, Json::error_handler_t::replace));
    const Answer answer = co_await send(QByteArrayLiteral("POST"), path, query, std::move(payload));
    if (answer.status == 204)
        co_return Json();
    if (!isSuccess(answer.status))
        throw httpError(answer);
    co_return decode(answer.body);
}

QCoro::Task<ApiClient::Json> ApiClient::postOnce(QString path, Json body, QString key)
{
    QByteArray payload = QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));
    // Sends a single time; repeating after a network failure is up to the caller, who must pass
    // the same key.
    const Answer answer = co_await send(QByteArrayLiteral("POST"), path, {}, std::move(payload), key.toLatin1());
    if (answer.status == 204)
        co_return Json();
    if (!isSuccess(answer.status))
        throw httpError(answer);
    co_return decode(answer.body);
}

QString ApiClient::newIdempotencyKey()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QCoro::Task<ApiClient::Json> ApiClient::patch(QString path, Json body)
{
    QByteArray payload = QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));
    const Answer answer = co_await send(QByteArrayLiteral("PATCH"), path, {}, std::move(payload));
    if (answer.status == 204)
        co_return Json();
    if (!isSuccess(answer.status))
        throw httpError(answer);
    co_return decode(answer.body);
}

QCoro::Task<std::pair<QByteArray, QString>> ApiClient::download(QString path, ApiQuery query)
{
    const Answer answer = co_await send(QByteArrayLiteral("GET"), path, query, std::nullopt);
    // Only 200 counts here, not the whole 2xx range, and the error message is the bare status,
    // without the server's text.
    if (answer.status != 200)
        throw ApiException(QStringLiteral("HTTP ") + QString::number(answer.status), answer.status, false);
    co_return std::pair{answer.body, fileNameFrom(answer.contentDisposition)};
}
