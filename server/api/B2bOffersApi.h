#pragma once

#include "api/Api.h"

namespace zs {

// Wholesale offers: what a producer sells to shops, at which price and from which quantity.
Reply b2bOffersList(DataStore &db, Request &req);
Reply b2bOfferCreate(DataStore &db, Request &req);
Reply b2bOfferPatch(DataStore &db, Request &req);

} // namespace zs
