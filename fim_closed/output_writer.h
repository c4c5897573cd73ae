// Output of the miner: one line per closed itemset, holding the 0-based
// indices of the transactions that contain it, separated by ",", ended by
// "\n".
//
// TidText keeps the decimal text of every transaction index followed by a
// comma in a 16-byte slot (the last byte of a slot is the text's length), so
// writing an index is one fixed-size copy. OutputWriter collects lines in a
// large buffer and hands it to the file descriptor with write(2); the comma
// after the last index of a line is turned into the line end. Every write
// failure (a full disk included) throws FimError; nothing is dropped
// silently.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace fim {

class TidText {
 public:
  static constexpr size_t kSlot = 16;

  explicit TidText(uint32_t n_transactions);

  const char* slot(uint32_t tid) const { return &text_[size_t{tid} * kSlot]; }
  const char* slots() const { return text_.data(); }

  // Copies the slot of `tid` (from slots()) to `p`; returns the end of the
  // text. REQUIRES: kSlot writable bytes at p.
  static char* copy_to(char* p, const char* slots, uint32_t tid) {
    const char* s = slots + size_t{tid} * kSlot;
    std::memcpy(p, s, kSlot);
    return p + static_cast<unsigned char>(s[kSlot - 1]);
  }

 private:
  std::vector<char> text_;
};

class OutputWriter {
 public:
  static constexpr size_t kDefaultCapacity = size_t{4} << 20;

  // `fd` stays owned by the caller; `path` is used in error messages.
  // REQUIRES: capacity >= (kMaxBatch + 1) * TidText::kSlot.
  OutputWriter(int fd, std::string path, const TidText& tids,
               size_t capacity = kDefaultCapacity);

  // Largest number of indices one reserve() may ask room for.
  static constexpr uint32_t kMaxBatch = 256;

  // Makes room for `count` more indices in the buffer, writing out what it
  // holds if needed. REQUIRES: count <= kMaxBatch.
  void reserve(uint32_t count) {
    if (len_ + size_t{count} * TidText::kSlot > capacity_) make_room();
  }

  // Appends transaction index `tid` to the current line. REQUIRES: room
  // made by reserve() and not yet used up.
  void put_reserved(uint32_t tid) {
    const char* slot = tids_.slot(tid);
    std::memcpy(buf_.get() + len_, slot, TidText::kSlot);
    len_ += static_cast<unsigned char>(slot[TidText::kSlot - 1]);
  }

  void put(uint32_t tid) {
    reserve(1);
    put_reserved(tid);
  }

  // Batch form for hot loops, which keeps the write position in a local
  // variable: p = cursor(count); p = TidText::copy_to(p, slots, tid) up to
  // `count` times; commit(p). REQUIRES: count <= kMaxBatch.
  char* cursor(uint32_t count) {
    reserve(count);
    return buf_.get() + len_;
  }
  void commit(const char* p) { len_ = static_cast<size_t>(p - buf_.get()); }

  // Ends the current line. REQUIRES: at least one index since the last one.
  void end_line() {
    buf_[len_ - 1] = '\n';
    ++lines_;
  }

  // Writes everything still buffered. Call once at the end.
  void finish() { flush_all(); }

  uint64_t lines() const { return lines_; }
  const TidText& tid_text() const { return tids_; }

 private:
  void flush_all();
  void make_room();
  void write_out(const char* p, size_t n);

  int fd_;
  std::string path_;
  const TidText& tids_;
  std::unique_ptr<char[]> buf_;  // not zero-filled: untouched pages cost nothing
  size_t len_ = 0;
  size_t capacity_;
  uint64_t lines_ = 0;
};

}  // namespace fim
