/*
 * Counts the running calls of each company in one map under one mutex: enter adds a call or
 * throws, and the Permit's destructor takes it off again.
 */
#include "api/OutsideCalls.h"

#include "api/Api.h"

#include <mutex>
#include <unordered_map>

namespace zs {

namespace {

std::mutex callsMutex;
std::unordered_map<int64_t, int> running;

} // namespace

OutsideCalls::Permit OutsideCalls::enter(int64_t company)
{
    std::lock_guard lock(callsMutex);
    int &count = running[company];
    if (count >= kPerCompany)
        throw RetryLater(2, "Another report or message of this company is on its way. Try again in a moment.");
    ++count;
    return Permit(company);
}

OutsideCalls::Permit::~Permit()
{
    std::lock_guard lock(callsMutex);
    const auto it = running.find(company_);
    // The last call removes the entry, so idle companies take no room.
    if (it != running.end() && --it->second <= 0)
        running.erase(it);
}

} // namespace zs
