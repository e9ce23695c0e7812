#include "host/plugins/KeychainSecureStore.h"

#include "core/platform/PlatformError.h"

#include <QCoroSignal>
#include <QLoggingCategory>
#include <qt6keychain/keychain.h>

Q_LOGGING_CATEGORY(lcSecure, "zarivo.secure")

namespace {
bool serviceMissing(QKeychain::Error e)
{
    return e == QKeychain::NoBackendAvailable || e == QKeychain::NotImplemented || e == QKeychain::OtherError;
}
} // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : service_(std::move(service)) {}

void KeychainSecureStore::fallBack(const QString &why)
{
    if (!memoryOnly_)
        qCWarning(lcSecure) << "no keychain service answers (" << why
                            << "); the sign-in is kept in memory for this run only";
    memoryOnly_ = true;
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    if (!memoryOnly_) {
        auto *job = new QKeychain::ReadPasswordJob(service_);
        job->setKey(key);
        job->setInsecureFallback(false);
        job->start();
        co_await qCoro(job, &QKeychain::Job::finished);
        const QKeychain::Error error = job->error();
        if (error == QKeychain::NoError)
            co_return job->textData();
        if (error == QKeychain::EntryNotFound)
            co_return std::nullopt;
        if (!serviceMissing(error))
            throw PlatformError(job->errorString());
        fallBack(job->errorString());
    }
    if (memory_.contains(key))
        co_return memory_.value(key);
    co_return std::nullopt;
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value)
{
    if (!memoryOnly_) {
        auto *job = new QKeychain::WritePasswordJob(service_);
        job->setKey(key);
        job->setTextData(value);
        job->setInsecureFallback(false);
        job->start();
        co_await qCoro(job, &QKeychain::Job::finished);
        const QKeychain::Error error = job->error();
        if (error == QKeychain::NoError)
            co_return;
        if (!serviceMissing(error))
            throw PlatformError(job->errorString());
        fallBack(job->errorString());
    }
    memory_.insert(key, value);
}

QCoro::Task<> KeychainSecureStore::remove(QString key)
{
    memory_.remove(key);
    if (memoryOnly_)
        co_return;
    auto *job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(key);
    job->setInsecureFallback(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    const QKeychain::Error error = job->error();
    if (error == QKeychain::NoError || error == QKeychain::EntryNotFound)
        co_return;
    if (!serviceMissing(error))
        throw PlatformError(job->errorString());
    fallBack(job->errorString());
}
