#include "domain/Secrets.h"

#include <sodium.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace zs {

namespace {

// argon2id takes 64 MiB and most of a core per hash: threads of their own do all hashing, at a lower
// priority than the threads that answer requests and on at most half the cores, so that a burst of sign-ins
// neither exhausts the memory of a small back-office machine nor leaves other answers without a core. A few
// more may wait; beyond that, HashBusy.
class HashGate {
public:
    static constexpr size_t kWaiting = 6;

    static int threadCount()
    {
        return static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 2u));
    }

    template <class R>
    R run(std::function<R()> fn)
    {
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
        std::future<R> result = task->get_future();
        {
            std::lock_guard lock(mutex_);
            if (queue_.size() >= kWaiting)
                throw HashBusy();
            if (threads_ == 0)
                start();
            queue_.push_back([task] { (*task)(); });
        }
        cv_.notify_one();
        return result.get();
    }

    bool full()
    {
        std::lock_guard lock(mutex_);
        return queue_.size() >= kWaiting;
    }

private:
    void start()
    {
        for (const int wanted = threadCount(); threads_ < wanted; ++threads_) {
            std::thread([this] {
                // Below the threads that answer other requests, but not so far that a busy machine
                // starves sign-ins (at 19 a loaded machine stretched one hash past a minute).
                setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5);
                for (;;) {
                    std::function<void()> job;
                    {
                        std::unique_lock lock(mutex_);
                        cv_.wait(lock, [this] { return !queue_.empty(); });
                        job = std::move(queue_.front());
                        queue_.pop_front();
                    }
                    job();
                }
            }).detach();
        }
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    int threads_ = 0;
};

// Never destroyed: its threads live as long as the process.
HashGate &gate()
{
    static auto *g = new HashGate;
    return *g;
}

} // namespace

void initSecrets()
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

std::string randomHex(size_t bytes)
{
    std::vector<unsigned char> raw(bytes);
    randombytes_buf(raw.data(), raw.size());
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
    hex.resize(bytes * 2);
    return hex;
}

bool hashingFull()
{
    return gate().full();
}

std::string hashSecret(const std::string &secret)
{
    return gate().run<std::string>([&secret] {
        char out[crypto_pwhash_STRBYTES];
        if (crypto_pwhash_str_alg(out, secret.data(), secret.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                  crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13)
            != 0)
            throw std::runtime_error("out of memory while hashing");
        return std::string(out);
    });
}

bool verifySecret(const std::string &hash, const std::string &secret)
{
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    return gate().run<bool>(
        [&] { return crypto_pwhash_str_verify(hash.c_str(), secret.data(), secret.size()) == 0; });
}

std::string newToken()
{
    return randomHex(32);
}

std::string tokenDigest(const std::string &token)
{
    unsigned char digest[32];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char *>(token.data()), token.size(),
                       nullptr, 0);
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

bool equalConstantTime(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace zs
