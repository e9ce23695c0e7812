/*
 * Hashes and checks secrets with argon2id, and makes random tokens and their digests, all through
 * libsodium. initSecrets must succeed before the other functions are used. Both password functions
 * pass through one shared gate that limits how many run at a time.
 */
#include "Secrets.h"

#include <sodium.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace zs {

namespace {

// argon2id takes 64 MiB per hash; at most two run at once so that a burst of sign-ins cannot
// exhaust the memory of a small back-office machine.
class HashGate {
public:
    void enter()
    {
        std::unique_lock lock(mutex_);
        // The condition is tested again on each wake-up, so a spurious one does not let a third
        // hash in.
        cv_.wait(lock, [this] { return running_ < 2; });
        ++running_;
    }
    void leave()
    {
        {
            std::lock_guard lock(mutex_);
            --running_;
        }
        cv_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int running_ = 0;
};

HashGate &gate()
{
    static HashGate g;
    return g;
}

// Gives the place back on every way out, also when hashSecret throws.
struct GateGuard {
    GateGuard() { gate().enter(); }
    ~GateGuard() { gate().leave(); }
};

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
    // sodium_bin2hex also writes a closing zero byte, hence the extra character that is cut off
    // afterwards.
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
    hex.resize(bytes * 2);
    return hex;
}

std::string hashSecret(const std::string &secret)
{
    GateGuard guard;
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, secret.data(), secret.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw std::runtime_error("out of memory while hashing");
    return out;
}

bool verifySecret(const std::string &hash, const std::string &secret)
{
    // A stored hash with its closing zero fits in STRBYTES, so a longer text cannot be one and is
    // refused before waiting at the gate.
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    GateGuard guard;
    return crypto_pwhash_str_verify(hash.c_str(), secret.data(), secret.size()) == 0;
}

std::string newToken()
{
    return randomHex(32);
}

// Uses no key or salt, so the same token gives the same 64 hex characters each time.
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
    // sodium_memcmp reads the same number of bytes from both sides, so the lengths must match
    // first.
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace zs
