// The miners' mining code is built for processors with a population count
// instruction (see miner_program in the top CMakeLists.txt), which the
// bitmap cores use all the time. Their main, built without it, calls
// require_popcnt before any of that code runs, so that an older processor
// gets a clean error instead of an illegal-instruction fault. This unit is
// built without the instruction too.
#pragma once

namespace fim {

// Whether the processor running the program has the instruction.
bool cpu_has_popcnt();

// Throws FimError "Error: this processor lacks the popcnt instruction"
// unless `has_popcnt`.
void require_popcnt(bool has_popcnt = cpu_has_popcnt());

}  // namespace fim
