#pragma once

#include "api/Api.h"

namespace zs {

// Wholesale orders with their status flow, and the restock suggestions that place them.
Reply b2bOrdersList(DataStore &db, Request &req);
Reply b2bOrderCreate(DataStore &db, Request &req);
Reply b2bOrderDetail(DataStore &db, Request &req);
// POST /b2b/orders/<id>/<action>/, the action captured second.
Reply b2bOrderAction(DataStore &db, Request &req);
Reply b2bRestock(DataStore &db, Request &req);
Reply b2bRestockOrders(DataStore &db, Request &req);

// Demo data: offers of the producer for some of the shop's goods (same barcodes), a partnership with a
// credit limit and one order waiting for the producer. Runs inside the seeder's write.
void seedB2bDemo(Conn &c, int64_t shopCompany, int64_t shopStore, int64_t producer, int64_t producerStore);

} // namespace zs
