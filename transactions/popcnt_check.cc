#include "popcnt_check.h"

#include "errors.h"

namespace fim {

bool cpu_has_popcnt() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("popcnt");
#else
  return true;  // the mining code is built for the instruction on x86 only
#endif
}

void require_popcnt(bool has_popcnt) {
  if (!has_popcnt) throw FimError("Error: this processor lacks the popcnt instruction");
}

}  // namespace fim
