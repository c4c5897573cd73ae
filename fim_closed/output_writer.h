// Output of the miner: one line per closed itemset, in one of three forms:
//   tids   the 0-based indices of the transactions that contain it,
//          separated by ",", ended by "\n" (the default);
//   items  its items in ascending numeric order, each followed by one
//          space, then the support in parentheses: "3 7 12 (40)\n", the
//          line form of a plain collection;
//   both   the items line, a tab instead of its line end, then the tids.
//   packed the tids lines in binary, for the toolkit's own readers: a
//          16-byte header (kPackedMagic, then N as a 32-bit little-endian
//          number, then the index width W, 2 when N <= 32768 and else 4,
//          and three zero bytes), then every index as a W-byte
//          little-endian number, the top bit of the last index of every
//          line set; nothing else.
//
// The items' text is an ItemText (item_text.h) with a space after every
// item. TidText keeps the decimal text of every transaction index followed by
// a comma in a 16-byte slot (the last byte of a slot is the text's length), so
// writing an index is one fixed-size copy; in the packed form a slot holds the
// W bytes of the index instead. OutputWriter lays out its lines in place in
// the buffer of a CheckedOutput, which writes them out (every write failure, a
// full disk included, throws FimError; nothing is dropped silently); the comma
// after the last index of a line is turned into the line end (packed: the top
// bit of the last index is set). An optional limit on the bytes written is
// checked before each write of the buffer, so the output never grows past it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "checked_output.h"
#include "database.h"
#include "item_text.h"

namespace fim {

enum class Format { kTids, kItems, kBoth, kPacked };

// The first bytes of a packed file, and the size of its header.
inline constexpr char kPackedMagic[8] = {'\x89', 'f', 'i', 'm', 't', 'i', 'd', 's'};
constexpr size_t kPackedHeader = 16;
// The most transactions the packed form can number (indices below 2^31).
constexpr uint64_t kPackedMaxTransactions = uint64_t{1} << 31;
// The index width of the packed form over n transactions.
constexpr size_t packed_width(uint64_t n) { return n <= 32768 ? 2 : 4; }

// Where a writer without a file descriptor hands its bytes: the lines of
// one part of a search split across threads (segment_queue.h).
class ByteSink {
 public:
  virtual void take(const char* data, size_t n) = 0;

 protected:
  ~ByteSink() = default;
};

class TidText {
 public:
  static constexpr size_t kSlot = 16;

  // The decimal slots, or with `packed` the binary ones of the packed form;
  // without `slots` none (a writer of no index, which still numbers the
  // transactions in a packed header).
  // REQUIRES for packed: n_transactions <= kPackedMaxTransactions.
  explicit TidText(uint32_t n_transactions, bool packed = false, bool slots = true);

  uint32_t size() const { return n_; }
  // The index width of the packed form; 0 for text.
  size_t packed_width() const { return packed_width_; }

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
  uint32_t n_;
  size_t packed_width_ = 0;
};

class OutputWriter {
 public:
  static constexpr size_t kDefaultCapacity = velora::kBufferCapacity;

  // `fd` stays owned by the caller; `path` is used in error messages ("-"
  // stands for standard output). The tids form, or the given `format`:
  // `tids` is needed unless it is kItems, `items` unless it is kTids or
  // kPacked; for kPacked `tids` holds packed slots, and the header goes out
  // first.
  // REQUIRES: capacity >= (kMaxBatch + 1) * TidText::kSlot.
  OutputWriter(int fd, std::string path, const TidText& tids,
               size_t capacity = kDefaultCapacity);
  OutputWriter(int fd, std::string path, Format format, const TidText* tids,
               const ItemText* items, size_t capacity = kDefaultCapacity);
  // Lines of the same form as `like`'s, handed to `sink` whenever the
  // buffer fills and by finish(); no limit of its own (the writer of the
  // file counts what it writes).
  OutputWriter(ByteSink& sink, const OutputWriter& like,
               size_t capacity = kDefaultCapacity);

  // What the lines hold; a miner writes a line as put_itemset() when
  // writes_items(), then the indices and end_line() when writes_tids().
  bool writes_items() const { return format_ != Format::kTids && format_ != Format::kPacked; }
  bool writes_tids() const { return format_ != Format::kItems; }

  // Writes the itemset part of a line: the common items and `items` (kept
  // item ids of the database, in any order) ascending by value, then the
  // support; ends the line in the items form, adds the tab in the both
  // form.
  void put_itemset(const uint32_t* items, size_t count, uint32_t support);

  // Largest number of indices one reserve() may ask room for.
  static constexpr uint32_t kMaxBatch = 256;

  // Makes room for `count` more indices in the buffer, writing out what it
  // holds if needed. REQUIRES: count <= kMaxBatch.
  void reserve(uint32_t count) { reserve_bytes(size_t{count} * TidText::kSlot); }

  // Appends transaction index `tid` to the current line. REQUIRES: room
  // made by reserve() and not yet used up.
  void put_reserved(uint32_t tid) {
    const char* slot = tids_->slot(tid);
    char* p = buf_.begin() + buf_.size();
    std::memcpy(p, slot, TidText::kSlot);
    buf_.commit(p + static_cast<unsigned char>(slot[TidText::kSlot - 1]));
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
    return buf_.begin() + buf_.size();
  }
  void commit(const char* p) { buf_.commit(p); }

  // Ends the current line: the comma after the last index becomes the
  // line end, or the top bit of a packed index is set. REQUIRES: at least
  // one index since the last one.
  void end_line() {
    char& last = buf_.begin()[buf_.size() - 1];
    last = static_cast<char>((last & line_keep_) | line_end_);
    ++lines_;
  }

  // Writes everything still buffered. Call once at the end (a writer with
  // a sink: at the end of each part, after its last line).
  void finish() { flush_all(); }

  // Appends bytes of whole lines made elsewhere (a writer with a sink), under
  // the same limit as the lines of this writer. REQUIRES: the current line
  // is ended.
  void put_bytes(const char* data, size_t n);

  static constexpr uint64_t kNoLimit = UINT64_MAX;

  // From now on a write that would take the bytes written past `bytes`
  // throws FimError instead, before any of its bytes are written. An output
  // of exactly `bytes` is fine.
  void limit_output(uint64_t bytes) { limit_ = bytes; }

  // The lines this writer laid out itself (not those of put_bytes()).
  uint64_t lines() const { return lines_; }
  const TidText& tid_text() const { return *tids_; }

 private:
  void reserve_bytes(size_t n) {
    if (n > buf_.capacity() - buf_.size()) make_room();
  }
  void flush_all();
  void make_room();
  // Counts `n` more bytes written; throws if they pass the limit.
  void count_written(size_t n);

  ByteSink* sink_ = nullptr;  // set: the bytes go there, not to out_'s file
  CheckedOutput out_;
  velora::OutputBuffer& buf_;  // out_'s buffer, where the lines are laid out
  Format format_;
  const TidText* tids_;
  const ItemText* items_;
  std::vector<uint32_t> ranks_;  // scratch of put_itemset
  std::vector<uint64_t> bits_;   // scratch of put_itemset
  // end_line(): the last byte's bits kept, and those set.
  char line_keep_ = 0;
  char line_end_ = '\n';
  uint64_t lines_ = 0;
  uint64_t written_ = 0;  // bytes handed to the output so far
  uint64_t limit_ = kNoLimit;
};

}  // namespace fim
