#include "key_table.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace setaudit {

namespace {

inline uint64_t mix(uint64_t x) {
  x ^= x >> 32;
  x *= 0xd6e8feb86659fd93ULL;
  x ^= x >> 32;
  x *= 0xd6e8feb86659fd93ULL;
  x ^= x >> 32;
  return x;
}

// Length of the varint prefix of a record for a key of `n` bytes.
inline size_t varint_len(size_t n) {
  size_t k = 1;
  while (n >= 0x80) {
    n >>= 7;
    ++k;
  }
  return k;
}

// a == b, without a library call for the short keys that are the rule.
inline bool same_key(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const size_t n = a.size();
  if (n <= 16 && n >= 8) {
    uint64_t x0, y0, x1, y1;
    std::memcpy(&x0, a.data(), 8);
    std::memcpy(&y0, b.data(), 8);
    std::memcpy(&x1, a.data() + n - 8, 8);
    std::memcpy(&y1, b.data() + n - 8, 8);
    return ((x0 ^ y0) | (x1 ^ y1)) == 0;
  }
  return std::memcmp(a.data(), b.data(), n) == 0;
}

}  // namespace

uint64_t hash_key(std::string_view key) {
  // Whole words only: the tail is read as the last 8 bytes of the key
  // (overlapping the word before it), or for a key shorter than 8 bytes as
  // two overlapping 4-byte or 2-byte loads, so no load has a variable size.
  const char* p = key.data();
  const size_t n = key.size();
  const auto load64 = [](const char* q) {
    uint64_t w;
    std::memcpy(&w, q, 8);
    return w;
  };
  const auto load32 = [](const char* q) {
    uint32_t w;
    std::memcpy(&w, q, 4);
    return static_cast<uint64_t>(w);
  };
  uint64_t h = 0x9e3779b97f4a7c15ULL ^ (n * 0xff51afd7ed558ccdULL);
  if (n >= 8) {
    for (size_t i = 0; i + 8 < n; i += 8) {
      h = (h ^ load64(p + i)) * 0xbf58476d1ce4e5b9ULL;
      h ^= h >> 31;
    }
    h = (h ^ load64(p + n - 8)) * 0x94d049bb133111ebULL;
  } else if (n >= 4) {
    h = (h ^ (load32(p) << 32 | load32(p + n - 4))) * 0x94d049bb133111ebULL;
  } else if (n > 0) {
    const uint64_t w = static_cast<unsigned char>(p[0]) |
                       static_cast<uint64_t>(static_cast<unsigned char>(p[n / 2])) << 8 |
                       static_cast<uint64_t>(static_cast<unsigned char>(p[n - 1])) << 16;
    h = (h ^ w) * 0x94d049bb133111ebULL;
  }
  return mix(h);
}

uint64_t KeyTable::append_record(std::string_view key, double value) {
  const size_t need = 1 + varint_len(key.size()) + key.size() + sizeof(double);
  if (chunks_.size() >= kMaxChunks) throw std::bad_alloc();
  size_t chunk;
  if (need > kFirstChunk / 4) {
    // A long key gets a block of its own; the current chunk goes on.
    chunks_.push_back(Chunk{velora::PageBlock(need), 0});
    chunk = chunks_.size() - 1;
  } else {
    if (!has_chunk_ || chunks_[cur_chunk_].used + need > chunks_[cur_chunk_].block.size()) {
      // Chunks grow with the table, so small inputs stay small.
      chunks_.push_back(Chunk{velora::PageBlock(next_chunk_size_), 0});
      next_chunk_size_ = std::min(next_chunk_size_ * 2, kLastChunk);
      cur_chunk_ = chunks_.size() - 1;
      has_chunk_ = true;
    }
    chunk = cur_chunk_;
  }
  ++added_;
  Chunk& c = chunks_[chunk];
  const size_t pos = c.used;
  c.used += need;
  char* p = c.block.data() + pos;
  *p++ = 1;
  size_t n = key.size();
  while (n >= 0x80) {
    *p++ = static_cast<char>((n & 0x7f) | 0x80);
    n >>= 7;
  }
  *p++ = static_cast<char>(n);
  std::memcpy(p, key.data(), key.size());
  std::memcpy(p + key.size(), &value, sizeof value);
  return (static_cast<uint64_t>(chunk) << kPosBits) | pos;
}

KeyTable::Record KeyTable::record_at(const char* p) const {
  const char* start = p;
  char* flag = const_cast<char*>(p++);
  size_t n = 0;
  int shift = 0;
  for (;;) {
    const unsigned char c = static_cast<unsigned char>(*p++);
    n |= static_cast<size_t>(c & 0x7f) << shift;
    if (c < 0x80) break;
    shift += 7;
  }
  return Record{flag, std::string_view(p, n), p + n,
                static_cast<size_t>(p + n + sizeof(double) - start)};
}

KeyTable::Record KeyTable::record(uint64_t handle) const {
  return record_at(chunks_[handle >> kPosBits].block.data() +
                   (handle & ((uint64_t{1} << kPosBits) - 1)));
}

template <typename F>
void KeyTable::for_each_live(F f) const {
  for (size_t k = 0; k < chunks_.size(); ++k) {
    const char* base = chunks_[k].block.data();
    for (size_t pos = 0; pos < chunks_[k].used;) {
      const Record r = record_at(base + pos);
      if (*r.flag) f((static_cast<uint64_t>(k) << kPosBits) | pos, r);
      pos += r.size;
    }
  }
}

size_t KeyTable::find_slot(std::string_view key, uint64_t hash,
                           bool& found) const {
  const uint64_t tag = tag_of(hash);
  for (size_t i = home(hash);; i = next(i)) {
    const uint64_t s = slots_[i];
    if (s == kEmpty) {
      found = false;
      return i;
    }
    if (s != kTomb && (s >> 48) == tag && same_key(record(handle_of(s)).key, key)) {
      found = true;
      return i;
    }
  }
}

void KeyTable::build() {
  // A load of at most 0.7, which keeps the probes of absent keys short.
  const size_t cap = std::max<size_t>(16, added_ / 7 * 10 + added_ % 7 * 10 / 7 + 1);
  slots_block_ = velora::PageBlock();
  slots_block_ = velora::PageBlock(cap * sizeof(uint64_t));  // all kEmpty
  slots_ = reinterpret_cast<uint64_t*>(slots_block_.data());
  cap_ = cap;
  size_ = 0;
  // The records in arena order, in small groups whose slots are prefetched
  // together before they are probed.
  constexpr size_t kGroup = 16;
  uint64_t handles[kGroup], hashes[kGroup];
  Record recs[kGroup];
  size_t n = 0;
  auto place_group = [&] {
    for (size_t k = 0; k < n; ++k) {
      bool found;
      const size_t i = find_slot(recs[k].key, hashes[k], found);
      if (found) {
        *recs[k].flag = 0;  // a later copy of a key: the first one stays
      } else {
        slots_[i] = slot_of(hashes[k], handles[k]);
        ++size_;
      }
    }
    n = 0;
  };
  for_each_live([&](uint64_t handle, const Record& r) {
    handles[n] = handle;
    hashes[n] = hash_key(r.key);
    recs[n] = r;
    prefetch_slot(hashes[n]);
    if (++n == kGroup) place_group();
  });
  place_group();
}

void KeyTable::prefetch_record(uint64_t hash) const {
  if (cap_ == 0) return;
  const uint64_t tag = tag_of(hash);
  // Only the first few slots: enough for nearly every probe.
  size_t i = home(hash);
  for (int k = 0; k < 4; ++k, i = next(i)) {
    const uint64_t s = slots_[i];
    if (s == kEmpty) return;
    if (s != kTomb && (s >> 48) == tag) {
      const uint64_t h = handle_of(s);
      __builtin_prefetch(chunks_[h >> kPosBits].block.data() +
                         (h & ((uint64_t{1} << kPosBits) - 1)));
      return;
    }
  }
}

bool KeyTable::take(std::string_view key, uint64_t hash, double& value) {
  if (size_ == 0) return false;
  bool found;
  const size_t i = find_slot(key, hash, found);
  if (!found) return false;
  const Record r = record(handle_of(slots_[i]));
  std::memcpy(&value, r.value, sizeof value);
  *r.flag = 0;
  slots_[i] = kTomb;
  --size_;
  return true;
}

bool KeyTable::contains(std::string_view key) const {
  if (size_ == 0) return false;
  bool found;
  find_slot(key, hash_key(key), found);
  return found;
}

std::vector<std::pair<std::string_view, double>> KeyTable::sorted_entries()
    const {
  // Sorting views that point all over the arena would compare through a
  // cache miss and a library call each time. Each entry carries the first 16
  // bytes of its key as two big-endian words, zero-padded, which order like
  // the bytes themselves, so nearly every comparison is two integer compares.
  // Keys that tie on the padded prefix and are not longer than it are equal
  // up to their length (the padding stands for absent bytes): the shorter
  // one comes first. Longer ties compare the bytes after the prefix.
  constexpr size_t kPrefix = 16;
  struct Entry {
    uint64_t hi, lo;
    std::string_view key;
    double value;
  };
  std::vector<Entry> entries;
  entries.reserve(size_);
  for_each_live([&](uint64_t, const Record& r) {
    unsigned char b[kPrefix] = {};
    std::memcpy(b, r.key.data(), std::min(kPrefix, r.key.size()));
    uint64_t hi, lo;
    std::memcpy(&hi, b, 8);
    std::memcpy(&lo, b + 8, 8);
    double v;
    std::memcpy(&v, r.value, sizeof v);
    entries.push_back(Entry{__builtin_bswap64(hi), __builtin_bswap64(lo), r.key, v});
  });
  std::sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) {
    if (x.hi != y.hi) return x.hi < y.hi;
    if (x.lo != y.lo) return x.lo < y.lo;
    if (x.key.size() <= kPrefix || y.key.size() <= kPrefix)
      return x.key.size() < y.key.size();
    return x.key.substr(kPrefix) < y.key.substr(kPrefix);
  });
  std::vector<std::pair<std::string_view, double>> out;
  out.reserve(entries.size());
  for (const Entry& e : entries) out.emplace_back(e.key, e.value);
  return out;
}

}  // namespace setaudit
