// Which mining core a miner runs on a prepared database: bit columns over
// the transactions for dense data, item lists for sparse data. Both miners
// (fim_closed, setmine) have the two cores and choose alike.
#pragma once

#include "database.h"

namespace fim {

enum class Core { kAuto, kBitmap, kLists };

// The core kAuto picks for `db`: kBitmap when its bit columns take no more
// room than its item lists, else kLists.
Core choose_core(const Database& db);

}  // namespace fim
