// The hash by which the list cores' conditional databases find
// transactions with equal item sequences.
#pragma once

#include <cstdint>

namespace fim {

// Hash of the item sequence [p, e); the final mixing spreads every input
// bit over the low bits that index an open-addressing table.
inline uint64_t hash_items(const uint32_t* p, const uint32_t* e) {
  uint64_t h = 0x9e3779b97f4a7c15ull;
  for (; p != e; ++p) h = (h ^ *p) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

}  // namespace fim
