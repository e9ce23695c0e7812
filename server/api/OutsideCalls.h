#pragma once

#include <cstdint>

namespace zs {

// Work that waits on something outside the server or takes long on its own: the Telegram Bot API, report files
// and label sheets. A company has at most kPerCompany such calls at once, so however slow the Bot API or however
// large its documents, one company holds a small share of the request workers and the others keep theirs.
class OutsideCalls {
public:
    static constexpr int kPerCompany = 2;

    // Held for the length of one call.
    class Permit {
    public:
        explicit Permit(int64_t company)
            : company_(company)
        {
        }
        ~Permit();
        Permit(const Permit &) = delete;
        Permit &operator=(const Permit &) = delete;

    private:
        int64_t company_;
    };

    // Throws RetryLater (429) when the company has kPerCompany calls running already.
    [[nodiscard]] static Permit enter(int64_t company);
};

} // namespace zs
