#pragma once

#include "store/Conn.h"

namespace zs {

// The tables of both engines and the steps from each older version to the newest, side by side.
class Schema {
public:
    // The version this program brings a database to.
    static int version();
    // Inside a write: creates the tables of an empty database or brings an older one up to date; refuses one
    // newer than this program knows.
    static void bringUpToDate(Conn &c);
};

} // namespace zs
