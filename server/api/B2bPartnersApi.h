#pragma once

#include "api/Api.h"

namespace zs {

// Partnerships between a producer and a shop, the payments between them and the ledger of each pair.
Reply b2bPartnersList(DataStore &db, Request &req);
Reply b2bPartnerPatch(DataStore &db, Request &req);
Reply b2bPay(DataStore &db, Request &req);
Reply b2bLedger(DataStore &db, Request &req);

} // namespace zs
