// The memory guard of the pattern store. On dense data with nearly
// balanced classes the store can need more memory than the machine has;
// rather than let the system grind or kill the run, every load compares
// the bytes its levels need (known from the counting pass) with the memory
// available before it allocates them.
#pragma once

#include <cstdint>

namespace permsig {

// The limit: -1 (the default) compares each load with MemAvailable of
// /proc/meminfo at that moment; a value >= 0 (permsig's -m BYTES) is the
// most bytes the whole store may hold.
extern int64_t store_memory_limit;
// Bytes of the levels loaded so far (pointer arrays and list blocks).
extern int64_t store_bytes;

// Bytes that `lists` lists of support `support` take in the store.
int64_t level_bytes(int support, int64_t lists);

// MemAvailable of /proc/meminfo in bytes, or -1 when it cannot be read.
int64_t memory_available();

// Before the store takes `bytes` for `lists` lists of the supports
// lo..hi: above the limit, ends the process with status 1 and
// "Error in function <fn>: ..." naming the supports, the lists, the bytes
// needed and the bytes available. No check when MemAvailable is unknown.
void check_store_memory(const char* fn, int lo, int hi, int64_t lists, int64_t bytes);

}  // namespace permsig
