#pragma once

#include <stdexcept>
#include <string>

namespace zs {

// Must be called once before any other function here.
void initSecrets();
// Random bytes as lower-case hexadecimal (2 × bytes characters).
[[nodiscard]] std::string randomHex(size_t bytes);
// Hashing is admitted through a short queue in front of one or two hashing threads; when it is full, hashSecret and
// verifySecret throw this at once instead of holding the caller's thread.
struct HashBusy : std::runtime_error {
    HashBusy()
        : std::runtime_error("too many secrets being hashed")
    {
    }
};

// True while the queue is full: a sign-in can be turned away before it costs anything else.
[[nodiscard]] bool hashingFull();
// argon2id hash text of a password or PIN.
[[nodiscard]] std::string hashSecret(const std::string &secret);
[[nodiscard]] bool verifySecret(const std::string &hash, const std::string &secret);
// A new 256-bit token.
[[nodiscard]] std::string newToken();
// What is stored of a token: its BLAKE2b-256 digest in hexadecimal.
[[nodiscard]] std::string tokenDigest(const std::string &token);
[[nodiscard]] bool equalConstantTime(const std::string &a, const std::string &b);

} // namespace zs
