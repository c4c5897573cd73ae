/*
 * Turns itemsets and transaction indices into output bytes, gathered in one buffer that goes to a
 * file or, for a writer built on a ByteSink, to that sink. The text of each index is prepared once
 * in TidText, so laying out a line is mostly copying slots. A line starts with put_itemset() when
 * the form has items, then takes its indices and end_line(). When the buffer fills in mid-line,
 * make_room() empties all but the last byte; flush_all() empties it wholly and so must run only
 * between lines. Bytes for a file are counted against the limit before they are written.
 */
#include "output_writer.h"

#include <algorithm>
#include <bit>

#include "errors.h"
#include "item_text.h"

namespace fim {

TidText::TidText(uint32_t n_transactions, bool packed, bool slots)
    : text_(slots ? size_t{n_transactions} * kSlot : 0), n_(n_transactions),
      packed_width_(packed ? fim::packed_width(n_transactions) : 0) {
  if (!slots) return;
  if (packed) {
    for (uint32_t t = 0; t < n_transactions; ++t) {
      char* s = &text_[size_t{t} * kSlot];
      // Low byte first: with width 2, index 300 becomes 0x2C 0x01. Width 2 stops at index 32767
      // (0x7FFF), so the top bit stays free to mark a line's end.
      for (size_t b = 0; b < packed_width_; ++b) s[b] = static_cast<char>(t >> (8 * b));
      s[kSlot - 1] = static_cast<char>(packed_width_);
    }
    return;
  }
  for (uint32_t t = 0; t < n_transactions; ++t) {
    char* s = &text_[size_t{t} * kSlot];
    // Index 407 gives "407," and length 4. The longest index has 10 digits, so text and comma
    // never reach the length byte.
    const int n = put_decimal(t, s);
    s[n] = ',';
    s[kSlot - 1] = static_cast<char>(n + 1);
  }
}

OutputWriter::OutputWriter(int fd, std::string path, const TidText& tids,
                           size_t capacity)
    : OutputWriter(fd, std::move(path), Format::kTids, &tids, nullptr,
                   capacity) {}

OutputWriter::OutputWriter(int fd, std::string path, Format format,
                           const TidText* tids, const ItemText* items,
                           size_t capacity)
    : out_(fd, path == "-" ? std::string("standard output") : "output file '" + path + "'",
           capacity),
      buf_(out_.buffer()), format_(format), tids_(tids), items_(items) {
  if (format_ != Format::kPacked) return;
  // With these masks end_line() keeps the last index byte and adds its top bit; the defaults
  // replace the comma by a newline.
  line_keep_ = static_cast<char>(0xFF);
  line_end_ = static_cast<char>(0x80);
  char* p = buf_.begin() + buf_.size();
  std::memcpy(p, kPackedMagic, sizeof kPackedMagic);
  const uint32_t n = tids_->size();
  for (int b = 0; b < 4; ++b) p[8 + b] = static_cast<char>(n >> (8 * b));
  p[12] = static_cast<char>(tids_->packed_width());
  p[13] = p[14] = p[15] = 0;
  buf_.commit(p + kPackedHeader);
}

// Here out_ serves only for its buffer, hence the descriptor -1. No packed header is laid out, as
// these bytes land inside a file whose own writer has put one.
OutputWriter::OutputWriter(ByteSink& sink, const OutputWriter& like,
                           size_t capacity)
    : sink_(&sink), out_(-1, "", capacity), buf_(out_.buffer()),
      format_(like.format_), tids_(like.tids_), items_(like.items_),
      line_keep_(like.line_keep_), line_end_(like.line_end_) {}

void OutputWriter::put_itemset(const uint32_t* items, size_t count,
                               uint32_t support) {
  const std::vector<uint32_t>& common = items_->common_ranks();
  ranks_.assign(common.begin(), common.end());
  const size_t n_ranks = items_->size();
  // The bit set then has at most count + 4 words to clear and scan: with 3 items, up to 448 ranks
  // in 7 words.
  if (n_ranks <= 64 * (count + 4)) {
    // Few ranks: order them by a bit set over all ranks, no comparisons.
    bits_.assign((n_ranks + 63) / 64, 0);
    for (size_t i = 0; i < count; ++i) {
      const uint32_t r = items_->rank(items[i]);
      bits_[r / 64] |= uint64_t{1} << (r % 64);
    }
    for (uint32_t r : common) bits_[r / 64] |= uint64_t{1} << (r % 64);
    ranks_.clear();
    for (size_t w = 0; w < bits_.size(); ++w)
      for (uint64_t v = bits_[w]; v != 0; v &= v - 1)
        ranks_.push_back(static_cast<uint32_t>(w * 64 + std::countr_zero(v)));
  } else {
    for (size_t i = 0; i < count; ++i) ranks_.push_back(items_->rank(items[i]));
    std::sort(ranks_.begin(), ranks_.end());
  }
  constexpr size_t kBatch = 128;  // kBatch * ItemText::kSlot < capacity
  for (size_t i = 0; i < ranks_.size(); i += kBatch) {
    const size_t stop = std::min(ranks_.size(), i + kBatch);
    // Each copy writes a whole slot though p advances only by the text's length, so room is needed
    // for full slots.
    reserve_bytes((stop - i) * ItemText::kSlot);
    char* p = buf_.begin() + buf_.size();
    for (size_t j = i; j < stop; ++j) {
      const char* s = items_->slot(ranks_[j]);
      std::memcpy(p, s, ItemText::kSlot);
      p += static_cast<unsigned char>(s[ItemText::kSlot - 1]);
    }
    buf_.commit(p);
  }
  reserve_bytes(16);
  char* p = buf_.begin() + buf_.size();
  *p++ = '(';
  p += put_decimal(support, p);
  *p++ = ')';
  if (format_ == Format::kItems) {
    *p++ = '\n';
    // The items form never reaches end_line(), so its line is counted here.
    ++lines_;
  } else {
    *p++ = '\t';
  }
  buf_.commit(p);
}

void OutputWriter::count_written(size_t n) {
  // written_ never passes limit_, so the difference cannot wrap.
  if (n > limit_ - written_)
    throw FimError("Error: the output would exceed the limit of " +
                   std::to_string(limit_) + " bytes set with -l");
  written_ += n;
}

void OutputWriter::flush_all() {
  if (sink_) {
    sink_->take(buf_.begin(), buf_.size());
    buf_.commit(buf_.begin());
    return;
  }
  count_written(buf_.size());
  out_.flush();
}

// The last byte may be the comma that end_line() still turns into the line
// end, so it stays in the buffer.
void OutputWriter::make_room() {
  // Without this, size() - 1 would wrap around.
  if (buf_.size() == 0) return;
  if (sink_) {
    char* b = buf_.begin();
    sink_->take(b, buf_.size() - 1);
    // The held-back byte moves to the front, where end_line() finds it as the last one.
    b[0] = b[buf_.size() - 1];
    buf_.commit(b + 1);
    return;
  }
  count_written(buf_.size() - 1);
  out_.flush_all_but(1);
}

// Large pieces go out as they are, after what waits; small ones are
// gathered into full buffers.
void OutputWriter::put_bytes(const char* data, size_t n) {
  if (n >= buf_.capacity() / 2) {
    flush_all();
    count_written(n);
    out_.write(data, n);
    return;
  }
  // The piece is under half the capacity, so it fits once the buffer is empty.
  if (n > buf_.capacity() - buf_.size()) flush_all();
  std::memcpy(buf_.begin() + buf_.size(), data, n);
  buf_.commit(buf_.begin() + buf_.size() + n);
}

}  // namespace fim
