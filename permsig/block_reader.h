// Reading of permsig's input files, the labels file and the miner's output:
// blocks of READ_BUF_SIZE bytes into one buffer, read_buf, that lives for
// the pass, every byte handed to the caller in file order.
//
// Every failure ends the process with status 1 and one line naming the
// calling routine: "Error in function <fn> when opening file <path>", the
// allocation message of tables.h for read_buf, or "Error in function <fn>
// while reading the file <path>" (a short block before the end of the
// file, or the caller refusing a byte).
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "fail.h"
#include "tables.h"

namespace permsig {

constexpr size_t READ_BUF_SIZE = 524288;

// The buffer of the pass in progress; process-wide so that it stays
// reachable when a pass ends the process on an error.
extern char* read_buf;

// Reads the file at `path` and calls on_block(bytes, length) for each block
// in file order; on_block returns false to refuse one. `fn` names the
// calling routine in the messages.
template <class F>
void read_blocks(const char* path, const char* fn, F&& on_block) {
  FILE* fp = fopen(path, "r");
  if (!fp) {
    fail_run("Error in function %s when opening file %s\n", fn, path);
  }
  read_buf = alloc_table<char>(READ_BUF_SIZE, fn, "read_buf", false);
  for (;;) {
    size_t got = fread(read_buf, 1, READ_BUF_SIZE, fp);
    bool ok = got == READ_BUF_SIZE || feof(fp);
    if (ok && got > 0) ok = on_block(reinterpret_cast<const unsigned char*>(read_buf), got);
    if (!ok) {
      fail_run("Error in function %s while reading the file %s\n", fn, path);
    }
    if (got < READ_BUF_SIZE) break;
  }
  fclose(fp);
  free(read_buf);
  read_buf = nullptr;
}

// The same, calling on_byte(byte) for each byte; on_byte returns false to
// refuse one.
template <class F>
void read_in_blocks(const char* path, const char* fn, F&& on_byte) {
  read_blocks(path, fn, [&](const unsigned char* p, size_t len) {
    for (size_t i = 0; i < len; i++)
      if (!on_byte(p[i])) return false;
    return true;
  });
}

}  // namespace permsig
