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

}  // namespace

uint64_t hash_key(std::string_view key) {
  const char* p = key.data();
  size_t n = key.size();
  uint64_t h = 0x9e3779b97f4a7c15ULL ^ (n * 0xff51afd7ed558ccdULL);
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 31;
    p += 8;
    n -= 8;
  }
  if (n > 0) {
    uint64_t w = 0;
    std::memcpy(&w, p, n);
    h = (h ^ w) * 0x94d049bb133111ebULL;
  }
  return mix(h);
}

uint64_t KeyTable::append_record(std::string_view key, double value) {
  const size_t need = varint_len(key.size()) + key.size() + sizeof(double);
  if (chunks_.size() >= kMaxChunks) throw std::bad_alloc();
  size_t chunk, pos;
  if (need > kChunkSize / 4) {
    // A long key gets a chunk of its own; the current chunk goes on.
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(need));
    chunk = chunks_.size() - 1;
    pos = 0;
  } else {
    if (!has_chunk_ || chunk_used_ + need > kChunkSize) {
      chunks_.push_back(std::make_unique_for_overwrite<char[]>(kChunkSize));
      cur_chunk_ = chunks_.size() - 1;
      chunk_used_ = 0;
      has_chunk_ = true;
    }
    chunk = cur_chunk_;
    pos = chunk_used_;
    chunk_used_ += need;
  }
  char* p = chunks_[chunk].get() + pos;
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

KeyTable::Record KeyTable::record(uint64_t handle) const {
  const char* p = chunks_[handle >> kPosBits].get() +
                  (handle & ((uint64_t{1} << kPosBits) - 1));
  size_t n = 0;
  int shift = 0;
  for (;;) {
    const unsigned char c = static_cast<unsigned char>(*p++);
    n |= static_cast<size_t>(c & 0x7f) << shift;
    if (c < 0x80) break;
    shift += 7;
  }
  return Record{std::string_view(p, n), p + n};
}

size_t KeyTable::find_slot(std::string_view key, uint64_t hash,
                           bool& found) const {
  const size_t mask = slots_.size() - 1;
  const uint64_t tag = hash >> 48;
  size_t i = static_cast<size_t>(hash) & mask;
  for (;;) {
    const uint64_t s = slots_[i];
    if (s == kEmpty) {
      found = false;
      return i;
    }
    if (s != kTomb && (s >> 48) == tag &&
        record(handle_of(s)).key == key) {
      found = true;
      return i;
    }
    i = (i + 1) & mask;
  }
}

void KeyTable::grow() {
  // Room for twice the live entries below the load limit of 3/4; tombstones
  // are dropped on the way.
  size_t cap = slots_.empty() ? 16 : slots_.size();
  while ((size_ + 1) * 4 > cap * 3 / 2) cap *= 2;
  std::vector<uint64_t> old;
  old.swap(slots_);
  slots_.assign(cap, kEmpty);
  const size_t mask = cap - 1;
  for (const uint64_t s : old) {
    if (s == kEmpty || s == kTomb) continue;
    const Record r = record(handle_of(s));
    size_t i = static_cast<size_t>(hash_key(r.key)) & mask;
    while (slots_[i] != kEmpty) i = (i + 1) & mask;
    slots_[i] = s;
  }
  used_ = size_;
}

bool KeyTable::insert(std::string_view key, double value) {
  if ((used_ + 1) * 4 > slots_.size() * 3) grow();
  const uint64_t hash = hash_key(key);
  bool found;
  const size_t i = find_slot(key, hash, found);
  if (found) return false;
  const uint64_t handle = append_record(key, value);
  slots_[i] = ((hash >> 48) << 48) | (handle + 1);
  ++size_;
  ++used_;
  return true;
}

bool KeyTable::take(std::string_view key, double& value) {
  if (size_ == 0) return false;
  bool found;
  const size_t i = find_slot(key, hash_key(key), found);
  if (!found) return false;
  const Record r = record(handle_of(slots_[i]));
  std::memcpy(&value, r.value, sizeof value);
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
  std::vector<std::pair<std::string_view, double>> out;
  out.reserve(size_);
  for (const uint64_t s : slots_) {
    if (s == kEmpty || s == kTomb) continue;
    const Record r = record(handle_of(s));
    double v;
    std::memcpy(&v, r.value, sizeof v);
    out.emplace_back(r.key, v);
  }
  std::sort(out.begin(), out.end(),
            [](const auto& x, const auto& y) { return x.first < y.first; });
  return out;
}

}  // namespace setaudit
