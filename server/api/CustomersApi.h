#pragma once

#include "api/Api.h"
#include "outside/Telegram.h"

namespace zs {

// Customers' money: creation and edits, top-ups, debt payments, the owner's corrections, the ledger,
// reminders, overdue debtors and their Telegram notice.
Reply customerCreate(DataStore &db, Request &req);
Reply customerGet(DataStore &db, Request &req);
Reply customerPatch(DataStore &db, Request &req);
Reply customerTopup(DataStore &db, Request &req);
Reply customerPayDebt(DataStore &db, Request &req);
Reply customerAdjust(DataStore &db, Request &req);
Reply customerLedger(DataStore &db, Request &req);
Reply customerReminder(DataStore &db, Request &req);
Reply debtorsList(DataStore &db, Request &req);
Reply debtorsNotify(DataStore &db, Request &req, const TelegramSettings &telegram);
Reply telegramTest(DataStore &db, Request &req, const TelegramSettings &telegram);

} // namespace zs
