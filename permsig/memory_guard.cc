/*
 * Works out how many bytes a support level takes and ends the run when a load needs more than is
 * left, either of the fixed limit after store_bytes or of the kernel's current figure.
 */
#include "memory_guard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fail.h"

namespace permsig {

int64_t store_memory_limit = -1;
int64_t store_bytes = 0;

int64_t level_bytes(int support, int64_t lists) {
  // The pointer array and the block, which holds at least one int.
  int64_t ints = lists * support;
  // With 8-byte pointers and 4-byte ints, 3 lists of support 5 take 24 + 60 = 84 bytes, and 3 of
  // support 0 take 24 + 4 = 28.
  return lists * (int64_t)sizeof(int*) + (ints > 0 ? ints : 1) * (int64_t)sizeof(int);
}

int64_t memory_available() {
  FILE* fp = fopen("/proc/meminfo", "r");
  if (!fp) return -1;
  char line[256];
  long long kb = -1;
  while (fgets(line, sizeof line, fp))
    if (strncmp(line, "MemAvailable:", 13) == 0 && sscanf(line + 13, "%lld", &kb) == 1) break;
  fclose(fp);
  // The kernel gives the figure in kB; kb is still -1 if no line matched.
  return kb < 0 ? -1 : (int64_t)kb * 1024;
}

void check_store_memory(const char* fn, int lo, int hi, int64_t lists, int64_t bytes) {
  int64_t available;
  const char* source;
  if (store_memory_limit >= 0) {
    available = store_memory_limit > store_bytes ? store_memory_limit - store_bytes : 0;
    source = "the limit set with -m";
  } else {
    // store_bytes is not subtracted here, because this figure already reflects memory in use.
    available = memory_available();
    source = "MemAvailable";
    if (available < 0) return;
  }
  if (bytes <= available) return;
  char supports[64];
  if (lo == hi)
    snprintf(supports, sizeof supports, "support %d", lo);
  else
    snprintf(supports, sizeof supports, "supports %d to %d", lo, hi);
  fail_run("Error in function %s: the %lld transaction lists of %s need %lld bytes, more than the "
           "%lld bytes of memory available (%s)\n",
           fn, (long long)lists, supports, (long long)bytes, (long long)available, source);
}

}  // namespace permsig
